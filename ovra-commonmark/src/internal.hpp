// What the block pass, the inline pass and the emitter share: the document, line prefixes, pass entry points.
#pragma once

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "arena.hpp"
#include "scan.hpp"
#include "tree.hpp"

namespace ovra_commonmark::detail {

struct LinkData {
    LinkType type;
    std::string_view dest, title, id;
};

struct RefDef {
    std::string_view dest;
    std::string_view title;
};

// What the block pass leaves for the inline pass and the emitter.
struct Document {
    std::string_view text;
    Bytes bytes;
    Tree tree;
    Events::Storage* store = nullptr;
    std::vector<LinkData> links;
    std::vector<std::span<const Alignment>> alignments;
    std::unordered_map<std::string, RefDef> refdefs;  // key: case-folded label
    std::unordered_set<std::string> footdefs;         // case-folded labels
    // Lines that the caller cuts out where no fenced code block holds them (empty for `parse`).
    std::span<const CutLine> cuts;

    // Where reading goes on when the line starting at `line_start` is cut out.
    std::optional<std::size_t> cut_resume(std::size_t line_start) const {
        if (cuts.empty()) return std::nullopt;
        auto it = std::lower_bound(cuts.begin(), cuts.end(), line_start,
                                   [](const CutLine& c, std::size_t at) { return c.start < at; });
        if (it == cuts.end() || it->start != line_start) return std::nullopt;
        return std::min(it->resume, text.size());
    }

    std::string_view slice(std::size_t a, std::size_t b) const { return text.substr(a, b - a); }
    std::string_view save(std::string_view s) { return store->save(s); }
    static std::string fold_key(std::string_view label) {
        std::string k;
        append_casefold(k, label);
        return k;
    }
};

// A line's container prefix, scanned column by column (tabs count to the next multiple of 4).
struct LineStart {
    Bytes b;
    std::size_t tab_start = 0;
    std::size_t ix = 0;
    std::size_t spaces_remaining = 0;
    std::size_t min_hrule_offset = 0;

    explicit LineStart(Bytes bytes) : b(bytes) {}

    std::size_t scan_space_inner(std::size_t n) {
        std::size_t from_rem = std::min(n, spaces_remaining);
        spaces_remaining -= from_rem;
        n -= from_rem;
        while (n > 0 && ix < b.n) {
            u8 c = b.p[ix];
            if (c == ' ') {
                ++ix;
                --n;
            } else if (c == '\t') {
                std::size_t spaces = 4 - (ix - tab_start) % 4;
                ++ix;
                tab_start = ix;
                std::size_t k = std::min(n, spaces);
                n -= k;
                spaces_remaining = spaces - k;
            } else {
                break;
            }
        }
        return n;
    }
    bool scan_space(std::size_t n) { return scan_space_inner(n) == 0; }
    std::size_t scan_space_upto(std::size_t n) { return n - scan_space_inner(n); }
    void scan_all_space() {
        spaces_remaining = 0;
        ix += scan_while(b.from(ix), [](u8 c) { return c == ' ' || c == '\t'; });
    }
    bool is_at_eol() const { return ix >= b.n || is_nl(b.p[ix]); }
    bool scan_ch(u8 c) {
        if (ix < b.n && b.p[ix] == c) {
            ++ix;
            return true;
        }
        return false;
    }
    bool scan_blockquote_marker() {
        LineStart save = *this;
        scan_space(3);
        if (scan_ch('>')) {
            scan_space(1);
            return true;
        }
        *this = save;
        return false;
    }
    std::optional<std::size_t> finish_list_marker(std::size_t indent) {
        // only a space, a tab or the end of the line may follow a marker (not \v or \f)
        if (ix < b.n && b.p[ix] != ' ' && b.p[ix] != '\t' && !is_nl(b.p[ix])) return std::nullopt;
        LineStart save = *this;
        if (scan_blank_line(b.from(ix))) return indent + 1;
        std::size_t post = scan_space_upto(5);
        if (post == 0) {
            *this = save;
            return std::nullopt;
        }
        if (post < 5) return indent + post;
        *this = save;
        scan_space(1);
        return indent + 1;
    }
    struct Marker {
        u8 ch;
        std::uint64_t index;
        std::size_t indent;
    };
    // The marker itself; `indent` columns of indentation were already consumed before it.
    std::optional<Marker> scan_list_marker(std::size_t indent = 0) {
        // most lines start with neither marker kind: decide that before saving any state
        if (indent >= 4 || ix >= b.n) return std::nullopt;
        const u8 c = b.p[ix];
        if (c != '-' && c != '+' && c != '*' && !is_ascii_digit(c)) return std::nullopt;
        LineStart save = *this;
        if (c == '-' || c == '+' || c == '*') {
            if (ix >= min_hrule_offset) {
                std::size_t fail;
                if (scan_hrule_ok(b.from(ix), &fail)) {
                    *this = save;
                    return std::nullopt;
                }
                min_hrule_offset = ix + fail;
            }
            ++ix;
            if (auto ind = finish_list_marker(indent + 1)) return Marker{c, 0, *ind};
        } else if (is_ascii_digit(c)) {
            std::size_t start_ix = ix;
            std::uint64_t val = 0;
            while (ix < b.n && is_ascii_digit(b.p[ix]) && ix - start_ix < 10) {
                val = val * 10 + (b.p[ix] - '0');
                ++ix;
            }
            std::size_t count = ix - start_ix;
            if (count <= 9 && ix < b.n && (b.p[ix] == '.' || b.p[ix] == ')')) {
                u8 ch = b.p[ix];
                ++ix;
                if (auto ind = finish_list_marker(indent + count + 1)) return Marker{ch, val, *ind};
            }
        }
        *this = save;
        return std::nullopt;
    }
    std::optional<bool> scan_task_list_marker() {
        LineStart save = *this;
        scan_space(3);
        if (!scan_ch('[')) {
            *this = save;
            return std::nullopt;
        }
        bool checked;
        int c = b.at(ix);
        if (c >= 0 && is_ws_no_nl(c))
            checked = false;
        else if (c == 'x' || c == 'X')
            checked = true;
        else {
            *this = save;
            return std::nullopt;
        }
        ++ix;
        if (!scan_ch(']') || !(ix < b.n && is_ws_no_nl(b.p[ix]))) {
            *this = save;
            return std::nullopt;
        }
        return checked;
    }
    std::optional<std::size_t> scan_definition_marker() {
        LineStart save = *this;
        std::size_t indent = scan_space_upto(4);
        if (indent < 4 && scan_ch(':')) {
            return indent + 1 + scan_space_upto(4);
        }
        *this = save;
        return std::nullopt;
    }
};

// Matches the open containers against a line's prefix; returns how many continue.
std::size_t scan_containers(const Tree& tree, LineStart& ls);

inline std::size_t skip_container_prefixes(const Tree& tree, Bytes b) {
    LineStart ls(b);
    scan_containers(tree, ls);
    return ls.ix;
}

// An HTML open or closing tag at the start of `data` (which begins with '<'). With a tree, line
// breaks may occur inside the tag and the next line's container prefixes are skipped; `buffer`
// then receives the tag text without them (left empty when nothing was skipped).
std::optional<std::size_t> scan_html_tag(Bytes data, const Tree* tree, std::string* buffer);

void run_block_pass(Document& doc);
void emit_events(Document& doc, PodVector<Event>& out);

}  // namespace ovra_commonmark::detail
