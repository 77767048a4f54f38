// Prints how the block scanner cuts a document's body before any Markdown parsing: the Markdown
// runs, components, self-closing tags, display-math blocks and tag errors at its top level, each
// with the byte offsets where it begins and ends, and the lines that its fences held back.
// scripts/check-fences.py holds these beside the CommonMark reference's fenced code blocks.
//
//   ovra-scan-segments [FILE]   the segments of FILE (or stdin) as one JSON array line
//   ovra-scan-segments --jsonl  reads {"id","markdown",...} lines, prints {"id","segments"} per line
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "markdown_tool.hpp"

#include "frontmatter.hpp"
#include "scanner.hpp"

namespace {

using nlohmann::json;
using ovra_parser::scanner::Segment;

// ["frontmatter", 0, body start] when the body starts after a frontmatter block, then
// [kind, start, end] for every segment, and ["held", start, start] for every line that would
// have opened one but lies in a fenced code block, in source order; offsets count from the start
// of the whole input, frontmatter included.
json segments_of(const std::string& text) {
    const auto body_start = ovra_parser::frontmatter::extract_frontmatter(text).body_start;
    const ovra_parser::SourceMap sm(text);
    const std::string_view body = std::string_view(text).substr(body_start);
    ovra_parser::ErrorBudget budget(body.size());
    std::vector<std::uint64_t> held;
    const auto segments = ovra_parser::scanner::scan_segments(body, body_start, sm, budget, &held);
    json out = json::array();
    if (body_start > 0) out.push_back({"frontmatter", 0, body_start});
    auto h = held.begin();
    for (const Segment& s : segments) {
        if (auto* m = std::get_if<Segment::Markdown>(&s.data)) {
            out.push_back({"markdown", m->start, m->end});
            // Held lines lie inside Markdown runs.
            for (; h != held.end() && *h < m->end; ++h) out.push_back({"held", *h, *h});
        } else if (auto* c = std::get_if<Segment::Component>(&s.data))
            out.push_back({"component", c->tag.start, c->end});
        else if (auto* sc = std::get_if<Segment::SelfClosing>(&s.data))
            out.push_back({"self_closing", sc->tag.start, sc->tag.end});
        else if (auto* m = std::get_if<Segment::Math>(&s.data))
            out.push_back({"math", m->start, m->end});
        else if (auto* e = std::get_if<Segment::Error>(&s.data))
            out.push_back({"error", e->start, e->end});
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    return ovra_tools::run_markdown_tool(argc, argv, "ovra-scan-segments", "segments", segments_of);
}
