// Inline pass (code spans, autolinks, raw HTML, links and footnote references, then emphasis)
// and the walk that turns the tree into events.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "internal.hpp"

namespace ovra_commonmark::detail {

namespace {

// Carries what a tag scan spanning several lines needs: the tree that knows each line's container
// prefixes, the output that gets the tag without them, the bytes being scanned, `mark`, the first
// byte not yet copied out, and `used`, set once any prefix was dropped so the caller knows to copy
// the tail.
struct Buf {
    const Tree* tree;
    std::string* out;
    Bytes data;
    std::size_t mark = 0;
    bool used = false;
    // After a line ending at data[i..]: skips the container prefixes of the next line.
    std::size_t after_newline(std::size_t i) {
        // Counts the bytes of the next line's container prefixes; zero means the line starts with
        // the tag's own text and nothing has to be cut.
        std::size_t skipped = skip_container_prefixes(*tree, data.from(i));
        // Copies the bytes since `mark`, up to and including the line ending, then moves `mark`
        // past the prefix. For example, if a line ending ends at i = 3 and the prefix is two bytes
        // long, bytes [mark, 3) are appended and `mark` becomes 5.
        if (skipped > 0 && out) {
            out->append(reinterpret_cast<const char*>(data.p + mark), i - mark);
            mark = i + skipped;
            used = true;
        }
        return i + skipped;
    }
};

// Only a space or a line ending ends an unquoted value: a tab, vertical tab or form feed is part
// of it, which decides whether `<a b=1\tc=2>` is a tag.
bool is_attr_value_char(u8 c) {
    return !(c == ' ' || c == '\n' || c == '\r' || c == '"' || c == '\'' || c == '=' || c == '<' ||
             c == '>' || c == '`');
}

// whitespace, possibly with line breaks when a tree is given
std::optional<std::size_t> scan_ws_nl(Bytes d, std::size_t i, Buf* buf) {
    // Each round skips blanks on the line. With no line ending it returns where they stop. A zero
    // result from `scan_eol` fails the scan, and so does any line ending when no `Buf` is given.
    // Otherwise it crosses the ending and the next line's prefixes and tries again.
    for (;;) {
        i += scan_ws_no_nl(d.from(i));
        auto eol = scan_eol(d.from(i));
        if (!eol) return i;
        if (*eol == 0) return std::nullopt;
        if (!buf) return std::nullopt;
        i += *eol;
        i = buf->after_newline(i);
    }
}

}  // namespace

// `d` starts at '<', and the result is the tag's length up to and including '>'. With a tree, a
// tag may run over line endings whose next lines start with container prefixes, and `buffer` then
// gets the tag with those prefixes cut. Without a tree any line ending fails the tag. `d.at` gives
// a negative value past the end, which the checks below rely on.
std::optional<std::size_t> scan_html_tag(Bytes d, const Tree* tree, std::string* buffer) {
    Buf bufstate{tree, buffer, d};
    // A null `buf` is how the helpers below learn that line breaks are not allowed.
    Buf* buf = tree ? &bufstate : nullptr;
    // `close` is 1 for an end tag "</", which shifts the name one byte further in.
    std::size_t close = d.at(1) == '/' ? 1 : 0;
    std::size_t i = 1 + close;
    // A tag name starts with an ASCII letter and goes on with letters, digits and '-'.
    if (!(i < d.n && is_ascii_letter(d.p[i]))) return std::nullopt;
    ++i;
    while (i < d.n && (is_ascii_alnum(d.p[i]) || d.p[i] == '-')) ++i;
    if (!close) {
        // Each round reads one attribute. The old_i check requires whitespace before every
        // attribute, so `<a b=1c=2>` fails: the unquoted value reads "1c", and then '=' follows
        // with no space in between.
        for (;;) {
            std::size_t old_i = i;
            auto w = scan_ws_nl(d, i, buf);
            if (!w) return std::nullopt;
            i = *w;
            int c = d.at(i);
            // '/' or '>' ends the attribute list even with no whitespace before it, as in `<a/>`.
            if (c == '/' || c == '>') break;
            if (old_i == i) return std::nullopt;
            // attribute name
            if (!(i < d.n && (is_ascii_letter(d.p[i]) || d.p[i] == '_' || d.p[i] == ':'))) break;
            ++i;
            while (i < d.n && (is_ascii_alnum(d.p[i]) || d.p[i] == '_' || d.p[i] == '.' ||
                               d.p[i] == ':' || d.p[i] == '-'))
                ++i;
            // optional value
            std::size_t after_name = i;
            // A snapshot of the state, so the whitespace read while looking for '=' can be taken
            // back, together with anything it appended to `buffer`.
            Buf saved = bufstate;
            std::string::size_type saved_len = buffer ? buffer->size() : 0;
            auto w2 = scan_ws_nl(d, i, buf);
            // A failed whitespace scan here, a line break with no tree, just means the attribute
            // has no value.
            if (w2 && d.at(*w2) == '=') {
                i = *w2 + 1;
                auto w3 = scan_ws_nl(d, i, buf);
                // After '=', whitespace that cannot be crossed fails the whole tag.
                if (!w3) return std::nullopt;
                i = *w3;
                int q = d.at(i);
                if (q == '"' || q == '\'') {
                    ++i;
                    for (;;) {
                        // A quote that never closes fails the tag.
                        if (i >= d.n) return std::nullopt;
                        if (d.p[i] == q) {
                            ++i;
                            break;
                        }
                        // Inside a quoted value a line break is allowed only with a tree; the next
                        // line's prefixes are dropped.
                        if (is_nl(d.p[i])) {
                            if (!buf) return std::nullopt;
                            i += *scan_eol(d.from(i));
                            i = buf->after_newline(i);
                        } else {
                            ++i;
                        }
                    }
                } else {
                    // An unquoted value needs at least one byte; `q < 0` is the end of the input.
                    if (q < 0 || !is_attr_value_char(static_cast<u8>(q))) return std::nullopt;
                    while (i < d.n && is_attr_value_char(d.p[i])) ++i;
                }
            } else {
                // no value: leave the whitespace for the next attribute
                bufstate = saved;
                if (buffer) buffer->resize(saved_len);
                i = after_name;
            }
        }
        // Whitespace, line breaks included, may come before the closing "/>" or ">".
        auto w = scan_ws_nl(d, i, buf);
        if (!w) return std::nullopt;
        i = *w;
        if (d.at(i) == '/') ++i;
    } else {
        // An end tag allows only blanks on the same line before '>'.
        i += scan_ws_no_nl(d.from(i));
    }
    if (d.at(i) != '>') return std::nullopt;
    ++i;
    // If prefixes were cut, `buffer` so far ends at the last `mark`; the bytes from there through
    // '>' complete it. If nothing was cut, the buffer is left as it is.
    if (buf && bufstate.used)
        buffer->append(reinterpret_cast<const char*>(d.p + bufstate.mark), i - bufstate.mark);
    // The length is counted from '<', in the input bytes and not in `buffer`.
    return i;
}

namespace {

// An entry of the emphasis delimiter stack: `start` is the node index of the run's first delimiter
// still unused, and each delimiter is a node of its own at consecutive indices from there. `count`
// is how many are left, `run_length` is the run's length as first seen (for the modulo-3 test),
// `c` is the delimiter byte and `both` records whether the run could both open and close.
struct InlineEl {
    std::int32_t start;
    std::size_t count;
    std::size_t run_length;
    u8 c;
    bool both;
};

// Disabled marks a '[' opener left on the stack after a link was made: its ']' stays text. Image
// openers are never disabled.
enum class LinkStackTy { Link, Image, Disabled };
// `node` is the index of the opener's node, '[' or "![".
struct LinkStackEl {
    std::int32_t node;
    LinkStackTy ty;
};

// Where a search for the end of a comment, processing instruction, declaration or CDATA
// section failed: nothing ends one in [from, end). A later search that starts inside that
// range and stops no later (the rest of the same block, or of a block nested in it) fails too,
// which keeps many unclosed openers linear.
struct FailedScan {
    // The defaults make `covers` false for every position, so nothing is skipped before the first
    // failure.
    std::size_t from = SIZE_MAX;
    std::size_t end = 0;
    // `e` is the end of the block being searched. A search that stays inside the failed range
    // cannot find a terminator it did not find.
    bool covers(std::size_t i, std::size_t e) const { return i >= from && e <= end; }
    // for a scan that stops at the first of some byte: one from `i` in [from, stop] stops where
    // the failed one did, in the same text
    std::size_t stop = 0;
    // `stop` is where the failed scan found its first target byte (or the end): any start in
    // [from, stop] reaches the same byte first.
    bool covers_start(std::size_t i, std::size_t e) const {
        return i >= from && i <= stop && e == end;
    }
};
// One record per construct, because each looks for a different terminator.
struct HtmlScanGuard {
    FailedScan cdata, processing, declaration, comment;
};

// Kinds that end a run of inline items: the inline walks stop at the first of them.
constexpr bool is_block_kind(NodeKind kind) {
    switch (kind) {
        case NodeKind::Paragraph:
        case NodeKind::Heading:
        case NodeKind::FencedCodeBlock:
        case NodeKind::IndentCodeBlock:
        case NodeKind::HtmlBlock:
        case NodeKind::BlockQuote:
        case NodeKind::List:
        case NodeKind::ListItem:
        case NodeKind::Rule:
        case NodeKind::FootnoteDefinition:
        case NodeKind::Table:
        case NodeKind::TableHead:
        case NodeKind::TableRow:
        case NodeKind::DefinitionList:
        case NodeKind::DefinitionListTitle:
        case NodeKind::DefinitionListDefinition: return true;
        default: return false;
    }
}

// The walks below ask this of every node: one load instead of a chain of compares.
constexpr auto kIsBlock = [] {
    // Covers every value of a byte, so `is_block` can index with any kind cast to uint8_t.
    std::array<bool, 256> t{};
    for (unsigned i = 0; i < 256; ++i) t[i] = is_block_kind(static_cast<NodeKind>(i));
    return t;
}();
inline bool is_block(NodeKind kind) { return kIsBlock[static_cast<std::uint8_t>(kind)]; }

// The inline pass, kept for the whole document. Its vectors, tables and buffers keep their storage
// between paragraphs, and each run's state is reset at the start of `resolve_spans_and_links` and
// `emphasis`.
struct Inlines {
    Document& d;
    Tree& tree;
    Bytes b;
    std::vector<InlineEl> stack;
    // Lowest stack position still worth searching for each opener class, indexed by `bound_index`
    // in `emphasis` (0 to 12).
    std::size_t lower_bounds[14] = {};
    std::vector<LinkStackEl> link_stack;
    // Stack entries below this index have already been disabled, so `disable_all_links` looks only
    // at entries pushed since then, and each entry is visited once.
    std::size_t link_disabled_ix = 0;
    // code span delimiters seen while searching: run length -> node indices (in order)
    struct CodeDelims {
        // `nodes` holds the backtick runs of one length in walk order. `pos` is the first entry
        // not yet passed by an opener, and `in_use` records whether the length is already in
        // `code_delim_keys`.
        std::vector<std::int32_t> nodes;
        std::size_t pos = 0;
        bool in_use = false;
    };
    // Runs shorter than kShortRun (nearly all) index a table directly, whose lists keep their
    // storage from one paragraph to the next; longer runs go to a map.
    static constexpr std::size_t kShortRun = 16;
    std::array<CodeDelims, kShortRun> short_code_delims;
    std::unordered_map<std::size_t, CodeDelims> code_delims;
    // keys in use, so that a reset costs what was used and not the table's size
    std::vector<std::size_t> code_delim_keys;
    // Gives the list for a run length and records the length the first time, so
    // `reset_code_delims` finds it.
    CodeDelims& code_delims_for(std::size_t len) {
        if (len < kShortRun) {
            CodeDelims& e = short_code_delims[len];
            if (!e.in_use) {
                e.in_use = true;
                code_delim_keys.push_back(len);
            }
            return e;
        }
        auto [it, fresh] = code_delims.try_emplace(len);
        if (fresh) code_delim_keys.push_back(len);
        return it->second;
    }
    // Short lengths are cleared in place and keep their capacity; long ones are erased from the
    // map.
    void reset_code_delims() {
        for (std::size_t k : code_delim_keys) {
            if (k < kShortRun) {
                CodeDelims& e = short_code_delims[k];
                e.nodes.clear();
                e.pos = 0;
                e.in_use = false;
            } else {
                code_delims.erase(k);
            }
        }
        code_delim_keys.clear();
    }
    // `code_delims_populated` is set once the search has reached the end of the run.
    // `code_delims_seen_until` is the last node it has examined, or -1 if it has examined none.
    bool code_delims_populated = false;
    std::int32_t code_delims_seen_until = -1;
    HtmlScanGuard guard;
    // Every reference link repeats its definition's destination and title in the events: a long
    // definition used many times would make the output quadratic in the input. The bytes so
    // repeated are capped at the input's size, or at this floor for small inputs; past the cap,
    // references stay text (as in the reference implementation).
    static constexpr std::size_t kMinReferenceExpansion = 100000;
    // Bytes of destination and title that reference links may still repeat; `make_reference_link`
    // lowers it.
    std::size_t ref_budget;
    std::string label_scratch;  // reused by every label scan

    // A 2,000-byte input gets a budget of 100,000 bytes; a 5 MB input gets 5 MB.
    explicit Inlines(Document& doc) : d(doc), tree(doc.tree), b(doc.bytes) {
        ref_budget = std::max(doc.bytes.n, kMinReferenceExpansion);
    }

    bool saw_emphasis = false;

    // Spans and links go first: code spans absorb the delimiters inside them, and links move their
    // text into children. Emphasis runs only if a delimiter run was seen at this level.
    void handle_inline(std::int32_t first) {
        saw_emphasis = false;
        resolve_spans_and_links(first);
        if (saw_emphasis) emphasis(first);
    }

    // Gives the first node from `node` on whose end lies past `ix`, or -1. Nodes that end at or
    // before `ix` were swallowed by a span ending there.
    static std::int32_t scan_nodes_to_ix(const Tree& t, std::int32_t node, std::size_t ix) {
        while (node >= 0 && t[node].item.end <= ix) node = t[node].next;
        return node;
    }

    void make_code_span(std::int32_t open, std::int32_t close, bool preceding_backslash);
    std::optional<std::size_t> scan_inline_html(Bytes block, std::size_t ix, std::string& buffer);
    std::optional<std::size_t> scan_inline_link(Bytes block, std::size_t ix, std::int32_t node,
                                                std::string_view* dest, std::string_view* title);
    std::optional<std::size_t> scan_link_title(Bytes block, std::size_t start, std::int32_t node,
                                               std::string_view* title);
    struct Label {
        std::size_t end;  // absolute, after ']'
        std::string_view text;
        bool footnote;
    };
    std::optional<Label> scan_link_label(Bytes block, std::size_t start, bool allow_footnote);
    std::optional<std::pair<std::size_t, std::string_view>> scan_label_rest(Bytes block,
                                                                            std::size_t start,
                                                                            bool allow_newline);

    // Once a link is made, every '[' still open before it can no longer close a link, because
    // links do not nest. Image openers keep working.
    void disable_all_links() {
        for (std::size_t k = link_disabled_ix; k < link_stack.size(); ++k)
            if (link_stack[k].ty == LinkStackTy::Link) link_stack[k].ty = LinkStackTy::Disabled;
        link_disabled_ix = link_stack.size();
    }

    // The walk's place in a run of inline items: `cur` is the item at hand, `prev` the one before.
    struct InlineWalk {
        std::int32_t prev;
        std::int32_t cur;
    };
    // After a step, the walk goes on After `cur`, or Here: where the step has put it.
    enum class Next { After, Here };
    std::string html_buf;  // reused by every raw HTML scan

    // The first step over a paragraph's items: code spans, autolinks, raw HTML, links, images and
    // footnote references; the delimiter runs are left for `emphasis`.
    void resolve_spans_and_links(std::int32_t first);
    // '<': an autolink, raw HTML, or else text.
    Next resolve_angle_bracket(Bytes block, InlineWalk& w);
    // Moves the walk past a span that ends at `end`, to `node`, which starts no earlier.
    Next step_over(InlineWalk& w, std::int32_t node, std::size_t end);
    // A backtick run: a code span if a later run of the same length closes it, else text.
    void resolve_code_span(std::int32_t at);
    // The next run of `len` backticks after `at`, or -1; the runs passed are remembered by
    // length, so each item is looked at once per paragraph.
    std::int32_t find_code_closer(std::int32_t at, std::size_t len);
    // ']': closes the innermost open bracket as an inline link, a reference link or a footnote
    // reference, or stays text.
    Next resolve_link_close(Bytes block, InlineWalk& w);
    bool make_inline_link(Bytes block, LinkStackEl tos, InlineWalk& w);
    // The form of reference a ']' that no inline link follows may close: full (with the label
    // after it), collapsed ("[]") or shortcut; the node after the link.
    struct RefForm {
        std::int32_t node_after = -1;
        LinkType type = LinkType::Shortcut;
        std::optional<Label> label;
    };
    std::optional<RefForm> reference_form(Bytes block, std::int32_t next, bool could_be_ref);
    // The text between a link's brackets, if it reads as one label.
    std::optional<Label> bracket_label(std::int32_t open, std::int32_t close);
    // Makes the brackets a footnote reference when `label` names a definition.
    bool make_footnote_reference(LinkStackEl tos, std::string_view label, std::int32_t next,
                                 InlineWalk& w);
    // Makes the brackets a link or image when `label` names a definition (within the budget).
    void make_reference_link(LinkStackEl tos, const Label& label, const RefForm& form,
                             InlineWalk& w);
    void emphasis(std::int32_t first);
};

// Reads a label from just after its '[' (or "[^"). The result is the length from `start` through
// ']' and the label's text. With `allow_newline`, the label may continue on later lines past their
// container prefixes.
std::optional<std::pair<std::size_t, std::string_view>> Inlines::scan_label_rest(
    Bytes block, std::size_t start, bool allow_newline) {
    // the paragraph's lines are known here: a label goes on past the next line's container prefixes
    class NextLine final : public LabelLineBreak {
    public:
        // Reports the length of the container prefix at a given offset in the label's bytes.
        NextLine(const Tree& tree, Bytes label) : tree_(tree), label_(label) {}
        std::optional<std::size_t> next_line(std::size_t at) override {
            return skip_container_prefixes(tree_, label_.from(at));
        }

    private:
        const Tree& tree_;
        Bytes label_;
    } next_line(tree, block.from(start));
    // Tells the label scanner whether the label is inside a table; `label_scratch` receives text
    // the scanner had to rewrite.
    auto label = scan_link_label_rest(block.from(start), tree.is_in_table(),
                                      allow_newline ? &next_line : nullptr, label_scratch);
    if (!label) return std::nullopt;
    // Rewritten text lives in `label_scratch`, which the next scan overwrites, so it is saved in
    // the document first.
    return std::make_pair(label->end, label->owned ? d.save(label->text) : label->text);
}

// `start` is at '['. "[^x]" is tried as a footnote label when allowed, and such a label may not
// cross a line. "[^]" and a failed footnote scan fall back to an ordinary label whose text begins
// with '^'.
std::optional<Inlines::Label> Inlines::scan_link_label(Bytes block, std::size_t start,
                                                       bool allow_footnote) {
    // A label needs at least "[" and one more byte.
    Bytes t = block.from(start);
    if (t.n < 2 || t.p[0] != '[') return std::nullopt;
    if (allow_footnote && t.p[1] == '^' && t.at(2) != ']') {
        if (auto r = scan_label_rest(block, start + 2, false))
            return Label{start + 2 + r->first, r->second, true};
    }
    auto r = scan_label_rest(block, start + 1, true);
    if (!r) return std::nullopt;
    return Label{start + 1 + r->first, r->second, false};
}

// `ix` is just after '<'. Autolinks have been tried by the caller. The "<!" forms and "<?" are
// searched here, and everything else goes to `scan_html_tag`. Each search that fails is recorded
// in `guard`, so many unclosed openers in one block do not each rescan to the end.
std::optional<std::size_t> Inlines::scan_inline_html(Bytes block, std::size_t ix,
                                                     std::string& buffer) {
    // ix: just after '<'. Only a tag fills `buffer`; what an earlier failed scan left there must
    // not become the text of a comment or declaration found now.
    buffer.clear();
    int c = block.at(ix);
    if (c < 0) return std::nullopt;
    if (c == '!') {
        std::size_t i = ix + 1;
        int c2 = block.at(i);
        if (c2 < 0) return std::nullopt;
        ++i;
        if (c2 == '-') {
            if (block.at(i) != '-') return std::nullopt;
            ++i;  // after "<!--"
            // "<!-->" and "<!--->" are whole comments, so an empty comment ends at once.
            if (block.at(i) == '>') return i + 1;
            if (block.at(i) == '-' && block.at(i + 1) == '>') return i + 2;
            if (guard.comment.covers(i, block.n)) return std::nullopt;
            const std::size_t from = i;
            // Jumps from one '-' to the next, looking for "-->" right after it.
            while (i < block.n) {
                const void* p = std::memchr(block.p + i, '-', block.n - i);
                if (!p) break;
                i = static_cast<std::size_t>(static_cast<const u8*>(p) - block.p) + 1;
                if (block.at(i) == '-' && block.at(i + 1) == '>') return i + 2;
            }
            // No "-->" lies anywhere in [from, block end), so later comment openers inside that
            // range fail at once.
            guard.comment = {from, block.n};
            return std::nullopt;
        }
        if (c2 == '[' && block.from(i).starts_with("CDATA[")) {
            i += 6;
            // The section ends at the first run of ']' when '>' follows that run, and nowhere
            // else. Every opener before the run fails on it alike, so a failure is remembered
            // up to the run.
            if (guard.cdata.covers_start(i, block.n)) return std::nullopt;
            // `k` is the first ']' at or after `i` (or the end), and `run_end` is the end of that
            // run of ']'.
            const void* p = i < block.n ? std::memchr(block.p + i, ']', block.n - i) : nullptr;
            std::size_t k =
                p ? static_cast<std::size_t>(static_cast<const u8*>(p) - block.p) : block.n;
            std::size_t run_end = k;
            while (run_end < block.n && block.p[run_end] == ']') ++run_end;
            if (k < block.n && block.at(run_end) == '>') return run_end + 1;
            // `stop = k`: an opener at or before the same ']' run fails the same way.
            guard.cdata = {i, block.n, k};
            return std::nullopt;
        }
        // A declaration such as "<!DOCTYPE html>" ends at the first '>'.
        if (is_ascii_letter(c2)) {
            if (guard.declaration.covers(i, block.n)) return std::nullopt;
            const void* p = i < block.n ? std::memchr(block.p + i, '>', block.n - i) : nullptr;
            if (!p) {
                guard.declaration = {i, block.n};
                return std::nullopt;
            }
            return static_cast<std::size_t>(static_cast<const u8*>(p) - block.p) + 1;
        }
        // Any other "<!" form is not raw HTML.
        return std::nullopt;
    }
    // A processing instruction ends at the first "?>" after "<?".
    if (c == '?') {
        std::size_t i = ix + 1;
        if (guard.processing.covers(i, block.n)) return std::nullopt;
        const std::size_t from = i;
        while (i < block.n) {
            const void* p = std::memchr(block.p + i, '?', block.n - i);
            if (!p) break;
            i = static_cast<std::size_t>(static_cast<const u8*>(p) - block.p) + 1;
            if (block.at(i) == '>') return i + 1;
        }
        guard.processing = {from, block.n};
        return std::nullopt;
    }
    // The tag scanner expects to start at '<'; its result is relative to it, so it is made
    // absolute again here.
    auto r = scan_html_tag(block.from(ix - 1), &tree, &buffer);
    if (!r) return std::nullopt;
    return ix - 1 + *r;
}

// Reads a link title delimited by '"', '\'' or parentheses, starting at `start`. The text is a
// view of the input unless something had to be rewritten; only then is a copy built in `title` and
// saved in the document. `node` is the inline node at or before the title, used to find where each
// following line's text starts.
std::optional<std::size_t> Inlines::scan_link_title(Bytes block, std::size_t start,
                                                    std::int32_t node, std::string_view* out) {
    int open = block.at(start);
    if (open != '\'' && open != '"' && open != '(') return std::nullopt;
    // Parentheses close with ')'; a quote closes with the same quote.
    u8 close = open == '(' ? ')' : static_cast<u8>(open);
    std::string title;
    bool owned = false;
    bool in_table = tree.is_in_table();
    std::size_t mark = start + 1, i = start + 1;
    std::string ent;
    std::int32_t cursor = node;
    auto text = [&](std::size_t a, std::size_t e) { return d.slice(a, e); };
    while (i < block.n) {
        u8 c = block.p[i];
        // `mark` is the first byte not yet copied into `title`, so only the unchanged tail is
        // appended here.
        if (c == close) {
            if (owned) {
                title.append(text(mark, i));
                *out = d.save(title);
            } else {
                *out = text(mark, i);
            }
            return i + 1;
        }
        // An unescaped opener inside fails the title. Only '(' can reach this test, since a quote
        // matches `close` first.
        if (c == open) return std::nullopt;
        if (c == '\n' || c == '\r') {
            // The first node that ends past the line ending. If it starts later, the bytes between
            // are the next line's container prefix: they are dropped, and the line break is
            // written as one '\n' (a "\r\n" too).
            cursor = scan_nodes_to_ix(tree, cursor, i + 1);
            if (cursor >= 0 && tree[cursor].item.start > i) {
                title.append(text(mark, i));
                title.push_back('\n');
                owned = true;
                i = tree[cursor].item.start;
                mark = i;
                continue;
            }
        }
        // An entity or numeric reference is decoded into `ent`; a zero length means there is none
        // here, and the '&' stays.
        if (c == '&') {
            std::size_t len = scan_entity(block.from(i), ent);
            if (len) {
                title.append(text(mark, i));
                title += ent;
                owned = true;
                i += len;
                mark = i;
                continue;
            }
        }
        // In a table the three bytes '\\', '\\', '|' become '|': the walk goes on from the '|' as
        // plain text.
        if (in_table && c == '\\' && i + 2 < block.n && block.p[i + 1] == '\\' &&
            block.p[i + 2] == '|') {
            title.append(text(mark, i));
            owned = true;
            i += 2;
            mark = i;
            continue;
        }
        // A backslash before ASCII punctuation is dropped. Stepping over the punctuation keeps it,
        // so in `"a\"b"` the escaped quote does not close the title, which reads a"b.
        if (c == '\\' && i + 1 < block.n && is_ascii_punct(block.p[i + 1])) {
            title.append(text(mark, i));
            owned = true;
            i += 1;
            mark = i;
        }
        ++i;
    }
    return std::nullopt;
}

// `ix` is just after ']'. It reads "(", an optional destination, an optional title and ")", with
// at most one line break (and its container prefix) between the parts. The result is the position
// after ')', and `dest` and `title` are written only on success.
std::optional<std::size_t> Inlines::scan_inline_link(Bytes block, std::size_t ix, std::int32_t node,
                                                     std::string_view* dest,
                                                     std::string_view* title) {
    if (block.at(ix) != '(') return std::nullopt;
    ++ix;
    // Blanks, one optional line ending with the next line's container prefix, then blanks again.
    auto sep = [&](std::size_t& k) {
        k += scan_ws_no_nl(block.from(k));
        if (auto e = scan_eol(block.from(k)); e && *e > 0) {
            k += *e;
            k += skip_container_prefixes(tree, block.from(k));
        }
        k += scan_ws_no_nl(block.from(k));
    };
    sep(ix);
    auto dl = scan_link_dest(block.from(ix), 32);
    if (!dl) return std::nullopt;
    std::string_view dv = dl->second;
    std::string un;
    // An unescaped destination is a new string, so it is saved to keep the view valid.
    if (unescape(dv, tree.is_in_table(), un)) dv = d.save(un);
    ix += dl->first;
    sep(ix);
    std::string_view t;
    // With no title, `t` stays an empty view.
    if (auto tl = scan_link_title(block, ix, node, &t)) {
        ix = *tl;
        sep(ix);
    }
    if (block.at(ix) != ')') return std::nullopt;
    *dest = dv;
    *title = t;
    return ix + 1;
}

// Turns the backtick run `open` and its closer `close` into one Code node. The content is the
// bytes between them: line breaks become spaces and the text of later lines starts at each break's
// `next_line_text`, past its container prefix. The nodes between are dropped from the run.
void Inlines::make_code_span(std::int32_t open, std::int32_t close, bool preceding_backslash) {
    std::size_t span_start = tree[open].item.end;
    std::size_t span_end = tree[close].item.start;
    bool in_table = tree.is_in_table();
    // Gather the content: line endings become spaces, container prefixes of later lines go.
    std::string buf;
    bool owned = false;
    std::int32_t ix = tree[open].next;
    std::size_t seg_start = span_start;
    // Only break nodes matter here; other nodes inside the span are covered by the byte ranges
    // between breaks.
    while (ix >= 0 && ix != close) {
        const Item& it = tree[ix].item;
        if (it.kind == NodeKind::SoftBreak || it.kind == NodeKind::HardBreak) {
            buf.append(d.slice(seg_start, it.start));
            for (std::size_t k = it.start; k < it.end; ++k) {
                u8 c = b.p[k];
                // A break's line-ending bytes become spaces and its other bytes stay, so a break
                // covering "\n" adds one space.
                buf.push_back(is_nl(c) ? ' ' : static_cast<char>(c));
            }
            owned = true;
            seg_start = it.next_line_text;
            // `next_line_text` never moves the segment back inside the break.
            if (seg_start < it.end) seg_start = it.end;
        }
        ix = tree[ix].next;
    }
    std::string_view content;
    if (owned) {
        if (seg_start < span_end) buf.append(d.slice(seg_start, span_end));
        content = buf;
    } else {
        content = d.slice(span_start, span_end);
    }
    // In a table, "\|" in a code span becomes "|".
    if (in_table && content.find("\\|") != std::string_view::npos) {
        std::string t2;
        for (std::size_t k = 0; k < content.size(); ++k) {
            if (content[k] == '\\' && k + 1 < content.size() && content[k + 1] == '|') continue;
            t2.push_back(content[k]);
        }
        buf = std::move(t2);
        content = buf;
        owned = true;
    }
    // One space is trimmed from each end only if both ends are spaces and not every byte is one:
    // "`` ` ``" gives "`", while "`  `" keeps both spaces.
    bool all_space = std::all_of(content.begin(), content.end(), [](char c) { return c == ' '; });
    if (!all_space && content.size() >= 2 && content.front() == ' ' && content.back() == ' ') {
        content = content.substr(1, content.size() - 2);
    }
    if (owned) content = d.save(content);
    // The opener's first backtick was escaped, so that byte stays as one-byte text. The close node
    // becomes the code node and starts right after it, keeping its own end and successor.
    if (preceding_backslash) {
        tree[open].item.kind = NodeKind::Text;
        tree[open].item.end = tree[open].item.start + 1;
        tree[open].next = close;
        tree[close].item.kind = NodeKind::Code;
        tree[close].item.text = content;
        tree[close].item.start = tree[open].item.start + 1;
    } else {
        tree[open].item.kind = NodeKind::Code;
        tree[open].item.text = content;
        tree[open].item.end = tree[close].item.end;
        tree[open].next = tree[close].next;
    }
}

// First pass over a run starting at `first`. Scans stop at the end of the enclosing block (the top
// of the tree's spine) or at the input's end, so a span cannot reach into the next block.
void Inlines::resolve_spans_and_links(std::int32_t first) {
    std::int32_t parent = tree.peek_up();
    std::size_t block_end = parent >= 0 ? tree[parent].item.end : b.n;
    Bytes block = b.upto(block_end);
    // The backtick cache and the bracket stack describe one run only.
    reset_code_delims();
    code_delims_populated = false;
    code_delims_seen_until = -1;
    link_stack.clear();
    link_disabled_ix = 0;

    InlineWalk w{-1, first};
    // Handlers may rewrite kinds and links as they go, so each node is read fresh.
    while (w.cur >= 0 && !is_block(tree[w.cur].item.kind)) {
        Next next = Next::After;
        Item& it = tree[w.cur].item;
        switch (it.kind) {
            case NodeKind::MaybeHtml: next = resolve_angle_bracket(block, w); break;
            case NodeKind::MaybeCode: resolve_code_span(w.cur); break;
            case NodeKind::MaybeLinkOpen:
                // A bracket is text unless a later ']' turns it into a link or image; pushing it
                // keeps it reachable for that.
                it.kind = NodeKind::Text;
                link_stack.push_back({w.cur, LinkStackTy::Link});
                break;
            case NodeKind::MaybeImage:
                it.kind = NodeKind::Text;
                link_stack.push_back({w.cur, LinkStackTy::Image});
                break;
            case NodeKind::MaybeLinkClose: next = resolve_link_close(block, w); break;
            case NodeKind::MaybeEmphasis: saw_emphasis = true; break;
            default: break;
        }
        // With Here, the handler has already set `cur` and `prev`.
        if (next == Next::After) {
            w.prev = w.cur;
            w.cur = tree[w.cur].next;
        }
    }
    // Openers left unmatched stay text.
    link_stack.clear();
    link_disabled_ix = 0;
}

// The '<' node ends right after '<'. An autolink is tried before raw HTML. On success, the nodes
// the construct covers are skipped and the node after it has its start raised past it.
Inlines::Next Inlines::resolve_angle_bracket(Bytes block, InlineWalk& w) {
    const std::int32_t at = w.cur;
    std::int32_t next = tree[at].next;
    // A '<' that is the last node of the run stays text.
    if (next >= 0) {
        const std::size_t after_lt = tree[at].item.end;
        if (auto al = scan_autolink(block, after_lt)) {
            std::int32_t node = scan_nodes_to_ix(tree, next, al->end);
            // The autolink's visible text, from after '<' to before '>', becomes a new child node.
            // `tree[at]` is indexed again after the push, because the push may move the node
            // storage.
            Item t;
            t.start = tree[at].item.start + 1;
            t.end = al->end - 1;
            t.kind = NodeKind::Text;
            auto text_ix = static_cast<std::int32_t>(tree.nodes.size());
            tree.nodes.push_back(Node{t, -1, -1});
            Item& link = tree[at].item;
            link.kind = NodeKind::Link;
            link.link_index = d.links.size();
            d.links.push_back(LinkData{al->type, al->dest, {}, {}});
            link.end = al->end;
            tree[at].next = node;
            tree[at].child = text_ix;
            return step_over(w, node, al->end);
        }
        if (auto end = scan_inline_html(block, after_lt, html_buf)) {
            std::int32_t node = scan_nodes_to_ix(tree, next, *end);
            Item& html = tree[at].item;
            // The buffer is non-empty only when container prefixes were cut from a tag spanning
            // lines; that text is saved, and otherwise the event slices the input.
            if (!html_buf.empty()) {
                html.kind = NodeKind::OwnedInlineHtml;
                html.text = d.save(html_buf);
            } else {
                html.kind = NodeKind::InlineHtml;
            }
            html.end = *end;
            tree[at].next = node;
            return step_over(w, node, *end);
        }
    }
    tree[at].item.kind = NodeKind::Text;
    return Next::After;
}

// A node that straddles the span's end has its start raised to the end, so its bytes are not shown
// twice.
Inlines::Next Inlines::step_over(InlineWalk& w, std::int32_t node, std::size_t end) {
    w.prev = w.cur;
    w.cur = node;
    if (node >= 0) tree[node].item.start = std::max(tree[node].item.start, end);
    return Next::Here;
}

void Inlines::resolve_code_span(std::int32_t at) {
    // With a backslash before it, the run counts one backtick fewer: "\`x`" leaves a length of 0
    // and stays text.
    std::size_t search = tree[at].item.run_length;
    const bool backslash = tree[at].item.after_backslash;
    if (backslash && --search == 0) {
        tree[at].item.kind = NodeKind::Text;
        return;
    }
    std::int32_t found = find_code_closer(at, search);
    if (found >= 0)
        make_code_span(at, found, backslash);
    else
        tree[at].item.kind = NodeKind::Text;
}

// Backtick runs found on the way are filed by length, and `pos` advances past those at or before
// `at`, which relies on node indices rising along the run. For runs of lengths 1, 2, 1 at nodes 3,
// 7, 9, the opener at 3 files 7 and finds 9. The opener at 7 then passes nothing, resumes after 9,
// and fails without seeing 3 or 7 again.
std::int32_t Inlines::find_code_closer(std::int32_t at, std::size_t len) {
    CodeDelims& entry = code_delims_for(len);
    auto& vec = entry.nodes;
    std::size_t& pos = entry.pos;
    while (pos < vec.size() && vec[pos] <= at) ++pos;
    if (pos < vec.size()) return vec[pos];
    // The whole run has been seen, so no further closer exists.
    if (code_delims_populated) return -1;
    std::int32_t found = -1;
    // Scanning resumes after the last node examined, or just after `at` if nothing has been
    // examined past it.
    std::int32_t scan =
        code_delims_seen_until >= at ? tree[code_delims_seen_until].next : tree[at].next;
    if (code_delims_seen_until >= at && scan < 0) code_delims_populated = true;
    while (scan >= 0 && !is_block(tree[scan].item.kind)) {
        code_delims_seen_until = scan;
        if (tree[scan].item.kind == NodeKind::MaybeCode) {
            std::size_t cnt = tree[scan].item.run_length;
            // Every run is filed, not only those of the wanted length, so later searches for other
            // lengths find it.
            code_delims_for(cnt).nodes.push_back(scan);
            // The scan stops at the first match; the next search resumes from here.
            if (cnt == len) {
                found = scan;
                break;
            }
        }
        scan = tree[scan].next;
    }
    if (scan < 0 || is_block(tree[scan].item.kind)) code_delims_populated = true;
    return found;
}

// The ']' becomes text first, and the innermost opener is popped either way. An inline link
// "(...)" is tried first, then a full, collapsed or shortcut reference, and a footnote label
// becomes a footnote reference.
Inlines::Next Inlines::resolve_link_close(Bytes block, InlineWalk& w) {
    Item& it = tree[w.cur].item;
    const bool could_be_ref = it.could_be_reference;
    it.kind = NodeKind::Text;
    if (link_stack.empty()) return Next::After;
    LinkStackEl tos = link_stack.back();
    link_stack.pop_back();
    // The pop may leave the index past the stack's end; it is clamped so the next
    // `disable_all_links` starts inside it.
    if (link_disabled_ix > link_stack.size()) link_disabled_ix = link_stack.size();
    if (tos.ty == LinkStackTy::Disabled) return Next::After;
    if (make_inline_link(block, tos, w)) return Next::After;

    const std::int32_t next = tree[w.cur].next;
    auto form = reference_form(block, next, could_be_ref);
    if (!form) return Next::After;
    std::optional<Label> label = form->label;
    // with no definitions at all no label can resolve, so none is read
    if (!label && (!d.refdefs.empty() || !d.footdefs.empty()))
        label = bracket_label(tos.node, w.cur);
    if (!label) return Next::After;
    // Returns Here because the footnote code has already placed the walk after the reference.
    if (label->footnote)
        return make_footnote_reference(tos, label->text, next, w) ? Next::Here : Next::After;
    make_reference_link(tos, *label, *form, w);
    return Next::After;
}

// On success, the opener node becomes the Link or Image and spans through ')'. The nodes after the
// opener become its children, cut off before ']' by clearing `w.prev`'s next. For "[](x)",
// `w.prev` is the opener itself, so that same cut leaves it with no child. The walk then resumes
// at the node after ')'.
bool Inlines::make_inline_link(Bytes block, LinkStackEl tos, InlineWalk& w) {
    std::int32_t next = tree[w.cur].next;
    std::string_view dest, title;
    auto next_ix = scan_inline_link(block, tree[w.cur].item.end, next, &dest, &title);
    if (!next_ix) return false;
    std::int32_t next_node = scan_nodes_to_ix(tree, next, *next_ix);
    if (w.prev >= 0) tree[w.prev].next = -1;
    w.cur = tos.node;
    Item& li = tree[tos.node].item;
    li.kind = tos.ty == LinkStackTy::Image ? NodeKind::Image : NodeKind::Link;
    li.link_index = d.links.size();
    d.links.push_back(LinkData{LinkType::Inline, dest, title, {}});
    tree[tos.node].child = tree[tos.node].next;
    tree[tos.node].next = next_node;
    li.end = *next_ix;
    if (next_node >= 0) tree[next_node].item.start = std::max(tree[next_node].item.start, *next_ix);
    // After a link, every earlier '[' opener is disabled; after an image it is not.
    if (tos.ty == LinkStackTy::Link) disable_all_links();
    return true;
}

// `next` is the node after ']'. "[]" there makes a collapsed reference. A following "[label]"
// makes a full reference, and its ']' node is reset to not count as a possible reference, so it
// cannot later close a collapsed or shortcut reference of its own. Without either, only a ']'
// flagged `could_be_ref` is tried as a shortcut.
std::optional<Inlines::RefForm> Inlines::reference_form(Bytes block, std::int32_t next,
                                                        bool could_be_ref) {
    RefForm form;
    bool collapsed = false;
    if (next >= 0) {
        std::size_t s = tree[next].item.start;
        if (block.from(s).starts_with("[]")) {
            std::int32_t closing = tree[next].next;
            collapsed = true;
            // "[]" is two nodes, '[' and ']'; the link continues after the second.
            form.node_after = closing >= 0 ? tree[closing].next : -1;
        } else if (auto l = scan_link_label(block, s, true); l && !l->footnote) {
            form.label = l;
        }
    }
    if (form.label) {
        std::int32_t close_node = scan_nodes_to_ix(tree, next, form.label->end - 1);
        // A label whose ']' has no node gives no form.
        if (close_node < 0) return std::nullopt;
        tree[close_node].item.kind = NodeKind::MaybeLinkClose;
        tree[close_node].item.could_be_reference = false;
        form.node_after = tree[close_node].next;
        form.type = LinkType::Reference;
        return form;
    }
    if (!could_be_ref) return std::nullopt;
    if (collapsed) {
        form.type = LinkType::Collapsed;
        return form;
    }
    // A shortcut reference ends at the ']' itself.
    form.node_after = next;
    form.type = LinkType::Shortcut;
    return form;
}

// Reads the text between the brackets as a label. The '[' is the last byte of the opener node,
// which also covers "![". The label must end exactly at this ']', so text such as "a]b" between
// the brackets does not count.
std::optional<Inlines::Label> Inlines::bracket_label(std::int32_t open, std::int32_t close) {
    std::size_t label_start = tree[open].item.end - 1;
    std::size_t label_end = tree[close].item.end;
    auto l = scan_link_label(b.upto(label_end), label_start, true);
    if (l && l->end == label_end) return l;
    return std::nullopt;
}

// The label is case-folded to find a definition; without one the brackets stay text. The opener
// (or, for an image opener, the ']' node) becomes the reference, ending at ']' and followed by
// `next`. The whole bracket stack is cleared, so no earlier opener can close across it.
bool Inlines::make_footnote_reference(LinkStackEl tos, std::string_view label, std::int32_t next,
                                      InlineWalk& w) {
    if (d.footdefs.empty() || !d.footdefs.count(Document::fold_key(label))) return false;
    const std::int32_t close = w.cur;
    std::int32_t fn_ix;
    if (tos.ty == LinkStackTy::Image) {
        // "![^x]": the '!' stays text before the reference
        tree[tos.node].next = close;
        tree[tos.node].child = -1;
        tree[tos.node].item.kind = NodeKind::SynthesizeText;
        tree[tos.node].item.text = "!";
        // The ']' node takes over from '[' to ']', since "!" now covers only the first byte.
        tree[close].item.start = tree[tos.node].item.start + 1;
        tree[tos.node].item.end = tree[tos.node].item.start + 1;
        fn_ix = close;
    } else {
        fn_ix = tos.node;
    }
    tree[fn_ix].next = next;
    tree[fn_ix].child = -1;
    tree[fn_ix].item.kind = NodeKind::FootnoteReference;
    tree[fn_ix].item.text = label;
    tree[fn_ix].item.end = tree[close].item.end;
    w.prev = fn_ix;
    w.cur = next;
    link_stack.clear();
    link_disabled_ix = 0;
    return true;
}

// Links the brackets to the definition found by case-folded label, if the budget allows. A use is
// charged its definition's destination and title length. For a budget of 100,000 and a 40-byte
// destination with a 10-byte title, 2,000 uses fit and the 2,001st stays text. A use that
// overdraws the budget still goes through and leaves it at zero.
void Inlines::make_reference_link(LinkStackEl tos, const Label& label, const RefForm& form,
                                  InlineWalk& w) {
    auto def = d.refdefs.empty() ? d.refdefs.end() : d.refdefs.find(Document::fold_key(label.text));
    if (def == d.refdefs.end()) return;
    std::size_t cost = def->second.dest.size() + def->second.title.size();
    if (ref_budget == 0) return;
    ref_budget = ref_budget > cost ? ref_budget - cost : 0;
    Item& li = tree[tos.node].item;
    li.kind = tos.ty == LinkStackTy::Image ? NodeKind::Image : NodeKind::Link;
    li.link_index = d.links.size();
    d.links.push_back(LinkData{form.type, def->second.dest, def->second.title, label.text});
    // If the first node after the opener is the ']' itself, the brackets are empty and the link
    // gets no children. Otherwise the children run up to the node before ']'.
    std::int32_t label_node = tree[tos.node].next;
    tree[tos.node].next = form.node_after;
    if (label_node != w.cur) {
        tree[tos.node].child = label_node;
        if (w.prev >= 0) tree[w.prev].next = -1;
    }
    li.end = label.end;
    // With Next::After, the walk resumes at `form.node_after`, past any "[]" or "[label]".
    w.cur = tos.node;
    if (tos.ty == LinkStackTy::Link) disable_all_links();
}

// Second pass over the run: matches delimiter runs by a stack with per-class lower bounds. Each
// matched pair rebuilds its delimiter nodes into Emphasis, Strong or Strikethrough nodes whose
// children are the nodes between opener and closer. Runs left without a match become text.
void Inlines::emphasis(std::int32_t first) {
    stack.clear();
    for (auto& lb : lower_bounds) lb = 0;
    // the largest of lower_bounds: when the stack shrinks no lower, none of them needs clamping
    std::size_t lower_bounds_max = 0;
    // The six classes per delimiter byte are split by `both` and by length mod 3: a '_' run of
    // length 4 that can both open and close gets 6 + 3 + 1 = 10.
    auto bound_index = [](u8 c, std::size_t run_length, bool both) -> std::size_t {
        // One bound for both tilde run lengths: a closer that finds no opener of its own length
        // hides every opener below it from a later closer of the other length too.
        if (c == '~') return 12;
        return (c == '*' ? 0 : 6) + (both ? 3 : 0) + run_length % 3;
    };
    // Searches the stack from the top down to the class's lower bound. Tildes need equal lengths.
    // If either run can both open and close, the lengths must not sum to a multiple of 3 unless
    // the closer's length is one: for "*a**b*", the "**" (both) with "*" sums to 3 and does not
    // match.
    auto find_match = [&](u8 c, std::size_t run_length, bool both) -> std::optional<InlineEl> {
        std::size_t bi = bound_index(c, run_length, both);
        std::size_t lo = std::min(stack.size(), lower_bounds[bi]);
        for (std::size_t k = stack.size(); k > lo; --k) {
            const InlineEl& el = stack[k - 1];
            if (c == '~' && run_length != el.run_length) continue;
            if (el.c == c && ((!both && !el.both) || (run_length + el.run_length) % 3 != 0 ||
                              run_length % 3 == 0)) {
                InlineEl m = el;
                // The openers above the match become text and leave the stack; the match itself is
                // removed, and any unused part is pushed back by the caller.
                for (std::size_t j = k; j < stack.size(); ++j)
                    for (std::size_t q = 0; q < stack[j].count; ++q)
                        tree[stack[j].start + static_cast<std::int32_t>(q)].item.kind =
                            NodeKind::Text;
                stack.resize(k - 1);
                if (lower_bounds_max > stack.size()) {
                    for (auto& lb : lower_bounds) lb = std::min(lb, stack.size());
                    lower_bounds_max = stack.size();
                }
                return m;
            }
        }
        // No match: later searches of this class skip everything now on the stack.
        lower_bounds[bi] = stack.size();
        lower_bounds_max = std::max(lower_bounds_max, stack.size());
        return std::nullopt;
    };
    std::int32_t prev = -1;
    std::int32_t cur = first;
    while (cur >= 0 && !is_block(tree[cur].item.kind)) {
        std::int32_t cur_ix = cur;
        Item& it = tree[cur_ix].item;
        if (it.kind != NodeKind::MaybeEmphasis) {
            // A backslash line break that ends a run holding emphasis delimiters (a link text
            // ending at a line break) is only its backslash.
            if (it.kind == NodeKind::HardBreak && it.backslash_break && tree[cur_ix].next < 0) {
                it.kind = NodeKind::SynthesizeText;
                it.text = "\\";
            }
            prev = cur;
            cur = tree[cur_ix].next;
            continue;
        }
        std::size_t count = it.run_length;
        bool can_open = it.can_open, can_close = it.can_close;
        std::size_t run_length = count;
        // The delimiter byte is the first byte of the run.
        u8 c = b.p[it.start];
        bool both = can_open && can_close;
        if (can_close) {
            // One closer run may match several openers in turn, until its delimiters run out.
            while (auto el = find_match(c, run_length, both)) {
                // Cuts the content run just before the closer, since that content becomes the new
                // node's children.
                if (prev >= 0) tree[prev].next = -1;
                std::size_t match_count = std::min(count, el->count);
                std::int32_t end = cur_ix - 1;
                std::int32_t start = el->start + static_cast<std::int32_t>(el->count);
                std::int32_t floor = el->start + static_cast<std::int32_t>(el->count - match_count);
                // Builds from the inside out, taking two delimiters per level (Strong) while at
                // least two remain on the opener side, then one. With opener nodes 10, 11, 12 and
                // closer nodes 20, 21, 22: node 11 becomes Strong around 13..19, ending where 21
                // ends, and node 10 becomes Emphasis around 11, ending where 22 ends.
                while (start > floor) {
                    std::int32_t inc = start > floor + 1 ? 2 : 1;
                    NodeKind ty = c == '~' ? NodeKind::Strikethrough
                                           : (inc == 2 ? NodeKind::Strong : NodeKind::Emphasis);
                    std::int32_t root = start - inc;
                    end = end + inc;
                    tree[root].item.kind = ty;
                    tree[root].item.end = tree[end].item.end;
                    tree[root].child = start;
                    tree[root].next = -1;
                    start = root;
                }
                // The outermost new node stands where the opener's used delimiters were, so it is
                // what links on to the rest of the run.
                prev = floor;
                // Delimiters of the opener left unused stay on the stack as a shorter opener at
                // their original indices.
                if (el->count > match_count)
                    stack.push_back(InlineEl{el->start, el->count - match_count, el->run_length,
                                             el->c, el->both});
                count -= match_count;
                if (count > 0) {
                    // The closer's remaining delimiters go on matching, starting after those just
                    // used.
                    cur_ix += static_cast<std::int32_t>(match_count);
                    tree[floor].next = cur_ix;
                } else {
                    cur = tree[cur_ix + static_cast<std::int32_t>(match_count) - 1].next;
                    tree[floor].next = cur;
                    break;
                }
            }
        }
        // What remains of the run is pushed as an opener if it can open, and otherwise becomes
        // text.
        if (count > 0) {
            if (can_open) {
                stack.push_back(InlineEl{cur_ix, count, run_length, c, both});
            } else {
                for (std::size_t q = 0; q < count; ++q)
                    tree[cur_ix + static_cast<std::int32_t>(q)].item.kind = NodeKind::Text;
            }
            std::int32_t prev_ix = cur_ix + static_cast<std::int32_t>(count) - 1;
            prev = prev_ix;
            cur = tree[prev_ix].next;
        }
    }
    // Openers still unmatched at the end of the run become text.
    for (auto& el : stack)
        for (std::size_t q = 0; q < el.count; ++q)
            tree[el.start + static_cast<std::int32_t>(q)].item.kind = NodeKind::Text;
    stack.clear();
}

}  // namespace

namespace {

// The six Maybe* bodies are declared next to one another, MaybeEmphasis first, MaybeImage last.
static_assert(static_cast<int>(NodeKind::MaybeImage) - static_cast<int>(NodeKind::MaybeEmphasis) ==
                  5 &&
              NodeKind::MaybeCode > NodeKind::MaybeEmphasis &&
              NodeKind::MaybeHtml > NodeKind::MaybeEmphasis &&
              NodeKind::MaybeLinkOpen > NodeKind::MaybeEmphasis &&
              NodeKind::MaybeLinkClose > NodeKind::MaybeEmphasis &&
              NodeKind::MaybeImage > NodeKind::MaybeLinkClose);
// Depends on the six Maybe* kinds being consecutive, as checked above.
bool is_maybe_inline(NodeKind kind) {
    return kind >= NodeKind::MaybeEmphasis && kind <= NodeKind::MaybeImage;
}

// The event tag of each container kind, or -1 for kinds that emit a single event.
constexpr int tag_index(NodeKind kind) {
    switch (kind) {
        case NodeKind::Paragraph: return static_cast<int>(Tag::Paragraph);
        case NodeKind::Emphasis: return static_cast<int>(Tag::Emphasis);
        case NodeKind::Strong: return static_cast<int>(Tag::Strong);
        case NodeKind::Strikethrough: return static_cast<int>(Tag::Strikethrough);
        case NodeKind::Link: return static_cast<int>(Tag::Link);
        case NodeKind::Image: return static_cast<int>(Tag::Image);
        case NodeKind::Heading: return static_cast<int>(Tag::Heading);
        case NodeKind::FencedCodeBlock:
        case NodeKind::IndentCodeBlock: return static_cast<int>(Tag::CodeBlock);
        case NodeKind::HtmlBlock: return static_cast<int>(Tag::HtmlBlock);
        case NodeKind::BlockQuote: return static_cast<int>(Tag::BlockQuote);
        case NodeKind::List: return static_cast<int>(Tag::List);
        case NodeKind::ListItem: return static_cast<int>(Tag::Item);
        case NodeKind::FootnoteDefinition: return static_cast<int>(Tag::FootnoteDefinition);
        case NodeKind::Table: return static_cast<int>(Tag::Table);
        case NodeKind::TableHead: return static_cast<int>(Tag::TableHead);
        case NodeKind::TableRow: return static_cast<int>(Tag::TableRow);
        case NodeKind::TableCell: return static_cast<int>(Tag::TableCell);
        case NodeKind::DefinitionList: return static_cast<int>(Tag::DefinitionList);
        case NodeKind::DefinitionListTitle: return static_cast<int>(Tag::DefinitionListTitle);
        case NodeKind::DefinitionListDefinition:
            return static_cast<int>(Tag::DefinitionListDefinition);
        default: return -1;
    }
}

// Container tag of each node kind, -1 for bodies that make no Start/End pair.
constexpr auto kTagOf = [] {
    // Every tag value fits in int8_t next to the -1 marker.
    std::array<std::int8_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i)
        t[i] = static_cast<std::int8_t>(tag_index(static_cast<NodeKind>(i)));
    return t;
}();

// Writes `tag` only when the kind has one and leaves it unchanged otherwise.
bool tag_of(NodeKind kind, Tag* tag) {
    const int t = kTagOf[static_cast<std::uint8_t>(kind)];
    if (t < 0) return false;
    *tag = static_cast<Tag>(t);
    return true;
}

// Fills the Start event fields that depend on the kind. A list counts as ordered when its marker
// is '.' or ')', and bullet lists keep the blank defaults. A link or image copies its destination,
// title and label from `d.links`.
void fill_start(const Document& d, const Item& it, Event& e) {
    switch (it.kind) {
        case NodeKind::Heading: e.level = static_cast<std::uint8_t>(it.level); break;
        case NodeKind::FencedCodeBlock:
            e.code_block_kind = CodeBlockKind::Fenced;
            e.text = it.text;
            break;
        case NodeKind::IndentCodeBlock: e.code_block_kind = CodeBlockKind::Indented; break;
        case NodeKind::List:
            if (it.marker == '.' || it.marker == ')') {
                e.ordered = true;
                e.has_start_number = true;
                e.start_number = it.start_number;
            }
            break;
        case NodeKind::FootnoteDefinition: e.text = it.text; break;
        case NodeKind::Table: e.alignments = d.alignments[it.alignment_index]; break;
        case NodeKind::Link:
        case NodeKind::Image: {
            const LinkData& l = d.links[it.link_index];
            e.link_type = l.type;
            e.text = l.dest;
            e.title = l.title;
            e.id = l.id;
            break;
        }
        default: break;
    }
}

}  // namespace

// Events start as copies of this one: the compiler fills a fresh event from it with a few vector
// moves, where value-initialising one in place became a `rep stos`, slow to start for 96 bytes.
constinit const Event kBlankEvent{};

// Walks the tree depth-first from the root's children, appending one Start for each container
// kind, then its contents, then an End, and one event for each other node. `tree.cur` is the node
// at hand, and the spine holds the containers still open. The inline passes run lazily: whenever
// the walk meets a Maybe* node, the run from there is resolved before any of it is emitted.
void emit_events(Document& d, PodVector<Event>& out) {
    Tree& tree = d.tree;
    Inlines inl(d);
    tree.spine.clear();
    tree.tables_open = 0;
    tree.quotes.clear();
    tree.cur = tree[0].child;
    // Containers emit two events and other nodes one, so half the node count again, plus 16, is
    // reserved up front.
    out.reserve(tree.nodes.size() + tree.nodes.size() / 2 + 16);
    for (;;) {
        // The run at this level is done: the innermost open container gets its End, and the walk
        // goes on with that container's next sibling.
        if (tree.cur < 0) {
            if (tree.spine.empty()) break;
            std::int32_t ix = tree.pop();
            const Item& it = tree[ix].item;
            Event& e = out.emplace_back(kBlankEvent);
            e.kind = EventKind::End;
            tag_of(it.kind, &e.tag);
            if (it.kind == NodeKind::Heading) e.level = static_cast<std::uint8_t>(it.level);
            if (it.kind == NodeKind::List) e.ordered = it.marker == '.' || it.marker == ')';
            e.start = it.start;
            e.end = it.end;
            tree.cur = tree[ix].next;
            continue;
        }
        std::int32_t cur = tree.cur;
        // Must come before reading the item: the pass rewrites kinds, and it may add nodes, which
        // would leave an earlier reference to a node dangling.
        if (is_maybe_inline(tree[cur].item.kind)) inl.handle_inline(cur);
        const Item& it = tree[cur].item;
        // Events of a large text outgrow the caches: ask for the lines a few events ahead before
        // they are written (a prefetch never faults, even past the end of the buffer).
        __builtin_prefetch(
            reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(out.data()) +
                                          (out.size() + 16) * sizeof(Event)),
            1);
        Event& e = out.emplace_back(kBlankEvent);
        e.start = it.start;
        e.end = it.end;
        Tag tag;
        if (tag_of(it.kind, &tag)) {
            e.kind = EventKind::Start;
            e.tag = tag;
            fill_start(d, it, e);
            // The walk goes into the node's contents; the sibling step below is skipped, and the
            // container's End is written when it is popped.
            tree.push();
            continue;
        }
        switch (it.kind) {
            // Kinds still marked Maybe* after the passes are plain text.
            case NodeKind::Text:
            case NodeKind::MaybeEmphasis:
            case NodeKind::MaybeCode:
            case NodeKind::MaybeHtml:
            case NodeKind::MaybeLinkOpen:
            case NodeKind::MaybeLinkClose:
            case NodeKind::MaybeImage:
                e.kind = EventKind::Text;
                // A start raised past the end by `step_over` gives an empty slice rather than an
                // inverted one.
                e.text = d.slice(it.start, std::max(it.start, it.end));
                break;
            case NodeKind::SynthesizeText:
                e.kind = EventKind::Text;
                e.text = it.text;
                break;
            case NodeKind::SoftBreak: e.kind = EventKind::SoftBreak; break;
            case NodeKind::HardBreak: e.kind = EventKind::HardBreak; break;
            case NodeKind::Html:
                e.kind = EventKind::Html;
                e.text = d.slice(it.start, it.end);
                break;
            case NodeKind::InlineHtml:
                e.kind = EventKind::InlineHtml;
                e.text = d.slice(it.start, it.end);
                break;
            case NodeKind::OwnedInlineHtml:
                e.kind = EventKind::InlineHtml;
                e.text = it.text;
                break;
            case NodeKind::Code:
                e.kind = EventKind::Code;
                e.text = it.text;
                break;
            case NodeKind::FootnoteReference:
                e.kind = EventKind::FootnoteReference;
                e.text = it.text;
                break;
            case NodeKind::TaskListMarker:
                e.kind = EventKind::TaskListMarker;
                e.checked = it.checked;
                break;
            case NodeKind::Rule: e.kind = EventKind::Rule; break;
            // Any other kind is emitted as the text of its bytes, with the same guard against an
            // inverted range.
            default:
                e.kind = EventKind::Text;
                e.text = d.slice(it.start, std::max(it.start, it.end));
                break;
        }
        tree.cur = tree[cur].next;
    }
}

}  // namespace ovra_commonmark::detail
