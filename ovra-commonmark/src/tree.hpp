// The block tree: nodes in one vector, linked by first-child / next-sibling indices.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>
#include <vector>

#include "pod_vector.hpp"

namespace ovra_commonmark::detail {

// What a node is. The Maybe* kinds are inline delimiters that the inline pass turns into what
// they turn out to be (or into text).
enum class NodeKind : std::uint8_t {
    Root,
    Paragraph,
    Text,
    SoftBreak,
    HardBreak,
    Html,
    InlineHtml,
    OwnedInlineHtml,  // the tag's text with the container prefixes of its lines removed
    MaybeEmphasis,
    MaybeCode,
    MaybeHtml,
    MaybeLinkOpen,
    MaybeLinkClose,
    MaybeImage,
    Emphasis,
    Strong,
    Strikethrough,
    Code,
    Link,
    Image,
    FootnoteReference,
    TaskListMarker,
    Rule,
    Heading,
    FencedCodeBlock,
    IndentCodeBlock,
    HtmlBlock,
    BlockQuote,
    List,
    ListItem,
    SynthesizeText,  // text that is not a slice of the source (an entity's value, a code block's tab expansion)
    FootnoteDefinition,
    Table,
    TableHead,
    TableRow,
    TableCell,
    DefinitionList,
    DefinitionListTitle,
    DefinitionListDefinition,
};

// One node: its kind, its bytes in the source, and the values its kind needs. Each of those is
// named for the one meaning it has for the kinds in its comment; values that no kind needs at the
// same time share storage, so that a node stays within one cache line (the passes walk the nodes
// in order). A node reads only the values of its own kind, and whatever gives a node its kind
// sets them all (a member of a union is read only after it was written).
struct Item {
    std::size_t start = 0;
    std::size_t end = 0;
    NodeKind kind = NodeKind::Text;
    union {
        bool tight = false;    // List, DefinitionList: no blank line between the items or in them
        bool checked;          // TaskListMarker: the box is ticked
        bool backslash_break;  // HardBreak: made by a backslash before the line ending
        bool can_open;         // MaybeEmphasis: the run may open emphasis
        bool after_backslash;  // MaybeCode: the run starts with an escaped backtick (counted)
        bool could_be_reference;  // MaybeLinkClose: the ']' may still end a reference's label
    };
    union {
        // ListItem, DefinitionListDefinition: the item began blank and a blank line followed. It
        // holds nothing more and takes every next line; the next line with content closes it.
        bool ended_by_blank = false;
        // DefinitionList: an item that began blank ended it; the next block ends the list.
        bool takes_no_more_definitions;
        bool can_close;  // MaybeEmphasis: the run may close emphasis
    };
    char marker = 0;  // List: '-', '+', '*', or the '.' or ')' after an ordered list's number
    union {
        std::size_t content_indent =
            0;              // ListItem, DefinitionListDefinition: columns that continue it
        std::size_t level;  // Heading: 1 to 6
        std::size_t alignment_index;  // Table: its column alignments in Document::alignments
        std::size_t link_index;       // Link, Image: in Document::links
        std::size_t run_length;  // MaybeEmphasis: delimiters left to match; MaybeCode: backticks
    };
    union {
        std::uint64_t start_number = 0;  // List: the number of an ordered list's first item
        std::uint64_t
            next_line_text;  // SoftBreak, HardBreak: where the next line's text starts, past its container prefixes
    };
    // Code, FootnoteReference, FootnoteDefinition (the label), FencedCodeBlock (the info string),
    // SynthesizeText, OwnedInlineHtml: text that is not (or not only) the source range.
    std::string_view text;
};

struct Node {
    Item item;
    std::int32_t child = -1;
    std::int32_t next = -1;

    Node() = default;
    // lets a node be built in place from its item (emplace_back), with no temporary to copy
    explicit Node(const Item& it, std::int32_t first_child = -1, std::int32_t next_sibling = -1)
        : item(it), child(first_child), next(next_sibling) {}
};

// A node per cache line: the passes walk the nodes in order.
static_assert(sizeof(void*) != 8 || sizeof(Node) <= 64);

struct Tree {
    PodVector<Node> nodes;
    std::vector<std::int32_t> spine;
    std::int32_t cur = -1;

    Tree() { reset(); }
    // Starts over with `buffer` as node storage (its capacity is reused, its contents dropped).
    void reset(PodVector<Node>&& buffer = {}) {
        nodes = std::move(buffer);
        nodes.clear();
        Node root;
        root.item.kind = NodeKind::Root;
        nodes.push_back(root);
        spine.clear();
        quotes.clear();
        cur = -1;
        tables_open = 0;
    }
    Node& operator[](std::int32_t i) { return nodes[static_cast<std::size_t>(i)]; }
    const Node& operator[](std::int32_t i) const { return nodes[static_cast<std::size_t>(i)]; }

    std::int32_t append(const Item& item) {
        // node indices are 32-bit (a few nodes are added outside append: keep headroom)
        if (nodes.size() >= static_cast<std::size_t>(INT32_MAX) / 2) throw std::bad_alloc();
        auto ix = static_cast<std::int32_t>(nodes.size());
        nodes.emplace_back(item);
        if (cur >= 0)
            (*this)[cur].next = ix;
        else
            (*this)[spine.empty() ? 0 : spine.back()].child = ix;
        cur = ix;
        return ix;
    }
    // Inlined into the per-character loops of the block pass, where it is mostly a merge with the
    // text node before; the compiler's own choice (to inline `append` here and call this) is slower.
    [[gnu::always_inline]] void append_text(std::size_t start, std::size_t end) {
        if (end <= start) return;
        if (cur >= 0 && (*this)[cur].item.kind == NodeKind::Text &&
            (*this)[cur].item.end == start) {
            (*this)[cur].item.end = end;
            return;
        }
        Item it;
        it.start = start;
        it.end = end;
        it.kind = NodeKind::Text;
        append(it);
    }
    std::int32_t push() {
        if ((*this)[cur].item.kind == NodeKind::Table) ++tables_open;
        if ((*this)[cur].item.kind == NodeKind::BlockQuote) quotes.push_back(spine.size());
        spine.push_back(cur);
        cur = (*this)[cur].child;
        return spine.back();
    }
    std::int32_t pop() {
        std::int32_t ix = spine.back();
        spine.pop_back();
        if ((*this)[ix].item.kind == NodeKind::Table) --tables_open;
        if (!quotes.empty() && quotes.back() == spine.size()) quotes.pop_back();
        cur = ix;
        return ix;
    }
    std::int32_t peek_up() const { return spine.empty() ? -1 : spine.back(); }
    std::int32_t peek_grandparent() const {
        return spine.size() >= 2 ? spine[spine.size() - 2] : -1;
    }
    bool is_in_table() const { return tables_open > 0; }
    std::size_t tables_open = 0;
    // Spine positions of the open block quotes, ascending: on a blank rest of line, every
    // other container continues, so matching can jump straight to the next quote.
    std::vector<std::size_t> quotes;
    std::size_t next_quote_at_or_after(std::size_t i) const {
        auto it = std::lower_bound(quotes.begin(), quotes.end(), i);
        return it == quotes.end() ? spine.size() : *it;
    }
};

}  // namespace ovra_commonmark::detail
