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

// One node: its kind, its source range, and a few values whose meaning depends on the kind. The
// per-kind accessors name those values; a kind reads and writes only its own. The storage is
// shared between kinds so that a node stays one cache line (this is the parser's hot data).
class Item {
public:
    std::size_t start = 0;
    std::size_t end = 0;
    NodeKind kind = NodeKind::Text;

private:
    // declared here, beside `kind`, so that they fill its padding
    bool flag_a_ = false;
    bool flag_b_ = false;
    char marker_ = 0;
    std::size_t count_ = 0;
    std::uint64_t number_ = 0;

public:
    // Code, FootnoteReference, FootnoteDefinition (the label), FencedCodeBlock (the info string),
    // SynthesizeText, OwnedInlineHtml: text that is not (or not only) the source range.
    std::string_view text;

    // List, DefinitionList: no blank line separates their items or the blocks inside them.
    bool tight() const { return flag_a_; }
    void set_tight(bool v) { flag_a_ = v; }
    // List: the marker character ('-', '+', '*', or '.' / ')' after an ordered list's number).
    char marker() const { return marker_; }
    void set_marker(char c) { marker_ = c; }
    // List: the number of an ordered list's first item.
    std::uint64_t start_number() const { return number_; }
    void set_start_number(std::uint64_t v) { number_ = v; }
    // ListItem, DefinitionListDefinition: the columns of indentation that continue the item.
    std::size_t content_indent() const { return count_; }
    void set_content_indent(std::size_t v) { count_ = v; }
    // ListItem, DefinitionListDefinition: the item began blank and a blank line followed, so it
    // holds nothing more; it continues on every line, and the next line with content closes it.
    bool ended_by_blank() const { return flag_b_; }
    void set_ended_by_blank(bool v) { flag_b_ = v; }
    // DefinitionList: an item that began blank has ended it; the next block ends the list.
    bool takes_no_more_definitions() const { return flag_b_; }
    void set_takes_no_more_definitions(bool v) { flag_b_ = v; }
    // TaskListMarker: the box is ticked.
    bool checked() const { return flag_a_; }
    void set_checked(bool v) { flag_a_ = v; }
    // Heading: its level, 1 to 6.
    std::size_t level() const { return count_; }
    void set_level(std::size_t v) { count_ = v; }
    // Table: its column alignments' index in Document::alignments.
    std::size_t alignment_index() const { return count_; }
    void set_alignment_index(std::size_t v) { count_ = v; }
    // Link, Image: its index in Document::links.
    std::size_t link_index() const { return count_; }
    void set_link_index(std::size_t v) { count_ = v; }
    // HardBreak: made by a backslash before the line ending (not by trailing spaces).
    bool backslash_break() const { return flag_a_; }
    void set_backslash_break(bool v) { flag_a_ = v; }
    // SoftBreak, HardBreak: where the next line's own text starts, after its container prefixes.
    std::size_t next_line_text() const { return static_cast<std::size_t>(number_); }
    void set_next_line_text(std::size_t v) { number_ = v; }
    // MaybeEmphasis: the delimiters of the run not yet matched; MaybeCode: the run's backticks.
    std::size_t run_length() const { return count_; }
    void set_run_length(std::size_t v) { count_ = v; }
    // MaybeEmphasis: the run may open / close emphasis (the flanking rules).
    bool can_open() const { return flag_a_; }
    void set_can_open(bool v) { flag_a_ = v; }
    bool can_close() const { return flag_b_; }
    void set_can_close(bool v) { flag_b_ = v; }
    // MaybeCode: the run begins with a backslash-escaped backtick (counted in the run length).
    bool after_backslash() const { return flag_a_; }
    void set_after_backslash(bool v) { flag_a_ = v; }
    // MaybeLinkClose: the ']' may still close a reference link's label.
    bool could_be_reference() const { return flag_a_; }
    void set_could_be_reference(bool v) { flag_a_ = v; }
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
        if (cur >= 0) (*this)[cur].next = ix;
        else (*this)[spine.empty() ? 0 : spine.back()].child = ix;
        cur = ix;
        return ix;
    }
    void append_text(std::size_t start, std::size_t end) {
        if (end <= start) return;
        if (cur >= 0 && (*this)[cur].item.kind == NodeKind::Text && (*this)[cur].item.end == start) {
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
    std::int32_t peek_grandparent() const { return spine.size() >= 2 ? spine[spine.size() - 2] : -1; }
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
