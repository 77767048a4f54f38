// Reading an opening tag without letting a faulty tag cost the rest of the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ovra_parser/source_map.hpp"
#include "ovra_parser/tags.hpp"

namespace ovra_parser::scanner {

// A malformed tag's error span, and the raw text copied for it, can run to the end of the text,
// so a document of many such tags would make reading them quadratic. This reads the tag at `pos`
// over a prefix of `text` that ends at `window_end` (just after a line feed or a '>', or at the end
// of the text), and widens the prefix only while the outcome depends on where it ends: the tag
// reader ran out of text ("Unexpected end of input...", an unclosed value). Cutting after a line
// feed or a '>' never changes how the bytes before the cut are read, so the result is the one of
// the whole text, except that an error span that reaches the end reaches the end of the prefix.
tags::OpenTagResult read_open_tag_windowed(std::string_view text, std::size_t pos,
                                           std::uint64_t base, const SourceMap& source_map,
                                           std::size_t window_end, bool line_cuts_only);

// The first place at or after `k` just after a line feed (or also a '>'), or the text's length.
std::size_t safe_cut(std::string_view text, std::size_t k, bool line_cuts_only);

}  // namespace ovra_parser::scanner
