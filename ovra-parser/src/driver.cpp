// The parse driver: source map, frontmatter, then the body, whose segments become nodes; block
// component bodies are parsed again by the same driver, one level per nesting level.
#include "ovra_parser/parser.hpp"

#include <cstring>  // memchr
#include <utility>

#include <ovra_base/stack.hpp>
#include <ovra_math/parser.hpp>

#include "frontmatter.hpp"
#include "markdown.hpp"

#include "error_budget.hpp"
#include "scanner.hpp"

namespace ovra_parser {

using ovra_ast::Node;

std::size_t ErrorBudget::admit(std::string_view raw) noexcept {
    if (!past_ && raw.size() <= limit_ - used_) {
        used_ += raw.size();
        return raw.size();
    }
    past_ = true;
    const void* lf = spent_ ? nullptr : std::memchr(raw.data(), '\n', raw.size());
    std::size_t keep =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - raw.data()) : raw.size();
    if (spent_ || used_ + keep > 2 * limit_) {
        spent_ = true;
        keep = 0;
    }
    used_ += keep;
    return keep;
}

namespace {

// The nodes of one body (the document body, or a block component's body): `body` is a slice of
// `input` whose first byte has the absolute offset `base`; `depth` is the number of block
// components around it, and every body of one parse shares its error budget.
std::vector<Node> parse_body(std::string_view body, std::uint64_t base, const SourceMap& source_map,
                             std::string_view input, ErrorBudget& budget, unsigned depth);

void append_segment_nodes(std::vector<Node>& out, scanner::Segment& seg, std::string_view input,
                          const SourceMap& sm, ErrorBudget& budget, unsigned depth) {
    using scanner::Segment;
    if (auto* md = std::get_if<Segment::Markdown>(&seg.data)) {
        auto nodes = markdown::parse_markdown_region(input.substr(md->start, md->end - md->start),
                                                     md->start, sm, input, budget);
        if (out.empty()) {
            out = std::move(nodes);
        } else {
            for (Node& n : nodes) out.push_back(std::move(n));
        }
        return;
    }
    if (auto* c = std::get_if<Segment::Component>(&seg.data)) {
        ovra_ast::ComponentNode node;
        if (c->body_start < c->body_end) {
            const std::string_view body = input.substr(c->body_start, c->body_end - c->body_start);
            // The bodies of the first two levels fit in the stack's margin with the regions
            // they hold: a document that nests no deeper never reads the stack's bounds.
            if (depth + 1 < kMaxComponentDepth && (depth < 2 || !ovra_base::stack_low()))
                node.children = parse_body(body, c->body_start, sm, input, budget, depth + 1);
            else
                node.children =
                    markdown::parse_markdown_region(body, c->body_start, sm, input, budget);
            node.rawContent.assign(body);
        }
        node.position = sm.position(c->tag.start, c->end);
        node.name = std::move(c->tag.name);
        node.attributes = std::move(c->tag.attributes);
        out.emplace_back(std::move(node));
        return;
    }
    if (auto* sc = std::get_if<Segment::SelfClosing>(&seg.data)) {
        ovra_ast::ComponentNode node;
        node.position = sm.position(sc->tag.start, sc->tag.end);
        node.name = std::move(sc->tag.name);
        node.attributes = std::move(sc->tag.attributes);
        out.emplace_back(std::move(node));
        return;
    }
    if (auto* m = std::get_if<Segment::Math>(&seg.data)) {
        ovra_ast::MathDisplayNode node;
        node.raw.assign(input.substr(m->content_start, m->content_end - m->content_start));
        node.tree = ovra_math::parse(node.raw);
        node.label = std::move(m->label);
        node.position = sm.position(m->start, m->end);
        out.emplace_back(std::move(node));
        return;
    }
    auto& e = std::get<Segment::Error>(seg.data);
    out.emplace_back(
        ovra_ast::ErrorNode{std::move(e.message), std::move(e.raw), sm.position(e.start, e.end)});
}

std::vector<Node> parse_body(std::string_view body, std::uint64_t base, const SourceMap& source_map,
                             std::string_view input, ErrorBudget& budget, unsigned depth) {
    std::vector<Node> out;
    auto segments = scanner::scan_segments(body, base, source_map, budget);
    for (scanner::Segment& seg : segments)
        append_segment_nodes(out, seg, input, source_map, budget, depth);
    return out;
}

}  // namespace

ovra_ast::Root parse(std::string_view input) {
    // Running out of memory is left to the caller: a tree without the nodes that could not be
    // built would pass for the whole document.
    ovra_ast::Root root;
    const SourceMap source_map(input);
    root.position = source_map.position(0, input.size());
    auto fm = extract_frontmatter(input);
    root.frontmatter = std::move(fm.frontmatter);
    const std::uint64_t body_start = fm.body_start <= input.size() ? fm.body_start : input.size();
    ErrorBudget budget(input.size());
    root.children = parse_body(input.substr(body_start), body_start, source_map, input, budget, 0);
    return root;
}

}  // namespace ovra_parser
