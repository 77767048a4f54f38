// The inline text scanner on arbitrary bytes: nothing may crash, hang or throw, and the nodes must
// tile the text exactly, each agreeing with the source bytes it covers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "attributes.hpp"
#include "source_map.hpp"
#include "text.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty input has no byte to pick the base from, so it is skipped.
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first byte picks a base, so that absolute offsets are exercised too.
    const std::uint64_t base = static_cast<unsigned char>(input[0]) % 8;
    // With base past the end the text is empty, and then the scanner must return no nodes.
    const std::string_view text = input.substr(base < size ? base : size);
    const ovra_parser::SourceMap map(input);

    // The scanner gets the local text, base and the map of the whole input, so the positions it
    // reports are absolute.
    const auto nodes = ovra_parser::text::process_text(text, base, map);
    check(text.empty() == nodes.empty());
    // at is where the next node must start. Each node begins where the last one ended and is
    // non-empty, so together with the final check the nodes tile the text with no gap or overlap.
    std::uint64_t at = base;
    bool prev_plain = false;
    for (const auto& n : nodes) {
        const auto& p = n.position();
        check(p.start.offset == at && p.end.offset > p.start.offset);
        check(p.end.offset <= base + text.size());
        const std::string_view src =
            text.substr(p.start.offset - base, p.end.offset - p.start.offset);
        at = p.end.offset;
        bool plain = false;
        using ovra_ast::Node;
        switch (n.kind) {
            case Node::Text: {
                const auto& v = n.as<ovra_ast::TextNode>().value;
                // Plain text is the source itself; an escape drops its leading backslash.
                plain = v == src;
                // For example, the source \* must give the value *.
                check(plain || (src[0] == '\\' && v == src.substr(1)));
                // No two plain text nodes are adjacent, so a plain run comes out as a single node.
                check(!(plain && prev_plain));
                break;
            }
            case Node::MathInline: {
                const auto& m = n.as<ovra_ast::MathNode>();
                // Inline math is at least three bytes, as in $x$. raw is the content between the
                // dollars and has no space at either end.
                check(src.size() >= 3 && src.front() == '$' && src.back() == '$');
                check(m.raw == src.substr(1, src.size() - 2));
                check(m.raw.front() != ' ' && m.raw.back() != ' ');
                break;
            }
            case Node::Citation:
                check(src.front() == '[' && src.back() == ']');
                check(src.find('\n') == std::string_view::npos);
                for (const auto& k : n.as<ovra_ast::CitationNode>().keys) check(!k.id.empty());
                break;
            case Node::CrossRef:
                // A cross reference is {@target}, where target is the bytes between '{@' and the
                // closing '}'.
                check(src.substr(0, 2) == "{@" && src.back() == '}');
                check(n.as<ovra_ast::CrossRefNode>().target == src.substr(2, src.size() - 3));
                break;
            case Node::Variable: {
                const auto& path = n.as<ovra_ast::VariableNode>().path;
                check(src.substr(0, 2) == "{$" && path == src.substr(2, src.size() - 3));
                check(ovra_parser::is_valid_variable_path(path));
                break;
            }
            case Node::Error:
                // An error node keeps its whole braced source as its raw content.
                check(n.as<ovra_ast::ErrorNode>().rawContent == src);
                check(src.front() == '{' && src.back() == '}');
                break;
            // Any other node kind fails the run.
            default: check(false);
        }
        prev_plain = plain;
    }
    check(at == base + text.size());
    return 0;
}
