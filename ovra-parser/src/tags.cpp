// Opening and closing component tags: the name, then the attribute list for opening tags.
#include "tags.hpp"

#include <utility>

#include <ovra_base/ascii.hpp>

#include "attributes.hpp"

namespace ovra_parser::tags {

// Gives std::monostate unless '<' and a capital letter start at pos; attributes and the closing
// '>' are left to attributes::parse_tag_rest, and local indices become absolute by adding base.
OpenTagResult try_parse_open_tag(std::string_view text, std::size_t pos, std::uint64_t base,
                                 const SourceMap& source_map, attributes::ReadCache* cache,
                                 Quote quote) {
    // The length test comes first so both reads stay inside text; a '<' as the last byte is no
    // tag, not an error.
    if (pos + 1 >= text.size() || text[pos] != '<' || !ovra_base::is_ascii_upper(text[pos + 1]))
        return std::monostate{};
    std::size_t k = pos + 1;
    while (k < text.size() && is_tag_name_char(text[k])) ++k;
    auto rest = attributes::parse_tag_rest(text, k, base, source_map, pos, cache, quote);
    if (auto* err = std::get_if<TagError>(&rest)) return std::move(*err);
    auto& r = std::get<attributes::TagRest>(rest);
    OpenTag out;
    // For "<Note x>" at pos 0 the name loop stops at k = 5, giving the name "Note".
    out.tag.name.assign(text.substr(pos + 1, k - pos - 1));
    out.tag.attributes = std::move(r.attributes);
    out.tag.start = base + pos;
    out.tag.end = base + r.end_local;
    out.tag.self_closing = r.self_closing;
    out.end_local = r.end_local;
    return out;
}

std::optional<CloseTag> try_parse_close_tag(std::string_view text, std::size_t pos) {
    // The first test keeps text.size() - pos from wrapping; the second makes sure the three bytes
    // read below exist.
    if (pos >= text.size() || text.size() - pos < 3) return std::nullopt;
    if (text[pos] != '<' || text[pos + 1] != '/' || !ovra_base::is_ascii_upper(text[pos + 2]))
        return std::nullopt;
    std::size_t k = pos + 2;
    while (k < text.size() && is_tag_name_char(text[k])) ++k;
    const std::size_t name_end = k;
    while (k < text.size() && is_tag_blank(text[k])) ++k;
    // Only blanks may follow the name, so "</Note x>" is no closing tag.
    if (k >= text.size() || text[k] != '>') return std::nullopt;
    return CloseTag{std::string(text.substr(pos + 2, name_end - pos - 2)), k + 1};
}

}  // namespace ovra_parser::tags
