// CommonMark parser: turns Markdown text, in one call, into the whole vector of its events, each
// with the byte range [start, end) of the input that it stands for.
//
// Extensions on: tables, footnotes (`[^label]`), strikethrough, task lists, definition lists.
// Everything else (math, smart punctuation, heading attributes, metadata blocks, block-quote
// tags) is off.
//
// Strings in events are std::string_view. They point either into the input text (verbatim
// slices) or into storage owned by the `Events` object that `parse` returns (decoded texts).
// They stay valid as long as BOTH the input text and that `Events` object are alive; moving the
// `Events` object keeps them valid, copying it is not allowed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace ovra_commonmark {

enum class EventKind : std::uint8_t {
    Start,              // start of a container (see `Tag`)
    End,                // end of a container; same `tag` and range as its start
    Text,               // `text`: running text, decoded (escapes and entities resolved)
    Code,               // `text`: content of an inline code span
    Html,               // `text`: one line of an HTML block (with its line feed)
    InlineHtml,         // `text`: one raw HTML tag or comment inside running text
    FootnoteReference,  // `text`: the label of `[^label]`
    SoftBreak,
    HardBreak,
    Rule,            // thematic break
    TaskListMarker,  // `checked`
};

enum class Tag : std::uint8_t {
    Paragraph,
    Heading,  // `level` 1..6
    BlockQuote,
    CodeBlock,  // `code_block_kind`; fenced: `text` = info string (may be empty)
    HtmlBlock,
    List,  // start: `has_start_number`/`start_number`; end: `ordered`
    Item,
    FootnoteDefinition,  // `text` = label
    DefinitionList,
    DefinitionListTitle,
    DefinitionListDefinition,
    Table,  // `alignments`
    TableHead,
    TableRow,
    TableCell,
    Emphasis,
    Strong,
    Strikethrough,
    Link,   // `link_type`, `text` = dest_url, `title`, `id`
    Image,  // as Link
};

enum class CodeBlockKind : std::uint8_t { Indented, Fenced };

enum class Alignment : std::uint8_t { None, Left, Center, Right };

enum class LinkType : std::uint8_t { Inline, Reference, Collapsed, Shortcut, Autolink, Email };

struct Event {
    EventKind kind = EventKind::Text;
    Tag tag = Tag::Paragraph;                                 // Start / End only
    std::uint8_t level = 0;                                   // Heading (start and end)
    CodeBlockKind code_block_kind = CodeBlockKind::Indented;  // CodeBlock start
    LinkType link_type = LinkType::Inline;                    // Link / Image start
    bool checked = false;                                     // TaskListMarker
    bool ordered = false;                                     // List start and end
    bool has_start_number = false;                            // List start: ordered list
    std::uint64_t start_number = 0;                           // List start, when has_start_number

    // Text / Code / Html / InlineHtml: the content. FootnoteReference and FootnoteDefinition
    // start: the label. CodeBlock start (fenced): the info string. Link / Image start: dest_url.
    std::string_view text;
    std::string_view title;  // Link / Image start
    std::string_view id;     // Link / Image start: reference label as written ("" if none)
    std::span<const Alignment> alignments;  // Table start: one per column

    std::size_t start = 0;  // byte range in the input, half-open
    std::size_t end = 0;

    std::string_view label() const { return text; }
    std::string_view info() const { return text; }
    std::string_view dest_url() const { return text; }
};

class Events {
public:
    Events();
    ~Events();
    Events(Events&& other) noexcept;
    Events& operator=(Events&& other) noexcept;
    Events(const Events&) = delete;
    Events& operator=(const Events&) = delete;

    const Event* begin() const { return data_; }
    const Event* end() const { return data_ + size_; }
    std::size_t size() const { return size_; }
    const Event& operator[](std::size_t i) const { return data_[i]; }

    // The events themselves, and the decoded strings and alignment lists they refer to.
    struct Storage;

private:
    friend Events parse(std::string_view text);
    // on the heap, so that moving an Events object moves none of what its events point to
    std::unique_ptr<Storage> storage_;
    const Event* data_ = nullptr;
    std::size_t size_ = 0;
};

// Parses a whole Markdown text. Never throws except std::bad_alloc; any input is accepted.
Events parse(std::string_view text);

// Where a fenced code block of a text lies: from the first byte of its opening fence to the end
// of its closing fence (before the blanks and line ending after it), or, when nothing closes it,
// to the start of the first line that its container does not take, or to the end of the text.
struct FencedBlock {
    std::size_t start = 0;
    std::size_t end = 0;
};

// The fenced code blocks of a whole Markdown text, in source order, exactly as `parse` finds
// them; the inline pass is not run. `out` is cleared first. Never throws except std::bad_alloc.
void fenced_code_blocks(std::string_view text, std::vector<FencedBlock>& out);

// A line that a caller takes out of the text unless a fenced code block holds it, together with
// what follows it up to `resume` (a line start, or the end of the text). `start` is its line
// start.
struct CutLine {
    std::size_t start = 0;
    std::size_t resume = 0;
};

// As above, but the text is read as its caller will cut it: outside fenced code each line of
// `cuts` continues an open paragraph, HTML block, indented code block or table that takes it, or
// else stands as a block of one line, and the text from it up to its `resume` is passed over
// (a `resume` past the text's end stops at that end). Inside a fenced code block it is an
// ordinary line. `cuts` is in ascending order of `start`; a cut may lie within another's reach,
// and is then looked at only when that other one is held by a fence.
// `fresh`, when given, receives the start of the last line at which every block before it has
// ended (a list excepted, which only an item on that line could go on): the text read from
// there on has the same fenced code blocks after it.
void fenced_code_blocks(std::string_view text, std::span<const CutLine> cuts,
                        std::vector<FencedBlock>& out, std::size_t* fresh = nullptr);

}  // namespace ovra_commonmark
