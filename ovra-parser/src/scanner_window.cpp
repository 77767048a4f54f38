// Windowed reading of opening tags; see scanner_window.hpp for why the cut points are safe.
#include "scanner_window.hpp"

#include <cstring>  // memchr

namespace ovra_parser::scanner {

namespace {

// The tag reader's messages for running out of text: with more text the reading might have gone
// on, so these are the only outcomes that depend on where a prefix ends.
bool ran_out(std::string_view message) {
    return message == "Unexpected end of input in tag" ||
           message == "Unexpected end of input after '='" ||
           message == "Unclosed string attribute" || message == "Unclosed primitive attribute" ||
           message == "Unclosed variable attribute" ||
           message == "Unclosed JSON attribute '{{...}}'";
}

}  // namespace

std::size_t safe_cut(std::string_view text, std::size_t k, bool line_cuts_only) {
    if (k >= text.size()) return text.size();
    const char* base = text.data();
    const void* lf = std::memchr(base + k, '\n', text.size() - k);
    std::size_t cut = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - base) + 1
                         : text.size();
    if (!line_cuts_only && k < cut) {
        if (const void* gt = std::memchr(base + k, '>', cut - k))
            cut = static_cast<std::size_t>(static_cast<const char*>(gt) - base) + 1;
    }
    return cut;
}

tags::OpenTagResult read_open_tag_windowed(std::string_view text, std::size_t pos,
                                           std::uint64_t base, const SourceMap& source_map,
                                           std::size_t window_end, bool line_cuts_only) {
    while (true) {
        if (window_end >= text.size()) return tags::try_parse_open_tag(text, pos, base, source_map);
        auto r = tags::try_parse_open_tag(text.substr(0, window_end), pos, base, source_map);
        const auto* e = std::get_if<tags::TagError>(&r);
        if (e == nullptr || e->end != base + window_end || !ran_out(e->message)) return r;
        // Doubling keeps the total work within twice what the final reading needs.
        window_end = safe_cut(text, pos + 2 * (window_end - pos), line_cuts_only);
    }
}

}  // namespace ovra_parser::scanner
