// Markdown regions: one walk over the CommonMark events with an explicit stack of open containers
// (so Markdown nesting never deepens the C++ stack), plus the HTML chunks that may hold inline
// components.
#include "markdown.hpp"

#include <algorithm>
#include <cstring>  // memchr
#include <utility>

#include <ovra_base/ascii.hpp>
#include <ovra_commonmark/parser.hpp>

#include "attributes.hpp"    // ReadCache
#include "scanner.hpp"       // quote_for
#include "text.hpp"          // process_text, append_processed_text
#include "text_unicode.hpp"  // trim

namespace ovra_parser::markdown {

using ovra_ast::Node;
using ovra_ast::NodeKind;

namespace {

enum class FrameKind : std::uint8_t {
    Paragraph,
    Heading,
    List,
    ListItem,
    Blockquote,
    Table,
    TableRow,
    TableCell,
    Emphasis,
    Strong,
    Strikethrough,
    Link,
    Image,
    CodeBlock,
    FootnoteDefinition,
    Html,
    DefinitionList,
    DefinitionTerm,
    DefinitionDescription,
};

// One open container while a region's events are walked.
struct Frame {
    FrameKind kind = FrameKind::Paragraph;
    std::uint8_t level = 0;            // Heading
    std::optional<std::string> id;     // Heading (never set with heading attributes off)
    bool ordered = false;              // List
    std::optional<bool> checked;       // ListItem
    std::string url;                   // Link, Image
    std::optional<std::string> title;  // Link, Image
    std::optional<std::string> lang;   // CodeBlock
    std::optional<std::string> meta;   // CodeBlock
    std::string label;                 // FootnoteDefinition
    std::vector<ovra_ast::Node> children;
    std::string text;         // CodeBlock: the collected code
    std::uint64_t start = 0;  // absolute offset of the start event
};

// An inline component whose closing tag has not been met yet, with the nodes collected for it.
// Its closing tag must meet the same open containers that its opening tag met (an HTML block
// around either tag not counted): `depth` of them, which stay open as long as the entry does,
// since the entry fails as soon as one of them ends.
struct InlineEntry {
    tags::ParsedTag tag;
    std::vector<ovra_ast::Node> nodes;
    std::size_t depth = 0;         // open containers at the tag, an HTML block on top not counted
    std::uint32_t html_block = 0;  // the HTML block whose line holds the tag; 0 in running text
    std::uint32_t ordinal = 0;     // which opening tag of the region it is
};

// An opening tag past the bound on open inline components: it stays plain HTML, and so does the
// closing tag that pairs with it, so that other closing tags still meet their own tags.
struct PlainEntry {
    std::string name;
    std::size_t depth = 0;
};

// What became of each opening tag that waited for a closing tag in a later chunk, and what each
// closing-tag chunk did, in the order met. The first walk of a region decides them; when a tag
// failed, the second walk replays them, so that a failed tag is open for nothing from the start.
enum class OpenFate : std::uint8_t { Open, Closed, Failed, Discarded, Plain };
enum class CloseFate : std::uint8_t { Closes, Plain, Misnested, Unexpected };

// Builds a node in place at the end of `to` from its record: cheaper than making the node first
// and moving it in, which walks the node's variant twice more.
template <class... Args>
void emplace_node(std::vector<Node>& to, Args&&... args) {
    // A list that gets a second node usually gets more: skip the growth steps of 2 and 4.
    if (to.size() == 1 && to.capacity() == 1) to.reserve(4);
    to.emplace_back(std::forward<Args>(args)...);
}

namespace cm = ovra_commonmark;
constexpr std::size_t npos = std::string_view::npos;

// Where "</Name>" occurs in one chunk, for every name at once. Asking per opening tag with a plain
// search would rescan the rest of the chunk for each tag; the index is built on the first question
// and answers each later one by binary search.
class CloseTagIndex {
public:
    explicit CloseTagIndex(std::string_view chunk) : chunk_(chunk) {}

    // First index k >= from where "</name>" starts, or npos.
    std::size_t find(std::string_view name, std::size_t from) {
        if (!built_) build();
        auto lo = std::lower_bound(entries_.begin(), entries_.end(), std::make_pair(name, from));
        if (lo == entries_.end() || lo->first != name) return npos;
        return lo->second;
    }

private:
    void build() {
        built_ = true;
        const std::size_t n = chunk_.size();
        std::size_t i = 0;
        while (i + 1 < n) {
            const void* p = std::memchr(chunk_.data() + i, '<', n - i);
            if (p == nullptr) break;
            i = static_cast<std::size_t>(static_cast<const char*>(p) - chunk_.data());
            if (i + 2 < n && chunk_[i + 1] == '/' && ovra_base::is_ascii_upper(chunk_[i + 2])) {
                std::size_t k = i + 2;
                while (k < n && tags::is_tag_name_char(chunk_[k])) ++k;
                // The name run is maximal, so each "</" spells "</Name>" for at most one name.
                if (k < n && chunk_[k] == '>')
                    entries_.emplace_back(chunk_.substr(i + 2, k - i - 2), i);
            }
            ++i;
        }
        std::sort(entries_.begin(), entries_.end());
    }

    std::string_view chunk_;
    bool built_ = false;
    std::vector<std::pair<std::string_view, std::size_t>> entries_;
};

// Runs of this many text events or more may stand as one node until the re-reading.
constexpr std::size_t kJoinAtEvents = 16;

class RegionWalk {
public:
    RegionWalk(std::uint64_t base, const SourceMap& sm, std::string_view document,
               ErrorBudget& budget)
        : base_(base), sm_(sm), doc_(document), budget_(budget) {}

    std::vector<Node> run(std::string_view region);

private:
    void walk(const cm::Events& events, const std::vector<std::uint32_t>& counts);
    void push(Node node) { emplace_node(destination(), std::move(node)); }
    template <class... Args>
    void emplace(Args&&... args) {
        emplace_node(destination(), std::forward<Args>(args)...);
    }
    // Where a node finished now goes: into the innermost open inline component when the open
    // containers are still those of its tag, else into the innermost container, else to the top
    // level. A text event's nodes are built straight into it.
    std::vector<Node>& destination() {
        if (inline_.empty()) return !frames_.empty() ? frames_.back().children : top_;
        return destination_with_inline();
    }
    [[gnu::noinline]] std::vector<Node>& destination_with_inline();
    std::vector<Node>& end_destination();
    // How many containers are open, an HTML block on top not counted.
    std::size_t open_depth() const {
        return frames_.size() -
               (!frames_.empty() && frames_.back().kind == FrameKind::Html ? 1 : 0);
    }
    void fail_entries_deeper_than(std::size_t depth);
    ovra_ast::Position pos(std::uint64_t s, std::uint64_t e) const { return sm_.position(s, e); }

    void on_start(const cm::Event& ev);
    Frame* task_item();
    void on_end(const cm::Event& ev);
    void finish_frame(Frame& f, const cm::Event& ev, std::vector<Node>& to);
    void on_text(std::size_t k);
    // The source bytes that the node of a text or line-break event covers. A text event with an
    // empty range covers none (`sourced` false): its node keeps the library's text and stands
    // where the event does.
    struct NodeSpan {
        std::uint64_t start, end;
        bool sourced;
    };
    NodeSpan node_span(std::size_t k) const;
    bool covered_before(std::size_t k, std::uint64_t at) const;
    void emit_event(std::vector<Node>& to, std::size_t k);
    bool formula_spans_events(std::string_view src, std::uint64_t start, std::size_t first,
                              std::size_t count) const;
    void flush_text_events();
    void expand_unread_runs(std::vector<Node>& root);
    void on_chunk(std::string_view chunk, std::uint64_t s, std::uint64_t e, bool is_inline);
    // Whether the chunk is kept as plain HTML after all.
    bool on_chunk_close_tag(std::string_view chunk, std::string name, std::uint64_t s,
                            std::uint64_t e);
    bool on_open_tag(tags::ParsedTag tag, std::vector<Node>& found_nodes);
    void close_entry(std::uint64_t s, std::uint64_t e);
    void fail_unclosed();
    // An error over [start, end) whose raw text is `raw`, charged to the parse's error budget.
    Node error_node(std::string message, std::string_view raw, std::uint64_t start,
                    std::uint64_t end) {
        const std::size_t keep = budget_.admit(raw);
        if (keep < raw.size()) end = start + keep;
        return Node(ovra_ast::ErrorNode{std::move(message), std::string(raw.substr(0, keep)),
                                        pos(start, end)});
    }

    std::uint64_t base_;
    const SourceMap& sm_;
    std::string_view doc_;
    ErrorBudget& budget_;

    std::vector<Frame> frames_;
    std::vector<Node> top_;
    std::vector<InlineEntry> inline_;
    std::vector<PlainEntry> plain_;  // above every entry of `inline_`
    std::size_t code_frames_ = 0;    // open code-block frames: text then belongs to the code
    std::uint32_t html_blocks_ = 0;  // HTML blocks started so far
    std::uint32_t open_html_ = 0;    // the open HTML block (its number from 1), or 0

    // The fates of the region's inline tags (see OpenFate). `replay_` is set for the second walk,
    // which reads them from the `next_` places instead of deciding.
    std::vector<OpenFate> open_fates_;
    std::vector<CloseFate> close_fates_;
    std::vector<std::string> misnested_names_;  // the discarded tag's name, per misnested close
    bool replay_ = false;
    bool any_failed_ = false;
    std::size_t next_open_ = 0, next_close_ = 0, next_misnested_ = 0;

    // Consecutive text and line-break events not yet turned into nodes: [first, first + count)
    // of `events_`.
    const cm::Events* events_ = nullptr;
    std::size_t pending_first_ = 0;
    std::size_t pending_count_ = 0;
    // Text nodes that stand for several text events at once (see flush_text_events), by source
    // range, with the events they stand for.
    struct JoinedRun {
        std::uint64_t start, end;
        std::size_t first, last;
    };
    std::vector<JoinedRun> joined_;
    // Whether the region holds inline code: without any, the language-hint pass has nothing to do
    // and its walk over the whole region is skipped.
    bool has_inline_code_ = false;
};

// The list item that a task-list marker belongs to: the innermost one open, when it has none yet.
// In a tight list the marker comes straight inside the item. Otherwise the library hands it to
// the first block of the item (a paragraph, a setext heading, the paragraph of a block quote or
// of a footnote definition, a definition term), so frames may stand between the two. The library
// may also hold back the marker of an item whose text opened a nested list ("- [ ] *") and hand
// it to what comes next in the enclosing item, or to the next paragraph of the item after it,
// each of which may already have a marker of its own: that one is kept. The frames passed over
// are containers inside the item around the block, and the line that begins the block spells out
// each of them, so the walk costs no more than the source that made the marker's place.
Frame* RegionWalk::task_item() {
    for (std::size_t i = frames_.size(); i-- > 0;)
        if (frames_[i].kind == FrameKind::ListItem)
            return frames_[i].checked ? nullptr : &frames_[i];
    return nullptr;
}

void RegionWalk::on_start(const cm::Event& ev) {
    Frame& f = frames_.emplace_back();  // filled in place: a frame is large to move
    f.start = base_ + ev.start;
    // A node lies inside its parent. The library's ranges do not always say so: after a tab that
    // a container marker only half uses, a nested block's range can start before its parent's.
    if (frames_.size() >= 2) f.start = std::max(f.start, frames_[frames_.size() - 2].start);
    switch (ev.tag) {
        case cm::Tag::Paragraph: f.kind = FrameKind::Paragraph; break;
        case cm::Tag::Heading:
            f.kind = FrameKind::Heading;
            f.level = ev.level;
            break;
        case cm::Tag::BlockQuote: f.kind = FrameKind::Blockquote; break;
        case cm::Tag::CodeBlock:
            f.kind = FrameKind::CodeBlock;
            ++code_frames_;
            if (ev.code_block_kind == cm::CodeBlockKind::Fenced && !ev.info().empty()) {
                // The language is the whole first word, punctuation included; only U+0020 splits.
                const std::string_view info = ev.info();
                const std::size_t sp = info.find(' ');
                if (sp == npos) {
                    f.lang.emplace(info);
                } else {
                    f.lang.emplace(info.substr(0, sp));
                    f.meta.emplace(info.substr(sp + 1));
                }
            }
            break;
        case cm::Tag::HtmlBlock:
            f.kind = FrameKind::Html;
            open_html_ = ++html_blocks_;
            break;
        case cm::Tag::List:
            f.kind = FrameKind::List;
            f.ordered = ev.has_start_number;
            break;
        case cm::Tag::Item: f.kind = FrameKind::ListItem; break;
        case cm::Tag::FootnoteDefinition:
            f.kind = FrameKind::FootnoteDefinition;
            f.label.assign(ev.label());
            break;
        case cm::Tag::DefinitionList: f.kind = FrameKind::DefinitionList; break;
        case cm::Tag::DefinitionListTitle: f.kind = FrameKind::DefinitionTerm; break;
        case cm::Tag::DefinitionListDefinition: f.kind = FrameKind::DefinitionDescription; break;
        case cm::Tag::Table: f.kind = FrameKind::Table; break;
        case cm::Tag::TableHead:
        case cm::Tag::TableRow: f.kind = FrameKind::TableRow; break;
        case cm::Tag::TableCell: f.kind = FrameKind::TableCell; break;
        case cm::Tag::Emphasis: f.kind = FrameKind::Emphasis; break;
        case cm::Tag::Strong: f.kind = FrameKind::Strong; break;
        case cm::Tag::Strikethrough: f.kind = FrameKind::Strikethrough; break;
        case cm::Tag::Link:
        case cm::Tag::Image:
            f.kind = ev.tag == cm::Tag::Link ? FrameKind::Link : FrameKind::Image;
            f.url.assign(ev.dest_url());
            if (!ev.title.empty()) f.title.emplace(ev.title);
            break;
    }
}

NodeKind block_kind(FrameKind k) {
    switch (k) {
        case FrameKind::Paragraph: return NodeKind::Paragraph;
        case FrameKind::Heading: return NodeKind::Heading;
        case FrameKind::List: return NodeKind::List;
        case FrameKind::ListItem: return NodeKind::ListItem;
        case FrameKind::Blockquote: return NodeKind::Blockquote;
        case FrameKind::Table: return NodeKind::Table;
        case FrameKind::TableRow: return NodeKind::TableRow;
        case FrameKind::TableCell: return NodeKind::TableCell;
        case FrameKind::Emphasis: return NodeKind::Emphasis;
        case FrameKind::Strong: return NodeKind::Strong;
        case FrameKind::Strikethrough: return NodeKind::Strikethrough;
        case FrameKind::Html: return NodeKind::Html;
        case FrameKind::DefinitionList: return NodeKind::DefinitionList;
        case FrameKind::DefinitionTerm: return NodeKind::DefinitionTerm;
        case FrameKind::DefinitionDescription: return NodeKind::DefinitionDescription;
        default: return NodeKind::Paragraph;  // the other kinds have records of their own
    }
}

void RegionWalk::on_end(const cm::Event& ev) {
    if (frames_.empty()) return;
    // An inline tag whose containers change before its closing tag fails.
    if (!inline_.empty() || !plain_.empty()) fail_entries_deeper_than(frames_.size() - 1);
    // The node takes what it needs straight from the frame, which is dropped only then: moving
    // a whole frame out first costs more than the rest of this. It is built where the frame below
    // (or what else takes nodes once this frame is gone) keeps its nodes.
    std::vector<Node>& to = end_destination();
    finish_frame(frames_.back(), ev, to);
    if (frames_.back().kind == FrameKind::Html) open_html_ = 0;
    frames_.pop_back();
}

std::vector<Node>& RegionWalk::destination_with_inline() {
    InlineEntry& e = inline_.back();
    // An HTML block keeps its own nodes, unless its line holds the tag.
    const bool to_entry = !frames_.empty() && frames_.back().kind == FrameKind::Html
                              ? e.html_block == open_html_
                              : e.depth == frames_.size();
    if (to_entry) return e.nodes;
    return !frames_.empty() ? frames_.back().children : top_;
}

// Where the node of the innermost frame goes when it ends. A container that opened after an inline
// component's tag, while the containers of the tag stay open around it, joins the component. So
// does an HTML block, except the one whose line holds the tag, which opened before it.
std::vector<Node>& RegionWalk::end_destination() {
    const std::size_t d = frames_.size() - 1;
    const bool html = frames_.back().kind == FrameKind::Html;
    for (std::size_t i = inline_.size(); i-- > 0;) {
        InlineEntry& entry = inline_[i];
        if (entry.depth != d) break;
        if (html && entry.html_block == open_html_) continue;
        return entry.nodes;
    }
    return d > 0 ? frames_[d - 1].children : top_;
}

// The containers of the innermost entries end with the frame at index `depth`: those entries fail.
void RegionWalk::fail_entries_deeper_than(std::size_t depth) {
    while (!plain_.empty() && plain_.back().depth > depth) plain_.pop_back();
    while (!inline_.empty() && inline_.back().depth > depth) {
        open_fates_[inline_.back().ordinal] = OpenFate::Failed;
        any_failed_ = true;
        inline_.pop_back();
    }
}

// Runs once for every container of a document. Flattened, so that the node records it moves are
// moved inline whatever else the compiler inlines in this file.
[[gnu::flatten]] void RegionWalk::finish_frame(Frame& f, const cm::Event& ev,
                                               std::vector<Node>& to) {
    // The library can end a container before its last block ends (a list whose item runs on over
    // a tab-indented line, a definition or a footnote inside an item): the node still covers all
    // that it holds.
    std::uint64_t end = base_ + ev.end;
    if (!f.children.empty()) end = std::max(end, f.children.back().position().end.offset);
    const ovra_ast::Position p = pos(f.start, end);
    switch (f.kind) {
        case FrameKind::CodeBlock: {
            --code_frames_;
            CodeMeta m = read_code_meta(f.meta);
            ovra_ast::CodeBlockNode c;
            c.value = std::move(f.text);
            c.lang = std::move(f.lang);
            c.meta = std::move(m.meta);
            c.title = std::move(m.title);
            c.highlight = std::move(m.highlight);
            c.showLineNumbers = m.show_line_numbers;
            c.diff = m.diff;
            c.caption = std::move(m.caption);
            c.position = p;
            emplace_node(to, std::move(c));
            return;
        }
        case FrameKind::Link:
            emplace_node(to, ovra_ast::LinkNode{std::move(f.url), std::move(f.title),
                                                std::move(f.children), p});
            return;
        case FrameKind::Image:
            emplace_node(to, ovra_ast::ImageNode{std::move(f.url), std::move(f.title), std::nullopt,
                                                 std::move(f.children), p});
            return;
        case FrameKind::FootnoteDefinition:
            emplace_node(to, NodeKind::FootnoteDefinition,
                         ovra_ast::FootnoteNode{std::move(f.label), std::move(f.children), p});
            return;
        default: break;
    }
    ovra_ast::StandardBlockNode b;
    b.children = std::move(f.children);
    b.position = p;
    if (f.kind == FrameKind::Heading) {
        b.depth = f.level;
        b.id = std::move(f.id);
    } else if (f.kind == FrameKind::List) {
        b.ordered = f.ordered;
    } else if (f.kind == FrameKind::ListItem) {
        b.checked = f.checked;
    }
    emplace_node(to, block_kind(f.kind), std::move(b));
}

// The tree keeps the source as written (entities, Markdown escapes), not the library's decoding,
// so a text event's node covers its range of the source, and a backslash just before the range
// belongs to it: the library leaves the backslash of an escape out of the escaped text. A
// backslash that an earlier event already covers is not such a backslash: in "a\\[x]" it is the
// escaped one, and taking it twice would overlap the text before.
RegionWalk::NodeSpan RegionWalk::node_span(std::size_t k) const {
    const cm::Event& ev = (*events_)[k];
    std::uint64_t s = base_ + ev.start;
    const std::uint64_t e = base_ + ev.end;
    if (s < e && e <= doc_.size()) {
        if (ev.kind == cm::EventKind::Text && s > base_ && doc_[s - 1] == '\\' &&
            !covered_before(k, s - 1))
            --s;
        return NodeSpan{s, e, true};
    }
    // No position may leave the input, even for a range that the library got wrong.
    const std::uint64_t at = std::min({s, e, static_cast<std::uint64_t>(doc_.size())});
    return NodeSpan{at, at, false};
}

// Whether the nearest leaf event before event k covers the absolute offset `at`. Containers say
// nothing about single bytes, so they are passed over; each is passed over at most once for each
// text event that follows it directly, which keeps this linear over a region.
bool RegionWalk::covered_before(std::size_t k, std::uint64_t at) const {
    const cm::Events& events = *events_;
    while (k-- > 0) {
        const cm::Event& ev = events[k];
        if (ev.kind == cm::EventKind::Start || ev.kind == cm::EventKind::End) continue;
        return base_ + ev.end > at;
    }
    return false;
}

void RegionWalk::emit_event(std::vector<Node>& to, std::size_t k) {
    const cm::Event& ev = (*events_)[k];
    const NodeSpan sp = node_span(k);
    if (ev.kind != cm::EventKind::Text) {  // a soft or hard line break
        // A hard break's range starts at the spaces before the line end, which in a paragraph
        // after a blank-looking line can lie before the paragraph itself.
        const std::uint64_t s =
            frames_.empty() ? sp.start : std::max(sp.start, frames_.back().start);
        emplace_node(to, ovra_ast::TextNode{"\n", pos(s, std::max(s, sp.end))});
        return;
    }
    if (sp.sourced) {
        text::append_processed_text(to, doc_.substr(sp.start, sp.end - sp.start), sp.start, sm_);
        return;
    }
    if (!ev.text.empty())
        emplace_node(to, ovra_ast::TextNode{std::string(ev.text), pos(sp.start, sp.start)});
}

void RegionWalk::on_text(std::size_t k) {
    if (code_frames_ > 0) {
        frames_.back().text.append((*events_)[k].text);
        return;
    }
    emit_event(destination(), k);
}

// Whether a formula or a variable reference of `src`, the source of the events [first, first +
// count) starting at `start`, reaches into the nodes of two or more of those events. The library
// ends text events at bytes such as '_', '<', '[' and '*', so one formula may come as several
// events, none of which holds it whole.
bool RegionWalk::formula_spans_events(std::string_view src, std::uint64_t start, std::size_t first,
                                      std::size_t count) const {
    if (std::memchr(src.data(), '$', src.size()) == nullptr) return false;
    const std::size_t last = first + count;
    // A first look that needs no scan of the syntax. A formula closes at the next '$', so one
    // that reaches past its event opens at that event's last '$'; a variable closes at the next
    // '}', so one that reaches past its event opens after that event's last '}'. The events
    // between two such places are looked at once, which keeps this linear.
    const std::uint64_t run_end = start + src.size();
    bool candidate = false;
    for (std::size_t k = first; !candidate && k + 1 < last; ++k) {
        const NodeSpan sp = node_span(k);
        if (!sp.sourced || (*events_)[k].kind != cm::EventKind::Text) continue;
        const std::string_view t = doc_.substr(sp.start, sp.end - sp.start);
        if (const void* d = memrchr(t.data(), '$', t.size())) {
            const std::uint64_t at =
                sp.start + static_cast<std::uint64_t>(static_cast<const char*>(d) - t.data());
            const void* c = std::memchr(doc_.data() + at + 1, '$', run_end - at - 1);
            if (c != nullptr) {
                const std::uint64_t close =
                    static_cast<std::uint64_t>(static_cast<const char*>(c) - doc_.data());
                candidate = close > at + 1 && doc_[at + 1] != ' ' && doc_[close - 1] != ' ';
            }
        }
        const void* r = memrchr(t.data(), '}', t.size());
        std::size_t from =
            r != nullptr ? static_cast<std::size_t>(static_cast<const char*>(r) - t.data()) + 1 : 0;
        while (!candidate && from < t.size()) {
            const void* b = std::memchr(t.data() + from, '{', t.size() - from);
            if (b == nullptr) break;
            const std::size_t i = static_cast<std::size_t>(static_cast<const char*>(b) - t.data());
            candidate = doc_.size() > sp.start + i + 1 && doc_[sp.start + i + 1] == '$';
            from = i + 1;
        }
    }
    if (!candidate) return false;
    std::size_t k = first;
    NodeSpan cur = node_span(k);
    return text::find_formula_or_variable(src, start, [&](std::uint64_t a, std::uint64_t b) {
        // Constructs come in source order, so the node where one begins only moves forward.
        while (cur.end <= a) {
            if (++k == last) return false;
            cur = node_span(k);
        }
        return cur.start < b && k + 1 < last && node_span(k + 1).start < b;
    });
}

// Text events that follow one another become text nodes that lie side by side. Where a formula or
// a variable reaches over several of them, the events are read as one text. Otherwise each is
// read alone, and a run of such nodes whose source holds "[@" or "{@" is read again from the
// source as a whole once the region is finished, which drops those nodes. Input such as
// "[@[@[@..." makes one event per byte, so the events of such a run are turned into one text node
// over their whole range instead, when none of them could have made anything but text nodes (no
// '$', ']' or '}'): the re-reading sees the same run either way. Where that node ends up in a list
// that is not read again, it is rebuilt from its events before the region is finished.
void RegionWalk::flush_text_events() {
    const std::size_t first = pending_first_, count = pending_count_;
    pending_count_ = 0;
    if (count == 0) return;
    if (count >= 2) {
        const std::uint64_t run_start = node_span(first).start;
        const std::uint64_t run_end = node_span(first + count - 1).end;
        if (run_start < run_end && run_end <= doc_.size()) {
            const std::string_view src = doc_.substr(run_start, run_end - run_start);
            if (formula_spans_events(src, run_start, first, count)) {
                text::append_processed_text(destination(), src, run_start, sm_);
                return;
            }
            // Only long runs are worth it; a short one ends the same either way.
            bool joined = count >= kJoinAtEvents && holds_reference_opener(src);
            for (std::size_t k = first; joined && k < first + count; ++k) {
                const NodeSpan sp = node_span(k);
                joined =
                    sp.sourced && ((*events_)[k].kind != cm::EventKind::Text ||
                                   text::makes_only_text(doc_.substr(sp.start, sp.end - sp.start)));
            }
            if (joined) {
                emplace(ovra_ast::TextNode{std::string(src), pos(run_start, run_end)});
                joined_.push_back(JoinedRun{run_start, run_end, first, first + count - 1});
                return;
            }
        }
    }
    std::vector<Node>& to = destination();
    for (std::size_t k = first; k < first + count; ++k) emit_event(to, k);
}

void RegionWalk::expand_unread_runs(std::vector<Node>& root) {
    std::sort(joined_.begin(), joined_.end(),
              [](const JoinedRun& a, const JoinedRun& b) { return a.start < b.start; });
    for_each_list_not_reread(root, [&](std::vector<Node>& list) {
        std::vector<Node> out;
        bool rebuilt = false;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const JoinedRun* run = nullptr;
            if (list[i].kind == NodeKind::Text) {
                const ovra_ast::Position& p = list[i].as<ovra_ast::TextNode>().position;
                auto it = std::lower_bound(
                    joined_.begin(), joined_.end(), p.start.offset,
                    [](const JoinedRun& r, std::uint64_t at) { return r.start < at; });
                if (it != joined_.end() && it->start == p.start.offset && it->end == p.end.offset)
                    run = &*it;
            }
            if (run == nullptr) {
                if (rebuilt) out.push_back(std::move(list[i]));
                continue;
            }
            if (!rebuilt) {
                out.reserve(list.size() + run->last - run->first);
                for (std::size_t k = 0; k < i; ++k) out.push_back(std::move(list[k]));
                rebuilt = true;
            }
            for (std::size_t k = run->first; k <= run->last; ++k) emit_event(out, k);
        }
        if (rebuilt) list = std::move(out);
    });
}

void RegionWalk::on_chunk(std::string_view chunk, std::uint64_t s, std::uint64_t e,
                          bool is_inline) {
    std::vector<Node> found_nodes;
    bool found = false;
    CloseTagIndex closes(chunk);
    // One chunk may hold many faulty tags whose raw texts all run to its end: the reader leaves
    // them uncopied and they are cut from the chunk below, as far as the error budget keeps them.
    attributes::ReadCache cache(chunk);
    cache.copy_error_raw = false;
    const std::size_t n = chunk.size();
    std::size_t i = 0;
    while (i < n) {
        const void* p = std::memchr(chunk.data() + i, '<', n - i);
        if (p == nullptr) break;
        i = static_cast<std::size_t>(static_cast<const char*>(p) - chunk.data());
        if (i + 1 < n && ovra_base::is_ascii_upper(chunk[i + 1])) {
            auto r =
                tags::try_parse_open_tag(chunk, i, s, sm_, &cache, scanner::quote_for(budget_));
            if (auto* err = std::get_if<tags::TagError>(&r)) {
                // A later tag inside the faulty tag's span is still read.
                found_nodes.push_back(error_node(
                    std::move(err->message), chunk.substr(err->start - s, err->end - err->start),
                    err->start, err->end));
                found = true;
                ++i;
                continue;
            }
            auto& o = std::get<tags::OpenTag>(r);
            if (o.tag.self_closing) {
                const void* lf = std::memchr(chunk.data() + o.end_local, '\n', n - o.end_local);
                const std::size_t j =
                    lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - chunk.data()) : n;
                ovra_ast::ComponentNode c;
                c.name = std::move(o.tag.name);
                c.isInline = is_inline;
                c.attributes = std::move(o.tag.attributes);
                c.position = pos(o.tag.start, s + j);
                found_nodes.emplace_back(std::move(c));
                found = true;
                i = j;  // the rest of that line is not searched
                continue;
            }
            const std::size_t k = closes.find(o.tag.name, o.end_local);
            if (k != npos) {
                const std::string_view inner = chunk.substr(o.end_local, k - o.end_local);
                ovra_ast::ComponentNode c;
                if (!text_unicode::trim(inner).empty())
                    c.children = text::process_text(inner, s + o.end_local, sm_);
                c.rawContent.assign(inner);
                c.isInline = is_inline;
                c.position = pos(o.tag.start, s + k + o.tag.name.size() + 3);
                c.name = std::move(o.tag.name);
                c.attributes = std::move(o.tag.attributes);
                i = k + c.name.size() + 3;
                found_nodes.emplace_back(std::move(c));
                found = true;
                continue;
            }
            i = o.end_local;
            found |= on_open_tag(std::move(o.tag), found_nodes);
            continue;
        }
        if (i + 2 < n && chunk[i + 1] == '/' && ovra_base::is_ascii_upper(chunk[i + 2])) break;
        ++i;
    }

    if (found) {
        // The chunk's own text is dropped.
        for (Node& node : found_nodes) push(std::move(node));
        return;
    }

    const std::string_view trimmed = text_unicode::trim(chunk);
    if (trimmed.size() >= 3 && trimmed[0] == '<' && trimmed[1] == '/' &&
        ovra_base::is_ascii_upper(trimmed[2])) {
        if (auto c = tags::try_parse_close_tag(trimmed, 0)) {
            if (!on_chunk_close_tag(chunk, std::move(c->name), s, e)) return;
        }
    }
    Node text_node = Node::text(std::string(chunk), pos(s, e));
    if (!frames_.empty() && frames_.back().kind == FrameKind::Html) {
        // Plain lines of an HTML block stay in their block even while an inline component is open.
        frames_.back().children.push_back(std::move(text_node));
        return;
    }
    std::vector<Node> kids;
    kids.push_back(std::move(text_node));
    push(Node::block(NodeKind::Html, std::move(kids), pos(s, e)));
}

// An opening tag whose closing tag may lie in a later chunk. Returns whether the chunk counts as
// found (its text is then dropped).
bool RegionWalk::on_open_tag(tags::ParsedTag tag, std::vector<Node>& found_nodes) {
    if (replay_) {
        // The second walk meets the same tags in the same order as the first.
        const OpenFate fate =
            next_open_ < open_fates_.size() ? open_fates_[next_open_++] : OpenFate::Failed;
        switch (fate) {
            case OpenFate::Failed: {
                std::string raw = "<" + tag.name + ">";
                const std::uint64_t end = tag.start + tag.name.size() + 2;
                found_nodes.emplace_back(ovra_ast::ErrorNode{"Unclosed tag " + raw, std::move(raw),
                                                             pos(tag.start, end)});
                return true;
            }
            case OpenFate::Discarded: return true;
            case OpenFate::Plain: return false;
            case OpenFate::Open:
            case OpenFate::Closed: break;
        }
    } else if (!plain_.empty() || inline_.size() >= kMaxInlineDepth) {
        open_fates_.push_back(OpenFate::Plain);
        plain_.push_back(PlainEntry{std::move(tag.name), open_depth()});
        return false;
    } else {
        open_fates_.push_back(OpenFate::Open);
    }
    const std::uint32_t html =
        !frames_.empty() && frames_.back().kind == FrameKind::Html ? open_html_ : 0;
    const auto ordinal = static_cast<std::uint32_t>(replay_ ? next_open_ : open_fates_.size()) - 1;
    // What the chunk held before the tag stands before the component, not in it.
    for (Node& node : found_nodes) push(std::move(node));
    found_nodes.clear();
    inline_.push_back(InlineEntry{std::move(tag), {}, open_depth(), html, ordinal});
    return true;
}

bool RegionWalk::on_chunk_close_tag(std::string_view chunk, std::string name, std::uint64_t s,
                                    std::uint64_t e) {
    CloseFate fate = CloseFate::Unexpected;
    std::string expected;
    if (replay_) {
        if (next_close_ < close_fates_.size()) fate = close_fates_[next_close_++];
        if (fate == CloseFate::Misnested) {
            if (next_misnested_ < misnested_names_.size())
                expected = misnested_names_[next_misnested_++];
            else
                fate = CloseFate::Unexpected;
        }
        if (fate == CloseFate::Closes && inline_.empty()) fate = CloseFate::Unexpected;
    } else {
        // A closing tag sees only a tag whose containers are the ones open now.
        const std::size_t depth = open_depth();
        if (!plain_.empty()) {
            if (plain_.back().depth == depth) {
                fate = plain_.back().name == name ? CloseFate::Plain : CloseFate::Misnested;
                expected = std::move(plain_.back().name);
                plain_.pop_back();
            }
        } else if (!inline_.empty() && inline_.back().depth == depth) {
            InlineEntry& entry = inline_.back();
            if (entry.tag.name == name) {
                fate = CloseFate::Closes;
                open_fates_[entry.ordinal] = OpenFate::Closed;
            } else {
                // Only the innermost entry is examined; it fails, and its nodes go where they
                // would have gone without it.
                fate = CloseFate::Misnested;
                expected = entry.tag.name;
                open_fates_[entry.ordinal] = OpenFate::Discarded;
                any_failed_ = true;
                inline_.pop_back();
            }
        }
        close_fates_.push_back(fate);
        if (fate == CloseFate::Misnested) misnested_names_.push_back(expected);
    }
    switch (fate) {
        case CloseFate::Plain: return true;
        case CloseFate::Closes: close_entry(s, e); break;
        case CloseFate::Misnested:
            push(error_node("Misnested tags: expected </" + expected + ">, found </" + name + ">",
                            chunk, s, e));
            break;
        case CloseFate::Unexpected:
            push(error_node("Unexpected closing tag </" + name + ">", chunk, s, e));
            break;
    }
    return false;
}

void RegionWalk::close_entry(std::uint64_t s, std::uint64_t e) {
    InlineEntry entry = std::move(inline_.back());
    inline_.pop_back();
    ovra_ast::ComponentNode c;
    c.name = std::move(entry.tag.name);
    c.isInline = false;
    c.attributes = std::move(entry.tag.attributes);
    c.children = std::move(entry.nodes);
    if (entry.tag.end <= s && s <= doc_.size())
        c.rawContent.assign(doc_.substr(entry.tag.end, s - entry.tag.end));
    c.position = pos(entry.tag.start, e);
    push(Node(std::move(c)));
}

// At the end of the region every tag still open fails.
void RegionWalk::fail_unclosed() {
    plain_.clear();
    for (const InlineEntry& entry : inline_) open_fates_[entry.ordinal] = OpenFate::Failed;
    any_failed_ |= !inline_.empty();
    inline_.clear();
}

// How many nodes each container of the event stream receives, so that every children list is
// allocated once at its final size instead of growing one node at a time. `counts[i]` is for the
// start event at index i; the last entry is for the region's top level. A text event counts as one
// node: the few lists whose texts hold constructs (math, citations, ...) still grow past it, which
// costs less than looking for them here; inline components may route nodes elsewhere, which only
// leaves spare room.
std::vector<std::uint32_t> count_children(const cm::Events& events) {
    const std::size_t n = events.size();
    std::vector<std::uint32_t> counts(n + 1, 0);
    std::vector<std::uint32_t> open;
    std::uint32_t* top = &counts[n];
    for (std::size_t i = 0; i < n; ++i) {
        const cm::Event& ev = events[i];
        switch (ev.kind) {
            case cm::EventKind::Start:
                ++*top;
                open.push_back(static_cast<std::uint32_t>(i));
                top = &counts[i];
                continue;
            case cm::EventKind::End:
                if (!open.empty()) open.pop_back();
                top = open.empty() ? &counts[n] : &counts[open.back()];
                continue;
            case cm::EventKind::TaskListMarker: continue;
            default: ++*top; continue;
        }
    }
    return counts;
}

std::vector<Node> RegionWalk::run(std::string_view region) {
    const cm::Events events = cm::parse(region);
    const std::vector<std::uint32_t> counts = count_children(events);
    frames_.reserve(16);  // deeper nesting is rare; the stack still grows past it
    events_ = &events;
    const ErrorBudget budget_before = budget_;
    walk(events, counts);
    if (any_failed_) {
        // Where a tag failed, its nodes went under it, and closing tags were matched while it was
        // open. Now that every tag's fate is known, the region is walked again with those fates:
        // a failed tag is open for nothing, and the error nodes come once, in document order.
        budget_ = budget_before;
        top_.clear();
        plain_.clear();
        joined_.clear();
        code_frames_ = pending_count_ = 0;
        html_blocks_ = open_html_ = 0;
        has_inline_code_ = false;
        replay_ = true;
        walk(events, counts);
    }
    if (!joined_.empty()) expand_unread_runs(top_);
    std::vector<Node> nodes = merge_and_process_text_nodes(std::move(top_), sm_, doc_);
    // A hint is text that begins with '{' right after an inline code span, whose source ends with a
    // backtick: a region without "`{" has none, and the walk of the hint pass would find nothing.
    if (!has_inline_code_ || region.find("`{") == npos) return nodes;
    return apply_inline_code_lang_hints(std::move(nodes));
}

void RegionWalk::walk(const cm::Events& events, const std::vector<std::uint32_t>& counts) {
    top_.reserve(counts.back());
    for (std::size_t index = 0; index < events.size(); ++index) {
        const cm::Event& ev = events[index];
        const bool texty = ev.kind == cm::EventKind::Text || ev.kind == cm::EventKind::SoftBreak ||
                           ev.kind == cm::EventKind::HardBreak;
        if (texty && code_frames_ == 0) {
            if (pending_count_ == 0) pending_first_ = index;
            ++pending_count_;
            continue;
        }
        if (pending_count_ != 0) flush_text_events();
        switch (ev.kind) {
            case cm::EventKind::Start:
                on_start(ev);
                if (counts[index] != 0) frames_.back().children.reserve(counts[index]);
                break;
            case cm::EventKind::End: on_end(ev); break;
            case cm::EventKind::Text: on_text(index); break;
            case cm::EventKind::Code:
                has_inline_code_ = true;
                emplace(ovra_ast::CodeInlineNode{std::string(ev.text), std::nullopt,
                                                 pos(base_ + ev.start, base_ + ev.end)});
                break;
            case cm::EventKind::Html:
            case cm::EventKind::InlineHtml:
                on_chunk(ev.text, base_ + ev.start, base_ + ev.end,
                         ev.kind == cm::EventKind::InlineHtml);
                break;
            case cm::EventKind::FootnoteReference:
                emplace(NodeKind::FootnoteReference,
                        ovra_ast::FootnoteNode{
                            std::string(ev.label()), {}, pos(base_ + ev.start, base_ + ev.end)});
                break;
            case cm::EventKind::SoftBreak:
            case cm::EventKind::HardBreak:
                emplace(ovra_ast::TextNode{"\n", pos(base_ + ev.start, base_ + ev.end)});
                break;
            case cm::EventKind::Rule:
                push(Node::block(NodeKind::ThematicBreak, {},
                                 pos(base_ + ev.start, base_ + ev.end)));
                break;
            case cm::EventKind::TaskListMarker:
                if (Frame* item = task_item()) item->checked = ev.checked;
                break;
        }
    }
    flush_text_events();
    // The library closes every container it opens; frames left over would mean a broken stream,
    // and their content is still not dropped.
    while (!frames_.empty()) {
        cm::Event end;
        end.kind = cm::EventKind::End;
        end.start = end.end = frames_.back().start >= base_ ? frames_.back().start - base_ : 0;
        on_end(end);
    }
    if (!inline_.empty() || !plain_.empty()) fail_unclosed();
}

}  // namespace

std::vector<Node> parse_markdown_region(std::string_view region, std::uint64_t base,
                                        const SourceMap& source_map, std::string_view document,
                                        ErrorBudget& budget) {
    if (text_unicode::trim(region).empty()) return {};
    return RegionWalk(base, source_map, document, budget).run(region);
}

}  // namespace ovra_parser::markdown
