// Block pass: builds the tree of blocks line by line and splits inline content into items.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "internal.hpp"

namespace ovra_commonmark::detail {

std::size_t scan_containers(const Tree& tree, LineStart& ls) {
    std::size_t i = 0;
    for (std::int32_t node_ix : tree.spine) {
        if (ls.spaces_remaining == 0 && ls.is_at_eol()) return tree.next_quote_at_or_after(i);
        const Item& it = tree[node_ix].item;
        switch (it.kind) {
            case NodeKind::BlockQuote: {
                if (!ls.scan_blockquote_marker()) return i;
                break;
            }
            case NodeKind::ListItem:
            case NodeKind::DefinitionListDefinition: {
                // An item that began blank, once a blank line followed, continues on every line
                // without taking indentation: the next line with content closes it explicitly.
                if (it.ended_by_blank) break;
                LineStart save = ls;
                if (!ls.scan_space(it.content_indent) && !ls.is_at_eol()) {
                    ls = save;
                    return i;
                }
                break;
            }
            case NodeKind::FootnoteDefinition: {
                LineStart save = ls;
                if (!ls.scan_space(4) && !ls.is_at_eol()) {
                    ls = save;
                    return i;
                }
                break;
            }
            default: break;
        }
        ++i;
    }
    return i;
}

namespace {

enum class TableMode { Disabled, Scan, Active };

// Bytes that may start inline syntax or end the inline run.
constexpr std::string_view kInlineSpecial = "\n\r\\*_~`<![]&|";

#if defined(__SSE2__)
// Bit i set when byte i of the sixteen at `p` is in kInlineSpecial, or is one of the few bytes
// that share a range with them ('\v', '\f', '^', '}'): a stop at one of those costs the caller
// a look at one byte, where exact tests would cost every sixteen bytes more compares.
inline unsigned special_mask16(const u8* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    auto eq = [&v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    // bytes in [lo, lo + span]: one unsigned range check
    auto in_range = [&v](char lo, char span) {
        const __m128i rel = _mm_sub_epi8(v, _mm_set1_epi8(lo));
        return _mm_cmpeq_epi8(_mm_min_epu8(rel, _mm_set1_epi8(span)), rel);
    };
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(in_range('\n', 3), in_range('[', 5)), in_range('|', 2)),
        _mm_or_si128(_mm_or_si128(eq('!'), eq('&')), _mm_or_si128(eq('*'), eq('<'))));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
#endif

// The first index >= ix of a byte in kInlineSpecial (or, in the vector loop, of a byte beside
// them, see special_mask16), or n. Runs of prose between two such bytes
// are most of a document; sixteen bytes at a time where the target has SSE2 (every x86-64).
std::size_t skip_plain(const u8* p, std::size_t ix, std::size_t n) {
#if defined(__SSE2__)
    while (ix + 16 <= n) {
        const unsigned mask = special_mask16(p + ix);
        if (mask != 0) return ix + static_cast<std::size_t>(__builtin_ctz(mask));
        ix += 16;
    }
#endif
    static const auto table = [] {
        std::array<bool, 256> t{};
        for (u8 x : kInlineSpecial) t[x] = true;
        return t;
    }();
    while (ix < n && !table[p[ix]]) ++ix;
    return ix;
}

// skip_plain over a remembered map of the special bytes in a 64-byte window: the inline scan
// stops at every special byte and restarts after it, and would otherwise classify the bytes
// that follow one again at each restart.
struct PlainSkipper {
    std::size_t base = SIZE_MAX;
    std::uint64_t bits = 0;

    std::size_t next(const u8* p, std::size_t ix, std::size_t n) {
#if defined(__SSE2__)
        for (;;) {
            const std::size_t rel = ix - base;
            if (ix >= base && rel < 64) {  // no window yet: base is SIZE_MAX
                const std::uint64_t m = bits >> rel;
                if (m != 0) return ix + static_cast<std::size_t>(__builtin_ctzll(m));
                ix = base + 64;
            }
            if (ix + 64 > n) return skip_plain(p, ix, n);
            base = ix;
            bits = std::uint64_t{special_mask16(p + ix)} |
                   std::uint64_t{special_mask16(p + ix + 16)} << 16 |
                   std::uint64_t{special_mask16(p + ix + 32)} << 32 |
                   std::uint64_t{special_mask16(p + ix + 48)} << 48;
        }
#else
        return skip_plain(p, ix, n);
#endif
    }
};

// First bytes of a line that can end a paragraph (a block start, a setext underline, a blank
// line); most lines of prose start otherwise and skip those checks.
bool may_interrupt(int c) {
    static const auto table = [] {
        std::array<bool, 256> t{};
        for (u8 x : std::string_view("\n\r*-_#`~>+0123456789<[:|=")) t[x] = true;
        return t;
    }();
    return c < 0 || table[static_cast<u8>(c)];
}

// First bytes of a container marker (list item, definition, block quote, footnote definition).
bool may_open_container(int c) {
    return c == '-' || c == '+' || c == '*' || is_ascii_digit(c) || c == ':' || c == '>' ||
           c == '[';
}

struct BlockPass {
    Document& d;
    Tree& tree;
    Bytes b;
    std::size_t n;
    bool last_line_blank = false;
    // Where an item (or definition) that began with a blank line ends: just after its marker
    // line. Kept through blank lines; a line with content forgets it, and so does closing a
    // tight list (see forget_blank_item).
    std::optional<std::size_t> begin_list_item;
    // Set by a blank line while begin_list_item is: the next line with content, once the
    // containers it does not continue are closed, closes the item it then stands in at that
    // position. Usually that is the blank item itself; when the blank line closed a block quote
    // or footnote definition around it, it is the item around those.
    std::optional<std::size_t> blank_item_end;
    struct PendingMarker {
        std::size_t start, end;
        bool checked;
    };
    std::optional<PendingMarker> pending_task;
    // The reach of a cut line with which the next paragraph begins.
    std::optional<std::size_t> cut_paragraph_resume;
    PlainSkipper plain_skipper;

    explicit BlockPass(Document& doc) : d(doc), tree(doc.tree), b(doc.bytes), n(doc.bytes.n) {}

    Item make(std::size_t s, std::size_t e, NodeKind kind) {
        Item it;
        it.start = s;
        it.end = e;
        it.kind = kind;
        return it;
    }

    void run() {
        std::size_t ix = 0;
        while (ix < n) {
            std::size_t next = parse_block(ix);
            if (next <= ix) next = ix + 1;  // defensive: always progress
            ix = next;
        }
        while (!tree.spine.empty()) pop(n);
    }

    // A tight list's items show their paragraphs' contents bare: each paragraph directly in an
    // item is replaced, in the item's child chain, by the paragraph's own children.
    void unwrap_tight_paragraphs(std::int32_t list_ix) {
        std::int32_t item = tree[list_ix].child;
        while (item >= 0) {
            std::int32_t first = tree[item].child;
            if (first >= 0) {
                if (tree[first].item.kind == NodeKind::Paragraph)
                    tree[item].child = tree[first].child;
                std::int32_t child = first;
                std::int32_t repoint = -1;
                while (child >= 0) {
                    std::int32_t r = child;
                    if (tree[child].item.kind == NodeKind::Paragraph) {
                        std::int32_t cf = tree[child].child;
                        if (cf >= 0) {
                            if (repoint >= 0) tree[repoint].next = cf;
                            std::int32_t last = cf;
                            while (tree[last].next >= 0) last = tree[last].next;
                            r = last;
                        }
                    }
                    repoint = r;
                    tree[r].next = tree[child].next;
                    child = tree[child].next;
                }
            }
            item = tree[item].next;
        }
    }

    void pop(std::size_t ix) {
        std::int32_t cur = tree.pop();
        Item& it = tree[cur].item;
        it.end = ix;
        if (it.kind == NodeKind::List && it.tight) {
            unwrap_tight_paragraphs(cur);
            forget_blank_item();
        }
        if (it.kind == NodeKind::DefinitionList) {
            // A trailing paragraph that no definition followed was only a candidate title: it
            // leaves the list (whose range already covers it).
            std::int32_t prev = -1, last = tree[cur].child;
            while (last >= 0 && tree[last].next >= 0) {
                prev = last;
                last = tree[last].next;
            }
            if (last >= 0 && prev >= 0 &&
                (tree[last].item.kind == NodeKind::Paragraph ||
                 tree[last].item.kind == NodeKind::Heading)) {
                tree[prev].next = -1;
                tree[cur].next = last;
                tree[last].next = -1;
                tree.cur = last;
            }
            if (tree[cur].item.tight) unwrap_tight_paragraphs(cur);
            forget_blank_item();
        }
    }

    // Closing a tight list, or any definition list, forgets an item that began blank inside it.
    void forget_blank_item() {
        begin_list_item.reset();
        blank_item_end.reset();
    }

    // Closes a list (or definition list) that the block starting at `ix` does not belong to.
    void finish_list(std::size_t ix, bool paragraph = false) {
        std::int32_t up = tree.peek_up();
        if (up >= 0 && tree[up].item.kind == NodeKind::List)
            pop(ix);
        else if (up >= 0 && tree[up].item.kind == NodeKind::DefinitionList &&
                 (!paragraph || tree[up].item.takes_no_more_definitions ||
                  (tree.cur >= 0 && tree[tree.cur].item.kind == NodeKind::Paragraph)))
            pop(ix);
        if (last_line_blank) {
            std::int32_t gp = tree.peek_grandparent();
            if (gp >= 0 && (tree[gp].item.kind == NodeKind::List ||
                            tree[gp].item.kind == NodeKind::DefinitionList))
                tree[gp].item.tight = false;
            last_line_blank = false;
        }
    }

    // A ':' definition marker is only one after a paragraph, a candidate title or a definition.
    bool start_definition(std::size_t def_start, std::size_t indent) {
        std::int32_t up = tree.peek_up();
        std::int32_t cur = tree.cur;
        bool in_dl = up >= 0 && tree[up].item.kind == NodeKind::DefinitionList;
        if (cur < 0 || (in_dl && tree[up].item.takes_no_more_definitions)) return false;
        NodeKind kind = tree[cur].item.kind;
        if (in_dl && kind == NodeKind::Paragraph) {
            tree[cur].item.kind = NodeKind::DefinitionListTitle;
            if (last_line_blank) tree[up].item.tight = false;
        } else if (in_dl && kind == NodeKind::DefinitionListDefinition) {
            if (last_line_blank) tree[up].item.tight = false;
        } else if (kind == NodeKind::Paragraph) {
            Item title = tree[cur].item;
            title.kind = NodeKind::DefinitionListTitle;
            auto t = static_cast<std::int32_t>(tree.nodes.size());
            tree.nodes.push_back(Node{title, tree[cur].child, -1});
            tree[cur].item.kind = NodeKind::DefinitionList;
            tree[cur].item.tight = !last_line_blank;
            tree[cur].item.takes_no_more_definitions = false;
            tree[cur].child = t;
            tree.push();
            tree.cur = t;
        } else {
            return false;
        }
        last_line_blank = false;
        Item def = make(def_start, 0, NodeKind::DefinitionListDefinition);
        def.content_indent = indent;
        tree.append(def);
        tree.push();
        return true;
    }

    void continue_list(std::size_t start, u8 ch, std::uint64_t index) {
        std::int32_t up = tree.peek_up();
        if (up >= 0 && tree[up].item.kind == NodeKind::List) {
            if (static_cast<u8>(tree[up].item.marker) == ch) {
                if (last_line_blank) {
                    tree[up].item.tight = false;
                    last_line_blank = false;
                }
                return;
            }
        }
        finish_list(start);
        Item it = make(start, 0, NodeKind::List);
        it.tight = true;
        it.marker = static_cast<char>(ch);
        it.start_number = index;
        tree.append(it);
        tree.push();
        last_line_blank = false;
    }

    static bool is_item(NodeKind kind) {
        return kind == NodeKind::ListItem || kind == NodeKind::DefinitionListDefinition;
    }

    // A blank line after an item that began blank: whatever item the line stands in holds
    // nothing more.
    void finish_empty_list_item() {
        if (!begin_list_item) return;
        std::int32_t up = tree.peek_up();
        if (up >= 0 && is_item(tree[up].item.kind)) tree[up].item.ended_by_blank = true;
        blank_item_end = begin_list_item;
    }

    // The first line with content after such a blank line, its unmatched containers closed:
    // the item it stands in ends where the blank item does.
    void close_blank_item() {
        std::int32_t up = tree.peek_up();
        if (up >= 0 && is_item(tree[up].item.kind)) {
            const bool definition = tree[up].item.kind == NodeKind::DefinitionListDefinition;
            pop(*blank_item_end);
            // the definition list takes no more definitions: the next block ends it
            if (definition) tree[tree.peek_up()].item.takes_no_more_definitions = true;
        }
        blank_item_end.reset();
    }

    // Footnote definition `[^label]:` at `start`; returns bytes consumed (through spaces after ':').
    std::optional<std::size_t> parse_footnote(std::size_t start) {
        Bytes s = b.from(start);
        if (!s.starts_with("[^")) return std::nullopt;
        auto lab = scan_label_rest(start + 2, false);
        if (!lab) return std::nullopt;
        std::size_t i = lab->first + 2;
        if (s.at(i) != ':') return std::nullopt;
        ++i;
        finish_list(start);
        std::int32_t up = tree.peek_up();
        if (up >= 0 && tree[up].item.kind == NodeKind::FootnoteDefinition) pop(start);
        i += scan_ws_no_nl(s.from(i));
        d.footdefs.insert(Document::fold_key(lab->second));
        Item it = make(start, 0, NodeKind::FootnoteDefinition);
        it.text = lab->second;
        tree.append(it);
        tree.push();
        return i;
    }

    // A link label after its '[' (at `start`). Returns bytes through the closing ']' and the
    // normalised label. `allow_newline`: a line break may occur (link reference definitions).
    std::optional<std::pair<std::size_t, std::string_view>> scan_label_rest(std::size_t start,
                                                                            bool allow_newline);

    // One line: its containers matched, new ones opened, then the block it starts or goes on.
    std::size_t parse_block(std::size_t start_ix);
    // Opens the containers whose markers begin the rest of the line (a footnote definition moves
    // `start_ix` past its label); a value when that ends the line, at the offset returned.
    std::optional<std::size_t> open_containers(std::size_t& start_ix, LineStart& ls);
    std::optional<std::size_t> open_list_item(std::size_t start_ix, LineStart& ls,
                                              std::size_t item_start, const LineStart::Marker& m);
    bool open_definition(LineStart& ls, std::size_t def_start, std::size_t outer_indent);
    // A blank line (ending at `end`) after the containers it continues.
    std::size_t blank_line(std::size_t end);
    // The leaf block that the rest of the line starts: code, HTML, rule, heading, fence, or
    // link reference definitions and a paragraph.
    std::size_t parse_leaf_block(std::size_t start_ix, LineStart& ls);
    // Link reference definitions, consumed at the start of a paragraph, then the paragraph.
    std::size_t parse_refdefs_and_paragraph(std::size_t start_ix, std::size_t ix);
    std::size_t parse_paragraph(std::size_t start_ix);
    // The inline content of one line (or of one table cell), cut into items at the bytes that may
    // start inline syntax; ends with the line's break, or with a table when the line is a header
    // over a delimiter row.
    std::pair<std::size_t, std::optional<Item>> parse_line(std::size_t start, TableMode mode);
    struct LineScan {
        std::size_t start;
        std::size_t begin_text;  // where the running text not yet appended begins
        std::size_t last_pipe_ix;
        std::size_t pipes;
        std::string entity;  // reused by every character reference
    };
    // Ends the running text where `it` starts, appends `it`; returns where text goes on.
    std::size_t append_marker(LineScan& line, const Item& it);
    std::pair<std::size_t, std::optional<Item>> end_line(const LineScan& line, std::size_t ix,
                                                         TableMode mode);
    // The table that a line with pipes heads, when the next line (at `next_line`) is a delimiter
    // row with as many cells.
    std::optional<Item> table_head_below(const LineScan& line, std::size_t ix,
                                         std::size_t next_line);
    // A backslash at `ix`: an escape, or a plain backslash; returns where scanning goes on.
    std::size_t backslash(LineScan& line, std::size_t ix, TableMode mode);
    // A run of '*', '_' or '~' at `ix`: emphasis delimiters if it can open or close.
    std::size_t delimiter_run(LineScan& line, std::size_t ix, u8 c, TableMode mode);
    struct Flanking {
        bool can_open;
        bool can_close;
    };
    Flanking flanking(std::size_t start, std::size_t ix, u8 c, std::size_t count, TableMode mode);
    bool paragraph_interrupt(std::size_t ix, bool current_container);
    bool paragraph_interrupt_no_table(std::size_t ix, bool current_container, bool table_row);
    // A '|'-initial header line over a matching delimiter row may interrupt a paragraph.
    std::optional<std::size_t> table_interrupts(std::size_t ix);
    std::size_t parse_table(std::size_t cols, std::size_t head_start, std::size_t body_start);
    std::size_t parse_table_row_inner(std::size_t ix, std::size_t cols, std::int32_t* row,
                                      bool* capped);
    // Cells filled in for short rows, per table: capped, or a wide header over many short rows
    // would make the output quadratic in the input.
    std::size_t filled_cells = 0;
    static constexpr std::size_t kMaxFilledCells = std::size_t{1} << 18;
    std::optional<std::size_t> parse_table_row(std::size_t ix, std::size_t cols, bool* capped);
    std::size_t parse_atx_heading(std::size_t start, std::uint8_t level);
    std::optional<std::size_t> parse_setext_heading(std::size_t ix, std::int32_t node_ix,
                                                    bool has_trailing);
    std::size_t parse_indented_code_block(std::size_t start, std::size_t remaining);
    std::size_t parse_fenced_code_block(std::size_t start, std::size_t indent, u8 ch,
                                        std::size_t count);
    // An HTML block that ends with the line holding its end marker (`end_tag`: "</script>",
    // "-->", "?>", ">" or "]]>"; the start conditions 1 to 5).
    std::size_t parse_html_to_end_marker(std::size_t start, const char* end_tag,
                                         std::size_t remaining, std::size_t indent);
    // An HTML block that ends before a blank line (the start conditions 6 and 7).
    std::size_t parse_html_to_blank_line(std::size_t start, std::size_t remaining,
                                         std::size_t indent);
    void append_code_text(std::size_t remaining, std::size_t start, std::size_t end);
    void append_html_line(std::size_t remaining, std::size_t start, std::size_t end);
    // Passes over the cut lines from `resume` on, for a block that takes each line whose
    // containers are all continued: `ix` and `ls` end at the first other line. False when a
    // cut line's containers end the block (ix then at that line).
    bool continue_after_cut(std::size_t resume, std::size_t& ix, LineStart& ls) {
        for (;;) {
            ix = resume;
            ls = LineStart(b.from(ix));
            if (scan_containers(tree, ls) < tree.spine.size()) return false;
            auto next = d.cut_resume(ix);
            if (!next || ix >= n) return true;
            resume = *next;
        }
    }
    bool html_type_7(std::size_t ix);
    std::optional<std::pair<std::size_t, RefDef>> parse_refdef(std::size_t start,
                                                               std::string_view* label);
    std::optional<std::pair<std::size_t, std::size_t>> scan_refdef_space(std::size_t start,
                                                                         std::size_t i);
    std::optional<std::pair<std::size_t, std::string_view>> scan_refdef_title_lines(
        std::size_t start);
    void attach_pending_task();
};

std::optional<std::pair<std::size_t, std::string_view>> BlockPass::scan_label_rest(
    std::size_t start, bool allow_newline) {
    // A label that goes on to the next line goes on past its container prefixes, unless that line
    // would end the paragraph: a block that interrupts one, or a setext underline.
    class NextLine final : public LabelLineBreak {
    public:
        NextLine(BlockPass& pass, std::size_t start) : pass_(pass), start_(start) {}
        std::optional<std::size_t> next_line(std::size_t at) override {
            LineStart ls(pass_.b.from(start_ + at));
            bool current = scan_containers(pass_.tree, ls) == pass_.tree.spine.size();
            if (!ls.scan_space(4)) {
                std::size_t line_at = start_ + at + ls.ix;
                if (pass_.paragraph_interrupt(line_at, current) ||
                    (current && scan_setext_heading(pass_.b.from(line_at))))
                    return std::nullopt;
            }
            return ls.ix;
        }

    private:
        BlockPass& pass_;
        std::size_t start_;
    } next_line(*this, start);
    std::string scratch;
    auto label =
        scan_link_label_rest(b.from(start), false, allow_newline ? &next_line : nullptr, scratch);
    if (!label) return std::nullopt;
    return std::make_pair(label->end, label->owned ? d.save(label->text) : label->text);
}

void BlockPass::attach_pending_task() {
    if (!pending_task) return;
    Item it = make(pending_task->start, pending_task->end, NodeKind::TaskListMarker);
    it.checked = pending_task->checked;
    pending_task.reset();
    tree.append(it);
}

std::size_t BlockPass::parse_block(std::size_t start_ix) {
    LineStart ls(b.from(start_ix));
    std::size_t i = scan_containers(tree, ls);
    while (tree.spine.size() > i) pop(start_ix);
    if (blank_item_end && !scan_blank_line(b.from(start_ix + ls.ix))) close_blank_item();
    if (auto end = open_containers(start_ix, ls)) return *end;

    std::size_t ix = start_ix + ls.ix;
    if (auto bl = scan_blank_line(b.from(ix))) return blank_line(ix + *bl);
    begin_list_item.reset();
    return parse_leaf_block(start_ix, ls);
}

std::optional<std::size_t> BlockPass::open_containers(std::size_t& start_ix, LineStart& ls) {
    for (;;) {
        LineStart save = ls;
        std::size_t outer_indent = ls.scan_space_upto(4);
        if (outer_indent >= 4) {
            ls = save;
            return std::nullopt;
        }
        std::size_t container_start = start_ix + ls.ix;
        if (!may_open_container(b.at(container_start))) {
            ls = save;
            return std::nullopt;
        }
        // where a container's range begins: with the indentation before its marker
        std::size_t indented_start =
            container_start >= outer_indent ? container_start - outer_indent : 0;
        if (auto m = ls.scan_list_marker(outer_indent)) {
            if (auto end = open_list_item(start_ix, ls, indented_start, *m)) return end;
        } else if (b.at(container_start) == ':' &&
                   open_definition(ls, indented_start, outer_indent)) {
            // its content follows on the same line, or it begins blank
            if (auto bl = scan_blank_line(b.from(start_ix + ls.ix))) {
                begin_list_item = start_ix + ls.ix + *bl;
                return start_ix + ls.ix + *bl;
            }
        } else if (ls.scan_blockquote_marker()) {
            finish_list(start_ix);
            tree.append(make(container_start, 0, NodeKind::BlockQuote));
            tree.push();
            begin_list_item.reset();  // the item that began blank now holds this quote
        } else if (b.from(container_start).starts_with("[^")) {
            auto fn = parse_footnote(container_start);
            if (!fn) {
                ls = save;
                return std::nullopt;
            }
            std::size_t after = container_start + *fn;
            begin_list_item.reset();  // the item that began blank now holds this definition
            if (auto bl = scan_blank_line(b.from(after))) {
                // a definition with nothing after its label counts as a blank line for the
                // looseness of the list around it
                last_line_blank = true;
                return after + *bl;
            }
            start_ix = after;
            ls = LineStart(b.from(start_ix));
        } else {
            ls = save;
            return std::nullopt;
        }
    }
}

std::optional<std::size_t> BlockPass::open_list_item(std::size_t start_ix, LineStart& ls,
                                                     std::size_t item_start,
                                                     const LineStart::Marker& m) {
    std::size_t after_marker = start_ix + ls.ix;
    continue_list(item_start, m.ch, m.index);
    Item it = make(item_start, after_marker, NodeKind::ListItem);
    it.content_indent = m.indent;
    tree.append(it);
    tree.push();
    if (auto bl = scan_blank_line(b.from(after_marker))) {
        begin_list_item = after_marker + *bl;
        return after_marker + *bl;
    }
    LineStart probe = ls;
    if (auto checked = probe.scan_task_list_marker()) {
        // the marker's range takes in the columns of a tab before it
        std::size_t marker_start = start_ix + ls.ix;
        std::size_t after = start_ix + probe.ix;
        if (auto bl = scan_blank_line(b.from(after))) {
            // a marker alone on its line: the item has begun with a blank line
            Item tm = make(marker_start, after, NodeKind::TaskListMarker);
            tm.checked = *checked;
            tree.append(tm);
            begin_list_item = after + *bl;
            return after + *bl;
        }
        pending_task = PendingMarker{marker_start, after, *checked};
        ls = probe;
    }
    return std::nullopt;
}

bool BlockPass::open_definition(LineStart& ls, std::size_t def_start, std::size_t outer_indent) {
    LineStart probe = ls;
    probe.ix += 1;
    std::size_t used = outer_indent + 1;
    std::size_t post = used < 4 ? probe.scan_space_upto(4 - used) : 0;
    if (!start_definition(def_start, used + post)) return false;
    ls = probe;
    return true;
}

std::size_t BlockPass::blank_line(std::size_t end) {
    std::int32_t up = tree.peek_up();
    if (up >= 0 && tree[up].item.kind != NodeKind::BlockQuote) finish_empty_list_item();
    if (!(up >= 0 && tree[up].item.kind == NodeKind::BlockQuote)) last_line_blank = true;
    return end;
}

std::size_t BlockPass::parse_leaf_block(std::size_t start_ix, LineStart& ls) {
    const std::optional<std::size_t> cut = d.cut_resume(start_ix);
    std::size_t remaining_space = ls.spaces_remaining;
    std::size_t indent = ls.scan_space_upto(4);
    if (cut) {
        // A cut line that no open block takes. One that would start an HTML block or a code
        // block stands as a block of its own line instead, which leaves nothing open for the
        // lines after it; any other (a "$$" line, a tag not whole on its line) begins a
        // paragraph as usual.
        std::size_t ix = start_ix + ls.ix;
        Bytes rest = b.from(ix);
        if (indent == 4 ||
            (rest.at(0) == '<' && (get_html_end_tag(rest.from(1)) ||
                                   starts_html_block_type_6(rest.from(1)) || html_type_7(ix)))) {
            finish_list(start_ix);
            tree.append(make(ix, *cut, NodeKind::Rule));
            return *cut;
        }
        cut_paragraph_resume = *cut;
        return parse_refdefs_and_paragraph(start_ix, ix);
    }
    if (indent == 4) {
        finish_list(start_ix);
        return parse_indented_code_block(start_ix + ls.ix, ls.spaces_remaining);
    }
    std::size_t ix = start_ix + ls.ix;
    Bytes rest = b.from(ix);

    if (rest.at(0) == '<') {
        if (const char* end_tag = get_html_end_tag(rest.from(1))) {
            finish_list(start_ix);
            return parse_html_to_end_marker(ix, end_tag, remaining_space, indent);
        }
        if (starts_html_block_type_6(rest.from(1)) || html_type_7(ix)) {
            finish_list(start_ix);
            return parse_html_to_blank_line(ix, remaining_space, indent);
        }
    }
    {
        std::size_t fail;
        if (auto hr = scan_hrule_ok(rest, &fail)) {
            finish_list(start_ix);
            tree.append(make(ix, ix + *hr, NodeKind::Rule));
            return ix + *hr;
        }
    }
    if (auto level = scan_atx_heading(rest)) {
        finish_list(start_ix);
        return parse_atx_heading(ix, *level);
    }
    if (auto fence = scan_code_fence(rest)) {
        finish_list(start_ix);
        return parse_fenced_code_block(ix, indent, fence->second, fence->first);
    }
    return parse_refdefs_and_paragraph(start_ix, ix);
}

std::size_t BlockPass::parse_refdefs_and_paragraph(std::size_t start_ix, std::size_t ix) {
    // When no paragraph text follows the definitions they are a block of their own: like any
    // other block they end an open list, there at the start of the line of the last one (and
    // make it loose after a blank line).
    auto defs_only = [&](std::size_t after) {
        finish_list(start_ix);
        return after;
    };
    for (;;) {
        std::string_view label;
        auto def = parse_refdef(ix, &label);
        if (!def) break;
        d.refdefs.try_emplace(Document::fold_key(label), def->second);
        std::size_t after = ix + def->first;
        auto bl = scan_blank_line(b.from(after));
        if (!bl) return after;
        after += *bl;
        if (after >= n) return defs_only(after);
        LineStart lazy(b.from(after));
        bool current = scan_containers(tree, lazy) == tree.spine.size();
        {
            LineStart probe = lazy;
            if (!probe.scan_space(4) && paragraph_interrupt(after + probe.ix, current))
                return defs_only(after);
        }
        lazy.scan_all_space();
        start_ix = after;
        ix = after + lazy.ix;
    }

    finish_list(ix, true);
    return parse_paragraph(ix);
}

std::pair<std::size_t, std::optional<Item>> BlockPass::parse_line(std::size_t start,
                                                                  TableMode mode) {
    LineScan line{start, start, start, 0, {}};
    std::size_t ix = start;
    while (ix < n) {
        u8 c = b.p[ix];
        if (mode == TableMode::Active &&
            (c == '\n' || c == '\r' || (c == '|' && !(ix != 0 && b.p[ix - 1] == '\\'))))
            break;
        switch (c) {
            case '\n':
            case '\r': return end_line(line, ix, mode);
            case '\\': ix = backslash(line, ix, mode); continue;
            case '*':
            case '_':
            case '~': ix = delimiter_run(line, ix, c, mode); continue;
            case '`': {
                std::size_t count = 1 + scan_ch_repeat(b.from(ix + 1), '`');
                Item mc = make(ix, ix + count, NodeKind::MaybeCode);
                mc.run_length = count;
                mc.after_backslash = false;
                ix = append_marker(line, mc);
                continue;
            }
            case '<':
                // "<\" starts neither a tag nor an autolink: it stays in the running text
                if (ix + 1 < n && b.p[ix + 1] == '\\') {
                    ++ix;
                    continue;
                }
                ix = append_marker(line, make(ix, ix + 1, NodeKind::MaybeHtml));
                continue;
            case '!':
                if (ix + 1 < n && b.p[ix + 1] == '[') {
                    ix = append_marker(line, make(ix, ix + 2, NodeKind::MaybeImage));
                    continue;
                }
                ++ix;
                continue;
            case '[': ix = append_marker(line, make(ix, ix + 1, NodeKind::MaybeLinkOpen)); continue;
            case ']': {
                Item lc = make(ix, ix + 1, NodeKind::MaybeLinkClose);
                lc.could_be_reference = true;
                ix = append_marker(line, lc);
                continue;
            }
            case '&': {
                std::size_t len = scan_entity(b.from(ix), line.entity);
                if (len) {
                    Item st = make(ix, ix + len, NodeKind::SynthesizeText);
                    st.text = d.save(line.entity);
                    ix = append_marker(line, st);
                    continue;
                }
                ++ix;
                continue;
            }
            case '|':
                // an unescaped pipe ends the cell in a table row, before this switch
                if (!(ix != 0 && b.p[ix - 1] == '\\')) {
                    line.last_pipe_ix = ix;
                    ++line.pipes;
                }
                ++ix;
                continue;
            default: ix = plain_skipper.next(b.p, ix + 1, n); continue;
        }
    }
    std::size_t trailing =
        scan_rev_while(b.upto(ix).from(line.begin_text), [](u8 x) { return is_ws_no_nl(x); });
    tree.append_text(line.begin_text, ix - trailing);
    return {ix, std::nullopt};
}

std::size_t BlockPass::append_marker(LineScan& line, const Item& it) {
    tree.append_text(line.begin_text, it.start);
    tree.append(it);
    line.begin_text = it.end;
    return it.end;
}

std::pair<std::size_t, std::optional<Item>> BlockPass::end_line(const LineScan& line,
                                                                std::size_t ix, TableMode mode) {
    std::size_t end_ix = ix + *scan_eol(b.from(ix));
    std::size_t backslashes =
        scan_rev_while(b.upto(ix).from(line.start), [](u8 x) { return x == '\\'; });
    // a header line may not end in a hard line break
    if (mode == TableMode::Scan && line.pipes > 0 && backslashes % 2 == 0) {
        if (auto table = table_head_below(line, ix, end_ix)) return {table->end, table};
    }
    if (backslashes % 2 == 1 && end_ix < n) {
        tree.append_text(line.begin_text, ix - 1);
        Item hb = make(ix - 1, end_ix, NodeKind::HardBreak);
        hb.backslash_break = true;
        return {end_ix, hb};
    }
    // Trailing spaces count back past the start of the text: a line that begins at its line
    // ending (after a definition's spaces-only line) takes the spaces of the line before as a
    // hard break. Each space is looked at once per line ending.
    std::size_t trailing = scan_rev_while(b.upto(ix), [](u8 x) { return is_ws_no_nl(x); });
    tree.append_text(line.begin_text, ix - trailing);
    if (trailing >= 2) {
        Item hb = make(ix - trailing, end_ix, NodeKind::HardBreak);
        hb.backslash_break = false;
        return {end_ix, hb};
    }
    return {end_ix, make(ix, end_ix, NodeKind::SoftBreak)};
}

std::optional<Item> BlockPass::table_head_below(const LineScan& line, std::size_t ix,
                                                std::size_t next_line) {
    LineStart ls(b.from(next_line));
    if (scan_containers(tree, ls) != tree.spine.size()) return std::nullopt;
    std::size_t head_ix = next_line + ls.ix;
    std::vector<Alignment> aligns;
    std::size_t head_bytes = scan_table_head(b.from(head_ix), aligns);
    if (head_bytes == 0) return std::nullopt;
    std::size_t cols = line.pipes + 1;
    std::size_t k = line.start + scan_ws_no_nl(b.from(line.start));
    if (b.at(k) == '|') --cols;
    if (scan_blank_line(b.from(line.last_pipe_ix + 1))) --cols;
    if (aligns.size() != cols) return std::nullopt;
    Item t = make(ix, head_ix + head_bytes, NodeKind::Table);
    t.alignment_index = d.alignments.size();
    d.alignments.push_back(d.store->save(aligns));
    return t;
}

std::size_t BlockPass::backslash(LineScan& line, std::size_t ix, TableMode mode) {
    if (!(ix + 1 < n && is_ascii_punct(b.p[ix + 1]))) return ix + 1;
    tree.append_text(line.begin_text, ix);
    u8 nx = b.p[ix + 1];
    if (nx == '`') {
        std::size_t count = 1 + scan_ch_repeat(b.from(ix + 2), '`');
        Item mc = make(ix + 1, ix + 1 + count, NodeKind::MaybeCode);
        mc.run_length = count;
        mc.after_backslash = true;
        tree.append(mc);
        line.begin_text = ix + 1 + count;
        return ix + 1 + count;
    }
    if (nx == '|' && mode == TableMode::Active) {
        line.begin_text = ix + 1;
        return ix + 2;
    }
    if (nx == '\\' && ix + 2 < n && b.p[ix + 2] == '|' && mode == TableMode::Active) {
        line.begin_text = ix + 2;
        return ix + 3;
    }
    line.begin_text = ix + 1;
    return ix + 2;
}

std::size_t BlockPass::delimiter_run(LineScan& line, std::size_t ix, u8 c, TableMode mode) {
    std::size_t count = 1 + scan_ch_repeat(b.from(ix + 1), c);
    const Flanking f = flanking(line.start, ix, c, count, mode);
    bool valid = c != '~' || count <= 2;
    if ((f.can_open || f.can_close) && valid) {
        tree.append_text(line.begin_text, ix);
        for (std::size_t k = 0; k < count; ++k) {
            Item me = make(ix + k, ix + k + 1, NodeKind::MaybeEmphasis);
            me.run_length = count - k;
            me.can_open = f.can_open;
            me.can_close = f.can_close;
            tree.append(me);
        }
        line.begin_text = ix + count;
    }
    return ix + count;
}

BlockPass::Flanking BlockPass::flanking(std::size_t start, std::size_t ix, u8 c, std::size_t count,
                                        TableMode mode) {
    Bytes s = b.from(start).upto(n);
    std::size_t rel = ix - start;
    std::size_t nlen;
    char32_t next_char = 0;
    bool has_next = ix + count < n;
    if (has_next) next_char = decode_at(b, ix + count, &nlen);
    bool prev_pipe = mode == TableMode::Active && rel > 0 && b.p[ix - 1] == '|' &&
                     !(rel > 1 && b.p[ix - 2] == '\\');
    Flanking f;
    if (!has_next || is_unicode_whitespace(next_char))
        f.can_open = false;
    else if (rel == 0)
        f.can_open = true;
    else if (prev_pipe)
        f.can_open = true;
    else if (mode == TableMode::Active && next_char == '|')
        f.can_open = false;
    else if (c == '*' && !is_unicode_punctuation(next_char))
        f.can_open = true;
    else if (c == '~' && count > 1)
        f.can_open = true;
    else {
        char32_t prev = decode_before(s, rel);
        f.can_open = is_unicode_whitespace(prev) || is_unicode_punctuation(prev);
    }
    if (rel == 0) {
        f.can_close = false;
        return f;
    }
    char32_t prev = decode_before(s, rel);
    if (is_unicode_whitespace(prev))
        f.can_close = false;
    else if (!has_next)
        f.can_close = true;
    else if (prev_pipe)
        f.can_close = false;
    else if (mode == TableMode::Active && next_char == '|')
        f.can_close = true;
    else if ((c == '*' || (c == '~' && count > 1)) && !is_unicode_punctuation(prev))
        f.can_close = true;
    else if (c == '~' && prev == '~')
        f.can_close = true;  // after an escaped tilde
    else
        f.can_close = is_unicode_whitespace(next_char) || is_unicode_punctuation(next_char);
    return f;
}

bool BlockPass::paragraph_interrupt_no_table(std::size_t ix, bool current_container,
                                             bool table_row) {
    Bytes s = b.from(ix);
    if (scan_eol(s)) return true;
    std::size_t fail;
    if (scan_hrule_ok(s, &fail)) return true;
    if (scan_atx_heading(s)) return true;
    if (scan_code_fence(s)) return true;
    if (s.at(0) == '>') return true;
    {
        LineStart ls(s);
        if (auto m = ls.scan_list_marker()) {
            if (table_row || !current_container) return true;
            bool empty = scan_blank_line(s.from(ls.ix)).has_value();
            if ((m->ch == '*' || m->ch == '-' || m->ch == '+' || m->index == 1) && !empty)
                return true;
        }
    }
    if (s.at(0) == '<' && (get_html_end_tag(s.from(1)) || starts_html_block_type_6(s.from(1))))
        return true;
    if (s.starts_with("[^")) {
        auto lab = scan_label_rest(ix + 2, false);
        if (lab && s.at(lab->first + 2) == ':') return true;
    }
    // a definition marker: the paragraph may be the definition's title
    return s.at(0) == ':';
}

std::optional<std::size_t> BlockPass::table_interrupts(std::size_t ix) {
    // A header line starting with '|' followed by a matching delimiter row
    Bytes s = b.from(ix);
    if (s.at(0) != '|') return std::nullopt;
    std::size_t pipes = 0, last_pipe = ix, k = ix;
    while (k < n && !is_nl(b.p[k])) {
        if (b.p[k] == '|' && !(k > 0 && b.p[k - 1] == '\\')) {
            ++pipes;
            last_pipe = k;
        }
        ++k;
    }
    std::size_t eol = *scan_eol(b.from(k));
    if (eol == 0) return std::nullopt;
    std::size_t next_line = k + eol;
    LineStart ls(b.from(next_line));
    if (scan_containers(tree, ls) != tree.spine.size()) return std::nullopt;
    std::vector<Alignment> aligns;
    if (!scan_table_head(b.from(next_line + ls.ix), aligns)) return std::nullopt;
    std::size_t cols = pipes;  // pipes + 1 cells, less one for the leading pipe
    if (scan_blank_line(b.from(last_pipe + 1))) --cols;
    if (aligns.size() != cols) return std::nullopt;
    return ix;
}

bool BlockPass::paragraph_interrupt(std::size_t ix, bool current_container) {
    if (paragraph_interrupt_no_table(ix, current_container, false)) return true;
    return table_interrupts(ix).has_value();
}

std::size_t BlockPass::parse_paragraph(std::size_t start_ix) {
    std::int32_t node_ix = tree.append(make(start_ix, 0, NodeKind::Paragraph));
    tree.push();
    attach_pending_task();
    std::size_t ix = start_ix;
    // A cut line that begins the paragraph: the text up to its reach is passed over, and no
    // table head is looked for below it when that reach goes past its own line.
    std::optional<std::size_t> first_resume = std::exchange(cut_paragraph_resume, std::nullopt);
    for (;;) {
        TableMode mode = ix == start_ix ? TableMode::Scan : TableMode::Disabled;
        if (first_resume && ix + scan_nextline(b.from(ix)) < *first_resume)
            mode = TableMode::Disabled;
        auto [next_ix, brk] = parse_line(ix, mode);
        if (first_resume) {
            next_ix = std::max(next_ix, *first_resume);
            first_resume.reset();
        }
        if (brk && brk->kind == NodeKind::Table) {
            std::size_t cols = d.alignments[brk->alignment_index].size();
            std::int32_t parent = tree.peek_grandparent();
            if (parent >= 0 && tree[parent].item.kind == NodeKind::DefinitionList) {
                // a candidate title that turns out to be a table ends the definition list
                tree.pop();
                pop(tree[node_ix].item.start);
                tree.push();
            }
            tree[node_ix].child = -1;
            tree.pop();
            tree[node_ix].item.kind = NodeKind::Table;
            tree[node_ix].item.alignment_index = brk->alignment_index;
            tree.push();
            return parse_table(cols, ix, next_ix);
        }
        ix = next_ix;
        // A cut line continues the paragraph, as running text that interrupts nothing would.
        while (ix < n) {
            auto resume = d.cut_resume(ix);
            if (!resume) break;
            ix = next_ix = *resume;
        }
        LineStart ls(b.from(ix));
        bool current = scan_containers(tree, ls) == tree.spine.size();
        std::optional<std::size_t> trailing_backslash;
        if (brk && brk->kind == NodeKind::HardBreak && brk->backslash_break)
            trailing_backslash = brk->start;
        bool stop = false;
        {
            LineStart probe = ls;
            bool indented = probe.scan_space(4);
            std::size_t ix_new = ix + probe.ix;
            if (!indented && may_interrupt(b.at(ix_new))) {
                if (current) {
                    if (auto setext =
                            parse_setext_heading(ix_new, node_ix, trailing_backslash.has_value())) {
                        if (trailing_backslash)
                            tree.append_text(*trailing_backslash, *trailing_backslash + 1);
                        pop(*setext);
                        std::int32_t up = tree.peek_up();
                        if (up >= 0 && tree[up].item.kind == NodeKind::DefinitionList) pop(ix);
                        return *setext;
                    }
                }
                if (paragraph_interrupt(ix_new, current)) stop = true;
            }
        }
        if (!stop) {
            std::size_t prefix_end = ls.ix;
            ls.scan_all_space();
            if (ls.is_at_eol())
                stop = true;
            else {
                if (brk) {
                    Item br = *brk;
                    br.next_line_text = ix + prefix_end;
                    tree.append(br);
                }
                ix = next_ix + ls.ix;
                continue;
            }
        }
        if (trailing_backslash) tree.append_text(*trailing_backslash, *trailing_backslash + 1);
        break;
    }
    pop(ix);
    return ix;
}

std::optional<std::size_t> BlockPass::parse_setext_heading(std::size_t ix, std::int32_t node_ix,
                                                           bool has_trailing) {
    auto sh = scan_setext_heading(b.from(ix));
    if (!sh) return std::nullopt;
    if (tree.cur >= 0) {
        std::int32_t parent = tree.peek_up();
        std::size_t header_start = tree[parent].item.start;
        Item& last = tree[tree.cur].item;
        if (!has_trailing) {
            std::size_t ws = scan_rev_while(b.upto(last.end).from(header_start),
                                            [](u8 x) { return is_ws_no_nl(x); });
            last.end -= ws;
        }
    }
    tree[node_ix].item.kind = NodeKind::Heading;
    tree[node_ix].item.level = sh->second;
    return ix + sh->first;
}

std::size_t BlockPass::parse_atx_heading(std::size_t start, std::uint8_t level) {
    Item h = make(start, 0, NodeKind::Heading);
    h.level = level;
    std::int32_t heading_ix = tree.append(h);
    std::size_t ix = start + level;
    if (auto eol = scan_eol(b.from(ix))) {
        tree[heading_ix].item.end = ix + *eol;
        return ix + *eol;
    }
    ix += scan_ws_no_nl(b.from(ix));
    std::size_t header_start = ix;
    tree.push();
    auto [line_end, brk] = parse_line(ix, TableMode::Disabled);
    ix = line_end;
    // A backslash before the line ending is no hard break in a heading but its last character;
    // the text before it (if any) is extended over it below.
    if (brk && brk->kind == NodeKind::HardBreak && brk->backslash_break)
        tree.append_text(brk->start, brk->start + 1);
    tree[heading_ix].item.end = ix;
    if (tree.cur >= 0) {
        Bytes ht = b.upto(ix).from(header_start);
        std::size_t limit = ht.n;
        while (limit > 0 &&
               (ht.p[limit - 1] == '\n' || ht.p[limit - 1] == '\r' || ht.p[limit - 1] == ' '))
            --limit;
        std::size_t closer = limit;
        while (closer > 0 && ht.p[closer - 1] == '#') --closer;
        if (closer == 0) {
            limit = 0;
            tree[heading_ix].child = -1;
        } else {
            std::size_t spaces = scan_rev_while(ht.upto(closer), [](u8 x) { return x == ' '; });
            if (spaces > 0) limit = closer - spaces;
        }
        if (closer != 0) tree[tree.cur].item.end = limit + header_start;
    }
    tree.pop();
    return ix;
}

void BlockPass::append_code_text(std::size_t remaining, std::size_t start, std::size_t end) {
    if (remaining > 0) {
        Item st = make(start, start, NodeKind::SynthesizeText);
        st.text = std::string_view("   ", std::min<std::size_t>(remaining, 3));
        tree.append(st);
    }
    if (end >= start + 2 && b.p[end - 2] == '\r') {
        tree.append_text(start, end - 2);
        tree.append_text(end - 1, end);
    } else {
        tree.append_text(start, end);
    }
}

void BlockPass::append_html_line(std::size_t remaining, std::size_t start, std::size_t end) {
    if (remaining > 0) {
        Item st = make(start, start, NodeKind::SynthesizeText);
        st.text = std::string_view("   ", std::min<std::size_t>(remaining, 3));
        tree.append(st);
    }
    if (end >= start + 2 && b.p[end - 2] == '\r') {
        tree.append(make(start, end - 2, NodeKind::Html));
        tree.append(make(end - 1, end, NodeKind::Html));
    } else {
        tree.append(make(start, end, NodeKind::Html));
    }
}

std::size_t BlockPass::parse_indented_code_block(std::size_t start_ix, std::size_t remaining) {
    tree.append(make(start_ix, 0, NodeKind::IndentCodeBlock));
    tree.push();
    std::int32_t last_nonblank_child = -1;
    std::size_t last_nonblank_ix = 0, end_ix = 0;
    bool last_line_blank_here = false;
    std::size_t ix = start_ix;
    for (bool more = true; more;) {
        std::size_t line_start = ix;
        ix += scan_nextline(b.from(ix));
        append_code_text(remaining, line_start, ix);
        if (!last_line_blank_here) {
            last_nonblank_child = tree.cur;
            last_nonblank_ix = ix;
            end_ix = ix;
        }
        for (;;) {
            LineStart ls(b.from(ix));
            std::size_t nc = scan_containers(tree, ls);
            if (nc < tree.spine.size() || !(ls.scan_space(4) || ls.is_at_eol()) || ix >= n) {
                more = false;
                break;
            }
            if (auto resume = d.cut_resume(ix)) {
                // an indented cut line is a line of the code, passed over
                ix = *resume;
                continue;
            }
            ix += ls.ix;
            last_line_blank_here = scan_blank_line(b.from(ix)).has_value();
            remaining = ls.spaces_remaining;
            break;
        }
    }
    if (last_line_blank_here) last_line_blank = true;
    if (last_nonblank_child >= 0) {
        tree[last_nonblank_child].next = -1;
        tree[last_nonblank_child].item.end = last_nonblank_ix;
    }
    pop(end_ix);
    return ix;
}

std::size_t BlockPass::parse_fenced_code_block(std::size_t start_ix, std::size_t indent, u8 ch,
                                               std::size_t count) {
    std::size_t info_start = start_ix + count;
    info_start += scan_ws_no_nl(b.from(info_start));
    std::size_t ix = info_start + scan_nextline(b.from(info_start));
    std::size_t info_end =
        ix - scan_rev_while(b.upto(ix).from(info_start), [](u8 x) { return is_ascii_ws(x); });
    std::string_view info = d.slice(info_start, std::max(info_start, info_end));
    std::string un;
    if (unescape(info, tree.is_in_table(), un)) info = d.save(un);
    Item fc = make(start_ix, 0, NodeKind::FencedCodeBlock);
    fc.text = info;
    tree.append(fc);
    tree.push();
    bool closed = false;
    for (;;) {
        LineStart ls(b.from(ix));
        std::size_t nc = scan_containers(tree, ls);
        if (nc < tree.spine.size()) break;
        ls.scan_space(indent);
        LineStart close = ls;
        if (!close.scan_space(4 - indent)) {
            std::size_t close_ix = ix + close.ix;
            if (auto c = scan_closing_code_fence(b.from(close_ix), ch, count)) {
                ix = close_ix + *c;
                closed = true;
                break;
            }
        }
        std::size_t remaining = ls.spaces_remaining;
        ix += ls.ix;
        std::size_t next_ix = ix + scan_nextline(b.from(ix));
        append_code_text(remaining, ix, next_ix);
        ix = next_ix;
    }
    pop(ix);
    return closed ? ix + scan_blank_line(b.from(ix)).value_or(0) : ix;
}

std::size_t BlockPass::parse_html_to_end_marker(std::size_t start, const char* end_tag,
                                                std::size_t remaining, std::size_t indent) {
    tree.append(make(start, 0, NodeKind::HtmlBlock));
    tree.push();
    std::size_t ix = start, end_ix;
    std::size_t first_extra = std::max(remaining, indent);
    std::string_view tag(end_tag);
    for (;;) {
        std::size_t line_start = ix;
        ix += scan_nextline(b.from(ix));
        append_html_line(first_extra, line_start, ix);
        first_extra = 0;
        LineStart ls(b.from(ix));
        std::size_t nc = scan_containers(tree, ls);
        if (nc < tree.spine.size()) {
            end_ix = ix;
            break;
        }
        if (d.slice(line_start, ix).find(tag) != std::string_view::npos) {
            end_ix = ix;
            break;
        }
        if (auto resume = d.cut_resume(ix)) {
            // a cut line inside the block is passed over; the block goes on after it
            if (!continue_after_cut(*resume, ix, ls)) {
                end_ix = ix;
                break;
            }
        }
        std::size_t next_line = ix + ls.ix;
        if (next_line >= n) {
            end_ix = next_line;
            break;
        }
        ix = next_line;
        first_extra = ls.spaces_remaining;
    }
    pop(end_ix);
    return ix;
}

std::size_t BlockPass::parse_html_to_blank_line(std::size_t start, std::size_t remaining,
                                                std::size_t indent) {
    tree.append(make(start, 0, NodeKind::HtmlBlock));
    tree.push();
    std::size_t ix = start, end_ix;
    std::size_t first_extra = std::max(remaining, indent);
    for (;;) {
        std::size_t line_start = ix;
        ix += scan_nextline(b.from(ix));
        append_html_line(first_extra, line_start, ix);
        first_extra = 0;
        LineStart ls(b.from(ix));
        std::size_t nc = scan_containers(tree, ls);
        if (nc < tree.spine.size() || ls.is_at_eol()) {
            end_ix = ix;
            break;
        }
        if (auto resume = d.cut_resume(ix)) {
            if (!continue_after_cut(*resume, ix, ls) || ls.is_at_eol()) {
                end_ix = ix;
                break;
            }
        }
        std::size_t next_line = ix + ls.ix;
        if (next_line >= n || scan_blank_line(b.from(next_line))) {
            end_ix = next_line;
            break;
        }
        ix = next_line;
        first_extra = ls.spaces_remaining;
    }
    pop(end_ix);
    return ix;
}

bool BlockPass::html_type_7(std::size_t ix) {
    auto r = scan_html_tag(b.from(ix), nullptr, nullptr);
    if (!r) return false;
    return scan_blank_line(b.from(ix + *r)).has_value();
}

std::size_t BlockPass::parse_table(std::size_t cols, std::size_t head_start,
                                   std::size_t body_start) {
    std::int32_t head_row;
    bool capped = false;
    filled_cells = 0;
    parse_table_row_inner(head_start, cols, &head_row, &capped);
    tree[head_row].item.kind = NodeKind::TableHead;
    std::size_t ix = body_start;
    while (!capped) {
        auto next = parse_table_row(ix, cols, &capped);
        if (!next) break;
        ix = *next;
    }
    // A capped table stays open: what follows goes inside it until its container ends.
    if (!capped) pop(ix);
    return ix;
}

std::size_t BlockPass::parse_table_row_inner(std::size_t ix, std::size_t cols, std::int32_t* row,
                                             bool* capped) {
    std::size_t cells = 0;
    std::size_t row_start = ix;
    std::int32_t final_cell = -1;
    *row = tree.append(make(ix, 0, NodeKind::TableRow));
    tree.push();
    for (;;) {
        ix += scan_ch(b.from(ix), '|');
        std::size_t start_ix = ix;
        ix += scan_ws_no_nl(b.from(ix));
        if (auto eol = scan_eol(b.from(ix))) {
            ix += *eol;
            break;
        }
        std::int32_t cell = tree.append(make(start_ix, ix, NodeKind::TableCell));
        tree.push();
        std::size_t next_ix = parse_line(ix, TableMode::Active).first;
        tree[cell].item.end = next_ix;
        tree.pop();
        ix = next_ix;
        ++cells;
        if (cells == cols) final_cell = cell;
    }
    for (std::size_t k = cells; k < cols; ++k) {
        if (filled_cells >= kMaxFilledCells) {
            *capped = true;
            break;
        }
        ++filled_cells;
        tree.append(make(ix, ix, NodeKind::TableCell));
    }
    if (final_cell >= 0) tree[final_cell].next = -1;
    pop(*capped ? row_start : ix);
    if (*capped) tree[*row].item.end = row_start;
    return ix;
}

std::optional<std::size_t> BlockPass::parse_table_row(std::size_t ix, std::size_t cols,
                                                      bool* capped) {
    if (ix >= n) return std::nullopt;
    LineStart ls(b.from(ix));
    bool current = scan_containers(tree, ls) == tree.spine.size();
    if (!current) return std::nullopt;
    // a cut line in the table is passed over as a row
    if (auto resume = d.cut_resume(ix)) return *resume;
    ls.scan_all_space();
    ix += ls.ix;
    if (paragraph_interrupt_no_table(ix, current, true)) return std::nullopt;
    // a row must yield at least one cell
    {
        std::size_t k = ix + scan_ch(b.from(ix), '|');
        k += scan_ws_no_nl(b.from(k));
        if (scan_eol(b.from(k))) return std::nullopt;
    }
    std::int32_t row;
    return parse_table_row_inner(ix, cols, &row, capped);
}

std::optional<std::pair<std::size_t, std::size_t>> BlockPass::scan_refdef_space(std::size_t start,
                                                                                std::size_t i) {
    std::size_t newlines = 0;
    for (;;) {
        i += scan_ws_no_nl(b.from(start + i));
        auto eol = scan_eol(b.from(start + i));
        if (eol) {
            if (*eol == 0) return std::nullopt;
            i += *eol;
            ++newlines;
            if (newlines > 1) return std::nullopt;
        } else {
            break;
        }
        LineStart ls(b.from(start + i));
        bool current = scan_containers(tree, ls) == tree.spine.size();
        LineStart probe = ls;
        if (!probe.scan_space(4)) {
            std::size_t at = start + i + probe.ix;
            if (paragraph_interrupt(at, current) || scan_setext_heading(b.from(at)))
                return std::nullopt;
        }
        i += ls.ix;
    }
    return std::make_pair(i, newlines);
}

// A link title in a reference definition; it may span lines, each carrying the container
// prefixes and none able to interrupt a paragraph.
std::optional<std::pair<std::size_t, std::string_view>> BlockPass::scan_refdef_title_lines(
    std::size_t start) {
    int open = b.at(start);
    u8 close;
    if (open == '\'' || open == '"')
        close = static_cast<u8>(open);
    else if (open == '(')
        close = ')';
    else
        return std::nullopt;
    std::string out;
    bool owned = false;
    std::size_t i = start + 1, mark = i;
    while (i < n) {
        u8 c = b.p[i];
        if (c == '\n' || c == '\r') {
            out.append(d.slice(mark, i));
            out.push_back('\n');
            owned = true;
            i += *scan_eol(b.from(i));
            LineStart ls(b.from(i));
            bool current = scan_containers(tree, ls) == tree.spine.size();
            LineStart probe = ls;
            if (!probe.scan_space(4)) {
                std::size_t at = i + probe.ix;
                if (paragraph_interrupt(at, current) || scan_setext_heading(b.from(at)))
                    return std::nullopt;
            }
            ls.scan_all_space();
            i += ls.ix;
            if (ls.is_at_eol()) return std::nullopt;  // a blank line, however indented, ends it
            mark = i;
            continue;
        }
        if (c == '\\' && i + 1 < n && is_ascii_punct(b.p[i + 1])) {
            i += 2;
            continue;
        }
        if (c == close) {
            std::string_view t;
            if (owned) {
                out.append(d.slice(mark, i));
                t = d.save(out);
            } else {
                t = d.slice(mark, i);
            }
            return std::make_pair(i + 1 - start, t);
        }
        if (open == '(' && c == '(') return std::nullopt;
        ++i;
    }
    return std::nullopt;
}

std::optional<std::pair<std::size_t, RefDef>> BlockPass::parse_refdef(std::size_t start,
                                                                      std::string_view* label_out) {
    if (b.at(start) != '[') return std::nullopt;
    auto lab = scan_label_rest(start + 1, true);
    if (!lab) return std::nullopt;
    std::size_t i = 1 + lab->first;
    if (b.at(start + i) != ':') return std::nullopt;
    ++i;
    std::size_t tail = start + i;
    auto sp = scan_refdef_space(tail, 0);
    if (!sp) return std::nullopt;
    std::size_t k = sp->first;
    auto dest = scan_link_dest(b.from(tail + k), 32);
    if (!dest || dest->first == 0) return std::nullopt;
    std::string un;
    RefDef def;
    def.dest = dest->second;
    if (unescape(def.dest, tree.is_in_table(), un)) def.dest = d.save(un);
    k += dest->first;
    std::size_t backup = k;
    auto sp2 = scan_refdef_space(tail, k);
    if (!sp2) {
        *label_out = lab->second;
        return std::make_pair(i + backup, def);
    }
    std::size_t newlines = sp2->second;
    if (sp2->first == k && newlines == 0) return std::nullopt;
    k = sp2->first;
    if (auto title = scan_refdef_title_lines(tail + k)) {
        std::size_t after = k + title->first;
        if (scan_blank_line(b.from(tail + after))) {
            RefDef withtitle = def;
            withtitle.title = title->second;
            if (unescape(withtitle.title, tree.is_in_table(), un)) withtitle.title = d.save(un);
            *label_out = lab->second;
            return std::make_pair(i + after, withtitle);
        }
    }
    if (newlines > 0) {
        *label_out = lab->second;
        return std::make_pair(i + backup, def);
    }
    return std::nullopt;
}

}  // namespace

void run_block_pass(Document& doc) {
    BlockPass pass(doc);
    pass.run();
}

}  // namespace ovra_commonmark::detail
