// Block scanner: one forward pass over the lines of a body. The two searches that look ahead
// (the closing "$$" line of a display-math block, the closing tag line of a block component) are
// answered from remembered or precomputed results, so no line is rescanned from every opener.
// Whether a line lies in a fenced code block is asked of the CommonMark parser's own block pass,
// and only for lines that would open something after a run of fence characters: one set of
// container rules. The block pass reads the body from its start, with every line that would open
// something marked as cut out unless a fence holds it, so the containers around a cut stay as
// they are for the lines after it, and one reading holds for every cut that it reaches.
#include "scanner.hpp"

#include "ovra_base/ascii.hpp"
#include "ovra_commonmark/parser.hpp"
#include "attributes.hpp"  // ReadCache

#include <algorithm>
#include <cstring>  // memchr
#include <string>
#include <type_traits>
#include <utility>

namespace ovra_parser::scanner {

namespace {

// g++ 12 at -O3 inlines the move of the new Markdown segment through every alternative of the
// variant and then reports the label of the Math one, which this segment never holds, as read
// uninitialized.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
void flush_markdown(std::vector<Segment>& segments, std::size_t run_start, std::size_t run_end,
                    std::uint64_t base) {
    if (run_start < run_end)
        segments.push_back(Segment{Segment::Markdown{base + run_start, base + run_end}});
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

constexpr std::size_t npos = std::string_view::npos;
// How much text a fence question may read again without reading ahead of the scan.
constexpr std::size_t kShortReread = 4096;

bool is_label_start(char c) { return ovra_base::is_ascii_letter(c) || c == '_'; }
bool is_label_char(char c) {
    return ovra_base::is_ascii_alnum(c) || c == '_' || c == '.' || c == ':' || c == '-';
}

class Scanner {
public:
    Scanner(std::string_view text, std::uint64_t base, const SourceMap& sm, ErrorBudget& budget,
            std::vector<std::uint64_t>* held)
        : t_(text),
          n_(text.size()),
          base_(base),
          sm_(sm),
          budget_(budget),
          held_(held),
          cache_(text) {
        // Error raw texts can run to the end of the body; they are cut from the body here, only as
        // far as the error budget keeps them, instead of being copied whole by the tag reader.
        cache_.copy_error_raw = false;
    }

    std::vector<Segment> run();

private:
    // Index of the line feed that ends the line holding `i`, or the text's length.
    std::size_t line_end(std::size_t i) const {
        if (i >= n_) return n_;
        const void* p = std::memchr(t_.data() + i, '\n', n_ - i);
        return p ? static_cast<std::size_t>(static_cast<const char*>(p) - t_.data()) : n_;
    }
    // Start of the line after the one holding `i` (the text's length on the last line).
    std::size_t next_line(std::size_t i) const {
        const std::size_t e = line_end(i);
        return e < n_ ? e + 1 : n_;
    }
    std::size_t skip_blanks(std::size_t i) const {
        while (i < n_ && (t_[i] == ' ' || t_[i] == '\t')) ++i;
        return i;
    }
    // Only tabs, carriage returns and spaces from `i`, then a line feed or the end of the text.
    bool blank_rest(std::size_t i) const {
        while (i < n_ && (t_[i] == ' ' || t_[i] == '\t' || t_[i] == '\r')) ++i;
        return i >= n_ || t_[i] == '\n';
    }

    void emit(Segment::Data seg, std::size_t line_start) {
        flush_markdown(out_, run_start_, line_start, base_);
        out_.push_back(Segment{std::move(seg)});
    }
    // An error over [start, end) of the body, its raw text charged to the error budget.
    Segment::Error make_error(std::string message, std::uint64_t start, std::uint64_t end) {
        const std::string_view raw = t_.substr(start - base_, end - start);
        const std::size_t keep = budget_.admit(raw);
        return Segment::Error{std::move(message), std::string(raw.substr(0, keep)), start,
                              start + keep};
    }

    // Whether the line at `ls` lies inside a fenced code block, read as the CommonMark parser
    // reads the body with the cuts made: its container rules decide where a fence opens and
    // where it ends.
    bool held_by_fence(std::size_t ls);
    // Whether a run of three or more '`' or '~' lies in [from, to): without one no fence opens.
    bool fence_run_in(std::size_t from, std::size_t to);
    // Finds the fenced code blocks of the body from its start through the line at `ls`.
    void read_window(std::size_t ls);
    // Where scanning would go on if the line at `ls` opened its segment, or npos when it is a
    // Markdown line whatever the fences.
    std::size_t cut_reach(std::size_t ls);
    // Notes that the line at `ls`, cut out, may start a window (see `settled_`).
    void note_cut(std::size_t ls);
    // Whether the '<' at `i` may open an HTML block that blank lines do not end: "<!", "<?" or a
    // script, pre, style or textarea tag, indented less than four columns.
    bool opens_long_html(std::size_t i) const;
    // Where the next window may start: `settled_` when it starts afresh, else `fresh_`.
    std::size_t window_start();

    bool is_math_close_line(std::size_t ls) const {
        const std::size_t i = skip_blanks(ls);
        return i + 1 < n_ && t_[i] == '$' && t_[i + 1] == '$' && blank_rest(i + 2);
    }
    // Last answer of a closing-line search: `hit` for a search from `from`.
    struct MathSearch {
        bool known = false;
        std::size_t from = 0;
        std::size_t hit = npos;
    };
    std::size_t find_math_close(MathSearch& memo, std::size_t from);
    // Whether the "$$" at `i` opens a display-math block: [label_start, label_end) is the label
    // (empty when none). Its closing line is not looked for.
    bool math_opening(std::size_t i, std::size_t& label_start, std::size_t& label_end) const;
    // Returns where scanning goes on, or npos when the line is a Markdown line.
    std::size_t try_math(std::size_t ls, std::size_t i, std::size_t next);
    std::size_t try_open_tag(std::size_t ls, std::size_t i, std::size_t next);
    std::size_t try_stray_close(std::size_t ls, std::size_t i);

    // --- closing-line search of block components ---
    struct TagLine {
        std::string_view name;
        std::size_t lt;          // the '<'
        std::size_t line_start;  // start of its line
        bool close;              // "</Name" rather than "<Name"
    };
    struct Event {
        std::size_t line_start;
        std::size_t close_end;  // just after the closing tag's '>' (closing events)
        int delta;              // +1 opening line, -1 closing line
    };
    // The events of one name, found on first use: events_[begin, end) with next_zero_ alongside.
    // next_zero_[k]: the first event m >= k at which a depth count started at 1 just before
    // event k reaches 0, or npos. With steps of +-1 this is the first m whose prefix sum is one
    // below the prefix sum before k: bracket matching answered for every start at once.
    struct Group {
        bool built = false;
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    void index_tag_lines();
    void build_events(std::size_t group_first, std::size_t group_last, Group& g);
    // The closing event for a block tag named `name` whose search starts at line `from`.
    const Event* find_block_close(std::string_view name, std::size_t from);

    std::string_view t_;
    std::size_t n_;
    std::uint64_t base_;
    const SourceMap& sm_;
    ErrorBudget& budget_;
    std::vector<std::uint64_t>* held_;  // where held lines are reported, when asked
    // Remembers the tag reader's far searches for this body, so reading a tag at every line stays
    // linear however far each unclosed value would look.
    attributes::ReadCache cache_;

    std::vector<Segment> out_;
    std::size_t run_start_ = 0;
    // Fence runs are searched once over the body, up to `runs_scanned_to_`; `last_run_` is where
    // the last one found begins.
    std::size_t runs_scanned_to_ = 0;
    std::size_t last_run_ = npos;
    // The fenced code blocks of [window_start_, window_end_), with offsets from window_start_.
    // A window starts where the last one read found every block ended, so it reads as the whole
    // body would; when it would read much of the last one again it reads at least twice as far
    // as the text the two share, so each line is read a bounded number of times over, however
    // many lines ask.
    std::size_t window_start_ = 0;
    std::size_t window_end_ = 0;
    std::size_t fresh_ = 0;  // where the last window found every block ended
    // The last cut line unindented after a blank line (or first in the body). It starts afresh
    // when no line since the last fresh start could open an HTML block reaching over blank
    // lines: only such a block, of all that a blank line and an unindented line leave open,
    // would hold the lines after it.
    std::size_t settled_ = 0;
    std::size_t openers_to_ = 0;      // text looked at for such openers
    std::size_t last_opener_ = npos;  // the line of the last one found
    std::vector<ovra_commonmark::FencedBlock> blocks_;
    // The lines that the block pass is to read as cut out, with where scanning goes on: those
    // that the scan has cut, and every line from there to `cuts_to_` that would open a segment
    // (read ahead of the scan); then those of the window read, with offsets from its start.
    // Held lines need none: the fence that holds them passes over cuts.
    std::vector<ovra_commonmark::CutLine> cuts_;
    std::size_t cuts_to_ = 0;
    std::vector<ovra_commonmark::CutLine> window_cuts_;

    MathSearch math_;       // the scan's own searches
    MathSearch math_cuts_;  // those of cut_reach, which runs ahead of the scan

    bool tags_indexed_ = false;
    std::vector<TagLine> tag_lines_;
    std::vector<std::uint32_t> by_name_;  // tag_lines_ indices sorted by name, then by line
    std::vector<Group> groups_;           // one per position of by_name_ (used at group starts)
    std::vector<Event> events_;
    std::vector<std::size_t> next_zero_;
};

// Searches start at increasing lines. A remembered hit at or after the new start is still the
// first closing line from there, and "none from an earlier start" stays none, so every line is
// looked at once over the whole scan.
std::size_t Scanner::find_math_close(MathSearch& memo, std::size_t from) {
    if (memo.known && from >= memo.from && (memo.hit == npos || memo.hit >= from)) return memo.hit;
    std::size_t ls = from;
    std::size_t hit = npos;
    while (ls < n_) {
        if (is_math_close_line(ls)) {
            hit = ls;
            break;
        }
        ls = next_line(ls);
    }
    memo.known = true;
    memo.from = from;
    memo.hit = hit;
    return hit;
}

bool Scanner::fence_run_in(std::size_t from, std::size_t to) {
    if (to > runs_scanned_to_) {
        for (const char ch : {'`', '~'}) {
            std::size_t k = runs_scanned_to_;
            while (k < to) {
                const void* p = std::memchr(t_.data() + k, ch, to - k);
                if (p == nullptr) break;
                const std::size_t s =
                    static_cast<std::size_t>(static_cast<const char*>(p) - t_.data());
                std::size_t e = s;
                while (e < n_ && t_[e] == ch) ++e;
                if (e - s >= 3 && (last_run_ == npos || s > last_run_)) last_run_ = s;
                k = e;
            }
        }
        runs_scanned_to_ = to;
    }
    return last_run_ != npos && last_run_ >= from && last_run_ < to;
}

std::size_t Scanner::cut_reach(std::size_t ls) {
    const std::size_t le = line_end(ls);
    const std::size_t next = le < n_ ? le + 1 : n_;
    const std::size_t i = skip_blanks(ls);
    if (i + 1 >= le) return npos;
    if (t_[i] == '$' && t_[i + 1] == '$') {
        std::size_t label_start = 0;
        std::size_t label_end = 0;
        if (!math_opening(i, label_start, label_end)) return npos;
        const std::size_t close = find_math_close(math_cuts_, next);
        return close == npos ? npos : next_line(skip_blanks(close));
    }
    if (t_[i] != '<') return npos;
    if (ovra_base::is_ascii_upper(t_[i + 1])) {
        auto r = tags::try_parse_open_tag(t_, i, base_, sm_, &cache_, tags::Quote::Omitted);
        if (std::holds_alternative<tags::TagError>(r)) return next;
        auto* o = std::get_if<tags::OpenTag>(&r);
        if (o == nullptr) return npos;
        const std::size_t te = o->end_local;
        const bool blank = blank_rest(te);
        if (o->tag.self_closing) return blank ? next_line(te) : npos;
        if (blank) {
            const std::size_t from = line_end(te) < n_ ? line_end(te) + 1 : n_;
            const Event* close = from < n_ ? find_block_close(o->tag.name, from) : nullptr;
            return close == nullptr ? n_ : next_line(close->close_end - 1);
        }
        const std::size_t tle = line_end(te);
        std::string needle;
        needle.reserve(o->tag.name.size() + 3);
        needle.append("</").append(o->tag.name).push_back('>');
        const std::size_t k = t_.substr(te, tle - te).find(needle);
        if (k == npos || !blank_rest(te + k + needle.size())) return npos;
        return tle < n_ ? tle + 1 : n_;
    }
    if (t_[i + 1] == '/' && i + 2 < n_ && ovra_base::is_ascii_upper(t_[i + 2])) {
        auto c = tags::try_parse_close_tag(t_, i);
        if (!c || !blank_rest(c->end_local)) return npos;
        return next_line(c->end_local - 1);
    }
    return npos;
}

bool Scanner::opens_long_html(std::size_t i) const {
    std::size_t ls = i;
    while (ls > 0 && i - ls < 4 && t_[ls - 1] == ' ') --ls;
    if (ls > 0 && t_[ls - 1] != '\n') return false;
    if (i + 1 >= n_) return false;
    if (t_[i + 1] == '!' || t_[i + 1] == '?') return true;
    for (const std::string_view name : {"script", "pre", "style", "textarea"}) {
        const std::size_t e = i + 1 + name.size();
        if (e > n_ || !ovra_base::equals_ignore_ascii_case(t_.substr(i + 1, name.size()), name))
            continue;
        if (e == n_ || t_[e] == ' ' || t_[e] == '\t' || t_[e] == '>' || t_[e] == '\n' ||
            t_[e] == '\r')
            return true;
    }
    return false;
}

void Scanner::note_cut(std::size_t ls) {
    if (t_[ls] == ' ' || t_[ls] == '\t') return;
    if (ls > 0) {
        std::size_t k = ls - 1;  // the line feed before the line
        while (k > 0 && (t_[k - 1] == ' ' || t_[k - 1] == '\t' || t_[k - 1] == '\r')) --k;
        if (k > 0 && t_[k - 1] != '\n') return;
    }
    settled_ = ls;
}

std::size_t Scanner::window_start() {
    if (settled_ <= fresh_) return fresh_;
    if (last_opener_ != npos && last_opener_ >= fresh_) return fresh_;
    std::size_t k = std::max(openers_to_, fresh_);
    while (k < settled_) {
        const void* p = std::memchr(t_.data() + k, '<', settled_ - k);
        if (p == nullptr) break;
        const std::size_t i = static_cast<std::size_t>(static_cast<const char*>(p) - t_.data());
        if (opens_long_html(i)) {
            last_opener_ = i;
            openers_to_ = i + 1;
            return fresh_;
        }
        k = i + 1;
    }
    openers_to_ = settled_;
    return settled_;
}

void Scanner::read_window(std::size_t ls) {
    const std::size_t start = window_start();
    std::size_t end = next_line(ls);
    // Text that this window shares with the last one is read again. A little of it costs less
    // than reading ahead; past that the window reads at least as far again.
    const std::size_t shared = window_end_ - std::min(window_end_, start);
    if (shared > kShortReread) {
        const std::size_t twice = start + 2 * shared;
        if (twice >= n_)
            end = n_;
        else if (twice > end)
            end = t_[twice - 1] == '\n' ? twice : next_line(twice);
    }
    // The scan has decided every line before `ls` and noted its cuts.
    for (cuts_to_ = std::max(cuts_to_, ls); cuts_to_ < end; cuts_to_ = next_line(cuts_to_)) {
        const std::size_t reach = cut_reach(cuts_to_);
        if (reach != npos) cuts_.push_back(ovra_commonmark::CutLine{cuts_to_, reach});
    }
    window_cuts_.clear();
    auto first = std::lower_bound(
        cuts_.begin(), cuts_.end(), start,
        [](const ovra_commonmark::CutLine& c, std::size_t at) { return c.start < at; });
    for (; first != cuts_.end() && first->start < end; ++first)
        window_cuts_.push_back(
            ovra_commonmark::CutLine{first->start - start, first->resume - start});
    std::size_t fresh = 0;
    ovra_commonmark::fenced_code_blocks(t_.substr(start, end - start), window_cuts_, blocks_,
                                        &fresh);
    window_start_ = start;
    window_end_ = end;
    fresh_ = start + fresh;
}

bool Scanner::held_by_fence(std::size_t ls) {
    if (!fence_run_in(run_start_, ls)) return false;
    if (window_end_ <= ls) read_window(ls);
    const std::size_t at = ls - window_start_;
    // The last block that opens before the line holds it if it reaches past the line's start.
    auto it = std::upper_bound(
        blocks_.begin(), blocks_.end(), at,
        [](std::size_t v, const ovra_commonmark::FencedBlock& b) { return v < b.start; });
    const bool held = it != blocks_.begin() && at < std::prev(it)->end;
    if (held && held_ != nullptr) held_->push_back(base_ + ls);
    return held;
}

bool Scanner::math_opening(std::size_t i, std::size_t& label_start, std::size_t& label_end) const {
    std::size_t j = skip_blanks(i + 2);
    label_start = label_end = j;
    if (j < n_ && t_[j] == '{') {
        if (j + 2 >= n_ || t_[j + 1] != '#' || !is_label_start(t_[j + 2])) return false;
        std::size_t k = j + 3;
        while (k < n_ && is_label_char(t_[k])) ++k;
        if (k >= n_ || t_[k] != '}') return false;
        label_start = j + 2;
        label_end = k;
        j = k + 1;
    }
    // The rest must be blank and end with a line feed: an opening line that ends the text opens
    // nothing.
    while (j < n_ && (t_[j] == ' ' || t_[j] == '\t' || t_[j] == '\r')) ++j;
    return j < n_ && t_[j] == '\n';
}

std::size_t Scanner::try_math(std::size_t ls, std::size_t i, std::size_t next) {
    std::size_t label_start = 0;
    std::size_t label_end = 0;
    if (!math_opening(i, label_start, label_end)) return npos;
    std::optional<std::string> label;
    if (label_end > label_start) label.emplace(t_.substr(label_start, label_end - label_start));
    const std::size_t close = find_math_close(math_, next);
    if (close == npos || held_by_fence(ls)) return npos;
    const std::size_t dollars = skip_blanks(close);
    emit(Segment::Math{std::move(label), base_ + i, base_ + next, base_ + close,
                       base_ + dollars + 2},
         ls);
    return next_line(dollars);
}

void Scanner::index_tag_lines() {
    tags_indexed_ = true;
    for (std::size_t ls = 0; ls < n_; ls = next_line(ls)) {
        const std::size_t i = skip_blanks(ls);
        if (i + 1 >= n_ || t_[i] != '<') continue;
        std::size_t k = i + 1;
        bool close = false;
        if (t_[k] == '/') {
            close = true;
            ++k;
        }
        if (k >= n_ || !ovra_base::is_ascii_upper(t_[k])) continue;
        const std::size_t name_start = k;
        while (k < n_ && tags::is_tag_name_char(t_[k])) ++k;
        tag_lines_.push_back(TagLine{t_.substr(name_start, k - name_start), i, ls, close});
    }
    // Grouping by sorting rather than a map from names: no allocation per name, and a document
    // of many distinct names stays cheap.
    by_name_.resize(tag_lines_.size());
    for (std::size_t k = 0; k < by_name_.size(); ++k) by_name_[k] = static_cast<std::uint32_t>(k);
    std::stable_sort(by_name_.begin(), by_name_.end(), [this](std::uint32_t a, std::uint32_t b) {
        return tag_lines_[a].name < tag_lines_[b].name;
    });
    groups_.resize(by_name_.size());
}

void Scanner::build_events(std::size_t group_first, std::size_t group_last, Group& g) {
    g.built = true;
    g.begin = events_.size();
    for (std::size_t k = group_first; k < group_last; ++k) {
        const TagLine& tl = tag_lines_[by_name_[k]];
        if (tl.close) {
            auto c = tags::try_parse_close_tag(t_, tl.lt);
            if (c && blank_rest(c->end_local))
                events_.push_back(Event{tl.line_start, c->end_local, -1});
        } else {
            // Only whether the line opens a block tag matters here, never an error's message.
            auto r = tags::try_parse_open_tag(t_, tl.lt, base_, sm_, &cache_, tags::Quote::Omitted);
            if (auto* o = std::get_if<tags::OpenTag>(&r);
                o && !o->tag.self_closing && blank_rest(o->end_local))
                events_.push_back(Event{tl.line_start, 0, +1});
        }
    }
    g.end = events_.size();
    const std::size_t m = g.end - g.begin;
    next_zero_.resize(events_.size(), npos);
    // Prefix sums P[0..m] lie in [-m, m]; walking backwards, `latest[v]` is the smallest event
    // index j seen so far with P[j + 1] == v.
    std::vector<long> prefix(m + 1, 0);
    for (std::size_t k = 0; k < m; ++k) prefix[k + 1] = prefix[k] + events_[g.begin + k].delta;
    const long offset = static_cast<long>(m);
    std::vector<std::size_t> latest(2 * m + 1, npos);
    for (std::size_t j = m; j-- > 0;) {
        latest[static_cast<std::size_t>(prefix[j + 1] + offset)] = j;
        const long want = prefix[j] - 1;
        if (want >= -offset) {
            const std::size_t hit = latest[static_cast<std::size_t>(want + offset)];
            next_zero_[g.begin + j] = hit == npos ? npos : g.begin + hit;
        }
    }
}

const Scanner::Event* Scanner::find_block_close(std::string_view name, std::size_t from) {
    if (!tags_indexed_) index_tag_lines();
    auto [lo, hi] = std::equal_range(
        by_name_.begin(), by_name_.end(), name, [this](const auto& a, const auto& b) {
            if constexpr (std::is_same_v<std::decay_t<decltype(a)>, std::string_view>)
                return a < tag_lines_[b].name;
            else
                return tag_lines_[a].name < b;
        });
    if (lo == hi) return nullptr;
    const std::size_t first = static_cast<std::size_t>(lo - by_name_.begin());
    Group& g = groups_[first];
    if (!g.built) build_events(first, static_cast<std::size_t>(hi - by_name_.begin()), g);
    auto k0 = std::lower_bound(events_.begin() + static_cast<long>(g.begin),
                               events_.begin() + static_cast<long>(g.end), from,
                               [](const Event& e, std::size_t f) { return e.line_start < f; });
    if (k0 == events_.begin() + static_cast<long>(g.end)) return nullptr;
    const std::size_t j = next_zero_[static_cast<std::size_t>(k0 - events_.begin())];
    return j == npos ? nullptr : &events_[j];
}

std::size_t Scanner::try_open_tag(std::size_t ls, std::size_t i, std::size_t next) {
    auto r = tags::try_parse_open_tag(t_, i, base_, sm_, &cache_, quote_for(budget_));
    if (auto* e = std::get_if<tags::TagError>(&r)) {
        if (held_by_fence(ls)) return npos;
        // Lines of a faulty tag that spans several lines are scanned again as ordinary lines.
        emit(make_error(std::move(e->message), e->start, e->end), ls);
        return next;
    }
    auto* o = std::get_if<tags::OpenTag>(&r);
    if (o == nullptr) return npos;
    const std::size_t te = o->end_local;
    const bool blank = blank_rest(te);
    if (o->tag.self_closing) {
        if (!blank || held_by_fence(ls)) return npos;
        const std::size_t resume = next_line(te);
        emit(Segment::SelfClosing{std::move(o->tag)}, ls);
        return resume;
    }
    if (blank) {
        if (held_by_fence(ls)) return npos;
        const std::size_t from = line_end(te) < n_ ? line_end(te) + 1 : n_;
        const Event* close = from < n_ ? find_block_close(o->tag.name, from) : nullptr;
        if (close == nullptr) {
            // Nothing after the '<' gives further segments.
            std::string message = "Unclosed tag <" + o->tag.name + ">";
            std::string_view rest = t_.substr(i);
            const std::size_t keep = budget_.admit(rest);
            emit(Segment::Error{std::move(message), std::string(rest.substr(0, keep)), base_ + i,
                                base_ + i + keep},
                 ls);
            return n_;
        }
        const std::size_t resume = next_line(close->close_end - 1);
        emit(Segment::Component{std::move(o->tag), base_ + from, base_ + close->line_start,
                                base_ + close->close_end},
             ls);
        return resume;
    }
    // One-line form: "<Name ...>body</Name>" with nothing but blanks after it.
    const std::size_t le = line_end(te);
    std::string needle;
    needle.reserve(o->tag.name.size() + 3);
    needle.append("</").append(o->tag.name).push_back('>');
    const std::size_t k = t_.substr(te, le - te).find(needle);
    if (k == npos) return npos;
    const std::size_t close_start = te + k;
    const std::size_t close_end = close_start + needle.size();
    if (!blank_rest(close_end) || held_by_fence(ls)) return npos;
    emit(Segment::Component{std::move(o->tag), base_ + te, base_ + close_start, base_ + close_end},
         ls);
    return le < n_ ? le + 1 : n_;
}

std::size_t Scanner::try_stray_close(std::size_t ls, std::size_t i) {
    auto c = tags::try_parse_close_tag(t_, i);
    if (!c || !blank_rest(c->end_local) || held_by_fence(ls)) return npos;
    const std::size_t resume = next_line(c->end_local - 1);
    emit(make_error("Unexpected closing tag </" + c->name + ">", base_ + i, base_ + c->end_local),
         ls);
    return resume;
}

std::vector<Segment> Scanner::run() {
    std::size_t ls = 0;
    while (ls < n_) {
        const std::size_t le = line_end(ls);
        const std::size_t next = le < n_ ? le + 1 : n_;
        const std::size_t i = skip_blanks(ls);
        const char c = i < le ? t_[i] : '\n';

        std::size_t resume = npos;
        if (c == '$' && i + 1 < n_ && t_[i + 1] == '$') {
            resume = try_math(ls, i, next);
        } else if (c == '<' && i + 1 < n_) {
            if (ovra_base::is_ascii_upper(t_[i + 1]))
                resume = try_open_tag(ls, i, next);
            else if (t_[i + 1] == '/' && i + 2 < n_ && ovra_base::is_ascii_upper(t_[i + 2]))
                resume = try_stray_close(ls, i);
        }
        if (resume == npos) {
            ls = next;  // a Markdown line: it only extends the pending run
        } else {
            note_cut(ls);
            if (ls >= cuts_to_) cuts_.push_back(ovra_commonmark::CutLine{ls, resume});
            ls = resume;
            run_start_ = resume;
        }
    }
    flush_markdown(out_, run_start_, n_, base_);
    return std::move(out_);
}

}  // namespace

std::vector<Segment> scan_segments(std::string_view body, std::uint64_t base,
                                   const SourceMap& source_map, ErrorBudget& budget,
                                   std::vector<std::uint64_t>* held) {
    return Scanner(body, base, source_map, budget, held).run();
}

std::vector<Segment> scan_segments(std::string_view body, std::uint64_t base,
                                   const SourceMap& source_map, ErrorBudget& budget) {
    return scan_segments(body, base, source_map, budget, nullptr);
}

std::vector<Segment> scan_segments(std::string_view body, std::uint64_t base,
                                   const SourceMap& source_map) {
    ErrorBudget budget(body.size());
    return scan_segments(body, base, source_map, budget);
}

}  // namespace ovra_parser::scanner
