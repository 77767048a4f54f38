// Two passes over a region's finished nodes: text runs that hold citation syntax are read again as
// one piece, and "{lang}" after inline code becomes its language. Both go through the tree's own
// walk, whose stack is its own, so nesting depth never deepens the C++ stack.
#include <cstring>  // memchr
#include <utility>

#include <ovra_ast/walk.hpp>
#include <ovra_base/ascii.hpp>

#include "markdown.hpp"
#include "text.hpp"  // append_processed_text

namespace ovra_parser::markdown {

using ovra_ast::Node;
using ovra_ast::NodeKind;

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Visits the children lists below `root` bottom-up, each list after all the lists below it (the
// order in which recursion would finish them), calling `visit(list, reread)`: `reread` tells a list
// reached from `root` through entered kinds only. Lists below other kinds are visited only when
// `below_all` is set.
template <class Visit>
void walk_lists(std::vector<Node>& root, bool below_all, Visit&& visit) {
    ovra_ast::walk_tree(
        root, true,
        [below_all](Node& n, bool& reread) {
            reread = reread && ovra_ast::enters<ovra_ast::Walk::Merge>(n.kind);
            return reread || below_all;
        },
        [&visit](std::vector<Node>& list, bool reread) { visit(list, reread); });
}

// Visits `root` and every children list of the entered kinds below it, bottom-up.
template <class Visit>
void for_each_list_post_order(std::vector<Node>& root, Visit&& visit) {
    walk_lists(root, false, [&visit](std::vector<Node>& list, bool) { visit(list); });
}

// Whether a run's source holds citation or cross-reference syntax that the library may have split
// over several text events. One backward pass keeps, for every '[', the first ']' and '@' after it.
bool needs_reread(std::string_view src) {
    if (src.size() < 2 || std::memchr(src.data(), '@', src.size()) == nullptr) return false;
    if (holds_reference_opener(src)) return true;
    const std::size_t last = src.size() - 1;
    std::size_t next_close = npos;
    std::size_t next_at = npos;
    for (std::size_t i = src.size(); i-- > 0;) {
        const char c = src[i];
        if (c == ']') {
            next_close = i;
        } else if (c == '@') {
            next_at = i;
        } else if (c == '[' && i != last && next_close != npos && next_at != npos &&
                   next_at < next_close && (next_close == last || src[next_close + 1] != '(')) {
            return true;
        }
    }
    return false;
}

void merge_runs(std::vector<Node>& list, const SourceMap& sm, std::string_view doc) {
    std::vector<Node> out;
    bool rebuilt = false;
    std::size_t i = 0;
    while (i < list.size()) {
        if (list[i].kind != NodeKind::Text) {
            if (rebuilt) out.push_back(std::move(list[i]));
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < list.size() && list[j].kind == NodeKind::Text) ++j;
        const std::uint64_t start = list[i].as<ovra_ast::TextNode>().position.start.offset;
        const std::uint64_t end = list[j - 1].as<ovra_ast::TextNode>().position.end.offset;
        std::string_view src;
        if (start < end && end <= doc.size()) src = doc.substr(start, end - start);
        if (needs_reread(src)) {
            if (!rebuilt) {
                out.reserve(list.size());
                for (std::size_t k = 0; k < i; ++k) out.push_back(std::move(list[k]));
                rebuilt = true;
            }
            text::append_processed_text(out, src, start, sm);
        } else if (rebuilt) {
            for (std::size_t k = i; k < j; ++k) out.push_back(std::move(list[k]));
        }
        i = j;
    }
    if (rebuilt) list = std::move(out);
}

bool is_hint(std::string_view h) {
    if (h.empty()) return false;
    if (!ovra_base::is_ascii_letter(h[0])) return false;
    for (std::size_t k = 1; k < h.size(); ++k) {
        const char c = h[k];
        if (!ovra_base::is_ascii_alnum(c) && c != '-' && c != '_') return false;
    }
    return true;
}

// Whether some inline code in `list` is followed by text that starts with '{': most lists have
// none, and a read-only look for it is far cheaper than the compacting loop below.
bool may_hold_hint(const std::vector<Node>& list) {
    for (std::size_t i = 0; i + 1 < list.size(); ++i) {
        if (list[i].kind != NodeKind::CodeInline || list[i + 1].kind != NodeKind::Text) continue;
        const std::string_view v = list[i + 1].as<ovra_ast::TextNode>().value;
        if (!v.empty() && v[0] == '{') return true;
    }
    return false;
}

void apply_hints(std::vector<Node>& list) {
    if (!may_hold_hint(list)) return;
    std::size_t removed = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (removed > 0) list[i - removed] = std::move(list[i]);
        Node& code = list[i - removed];
        if (code.kind != NodeKind::CodeInline || i + 1 >= list.size() ||
            list[i + 1].kind != NodeKind::Text)
            continue;
        auto& text = list[i + 1].as<ovra_ast::TextNode>();
        const std::string_view v = text.value;
        if (v.empty() || v[0] != '{') continue;
        const std::size_t k = v.find('}');
        if (k == npos || !is_hint(v.substr(1, k - 1))) continue;
        code.as<ovra_ast::CodeInlineNode>().lang.emplace(v.substr(1, k - 1));
        if (k + 1 == v.size()) {
            ++removed;  // nothing follows the '}': the text node goes
            ++i;
        } else {
            text.value.erase(0, k + 1);  // the position still covers the braces
        }
    }
    list.resize(list.size() - removed);
}

}  // namespace

std::vector<Node> merge_and_process_text_nodes(std::vector<Node> nodes, const SourceMap& source_map,
                                               std::string_view document) {
    for_each_list_post_order(
        nodes, [&](std::vector<Node>& list) { merge_runs(list, source_map, document); });
    return nodes;
}

bool holds_reference_opener(std::string_view src) {
    return src.find("[@") != npos || src.find("{@") != npos;
}

void for_each_list_not_reread(std::vector<Node>& root,
                              const std::function<void(std::vector<Node>&)>& visit) {
    walk_lists(root, true, [&visit](std::vector<Node>& list, bool reread) {
        if (!reread) visit(list);
    });
}

std::vector<Node> apply_inline_code_lang_hints(std::vector<Node> nodes) {
    for_each_list_post_order(nodes, [](std::vector<Node>& list) { apply_hints(list); });
    return nodes;
}

}  // namespace ovra_parser::markdown
