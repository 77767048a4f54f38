// Block scanner: splits one body into component blocks, display-math blocks, tag errors and the
// Markdown runs between them, line by line and before any Markdown parsing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "source_map.hpp"
#include "tags.hpp"  // ParsedTag

#include "error_budget.hpp"

namespace ovra_parser::scanner {

// One piece of a scanned body. All offsets are absolute (the body's base added).
struct Segment {
    // Whole lines left to the Markdown parser, [start, end); never empty.
    struct Markdown {
        std::uint64_t start = 0;
        std::uint64_t end = 0;
    };
    // A component with a body. Block form: the body is the lines between the tag lines. One-line
    // form: the body is the text between the tags. `end` is just after the closing tag's '>'.
    struct Component {
        tags::ParsedTag tag;
        std::uint64_t body_start = 0;
        std::uint64_t body_end = 0;
        std::uint64_t end = 0;
    };
    // A self-closing tag alone on its line(s).
    struct SelfClosing {
        tags::ParsedTag tag;
    };
    // A display-math block: the lines between an opening "$$" line and a closing "$$" line.
    struct Math {
        std::optional<std::string> label;  // written "{#label}" on the opening line
        std::uint64_t start = 0;           // the first '$' of the opening line
        std::uint64_t content_start = 0;   // the line after the opening line
        std::uint64_t content_end = 0;     // the start of the closing line
        std::uint64_t end = 0;             // just after the closing "$$"
    };
    // A malformed tag, an unclosed block tag or a stray closing tag.
    struct Error {
        std::string message;
        std::string raw;
        std::uint64_t start = 0;
        std::uint64_t end = 0;
    };

    using Data = std::variant<Markdown, Component, SelfClosing, Math, Error>;
    Data data;
};

// Segments of `body` (absolute offset of its first byte: `base`), in source order, covering its
// content without overlap. An empty body gives none.
std::vector<Segment> scan_segments(std::string_view body, std::uint64_t base,
                                   const SourceMap& source_map);
std::vector<Segment> scan_segments(std::string_view body, std::uint64_t base,
                                   const SourceMap& source_map, ErrorBudget& budget);
// As above; `held` also receives the absolute start of every line that would have opened a
// segment but lies in a fenced code block, for the tools that check the scanner's fences.
std::vector<Segment> scan_segments(std::string_view body, std::uint64_t base,
                                   const SourceMap& source_map, ErrorBudget& budget,
                                   std::vector<std::uint64_t>* held);

// How much of a faulty value the tag reader's messages may quote: the whole value while error raw
// texts are kept whole, then only as far as a cut raw text reaches, then nothing. A value's text
// can run far, and many faulty tags may quote the same far text.
inline tags::Quote quote_for(const ErrorBudget& budget) noexcept {
    if (budget.spent()) return tags::Quote::Omitted;
    return budget.lines_only() ? tags::Quote::ToLineEnd : tags::Quote::Whole;
}

}  // namespace ovra_parser::scanner
