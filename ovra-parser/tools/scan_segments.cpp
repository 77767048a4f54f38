// Prints what the block scanner takes out of a document's body before any Markdown parsing: the
// components, self-closing tags, display-math blocks and tag errors at its top level, each with
// the byte offsets where it begins and ends. scripts/check-fences.py holds these beside the
// CommonMark reference's fenced code blocks.
//
//   ovra-scan-segments [FILE]   one JSON line for FILE (or stdin)
//   ovra-scan-segments --jsonl  reads {"id","markdown",...} lines, prints {"id","segments"} per line
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "ovra_parser/frontmatter.hpp"
#include "scanner.hpp"

namespace {

using nlohmann::json;
using ovra_parser::scanner::Segment;

// [kind, start, end] for every segment that is not a Markdown run; offsets count from the start
// of the whole input, frontmatter included.
json segments_of(const std::string& text) {
    const auto body_start = ovra_parser::frontmatter::extract_frontmatter(text).body_start;
    const ovra_parser::SourceMap sm(text);
    const std::string_view body = std::string_view(text).substr(body_start);
    json out = json::array();
    for (const Segment& s : ovra_parser::scanner::scan_segments(body, body_start, sm)) {
        if (auto* c = std::get_if<Segment::Component>(&s.data))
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

std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    const std::string arg = argc > 1 ? argv[1] : "";
    if (arg == "--jsonl") {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line.empty()) continue;
            json out = json::object();
            try {
                const json in = json::parse(line);
                out["id"] = in.at("id");
                out["segments"] = segments_of(in.at("markdown").get<std::string>());
            } catch (const std::exception& e) {
                out["error"] = e.what();
            }
            std::cout << dump(out) << '\n' << std::flush;
        }
        return 0;
    }
    if (arg == "-h" || arg == "--help" || argc > 2) {
        std::fprintf(stderr, "usage: ovra-scan-segments [FILE | --jsonl]\n");
        return arg.empty() || argc > 2 ? 2 : 0;
    }
    std::string text;
    if (arg.empty() || arg == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), {});
    } else {
        std::ifstream f(arg, std::ios::binary);
        if (!f) {
            std::fprintf(stderr, "ovra-scan-segments: cannot read %s\n", arg.c_str());
            return 1;
        }
        text.assign(std::istreambuf_iterator<char>(f), {});
    }
    std::cout << dump(json{{"segments", segments_of(text)}}) << '\n';
    return 0;
}
