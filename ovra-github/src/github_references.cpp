// GitHub references: issue numbers, mentions and commit hashes in running text become links.
#include "ovra_github/github.hpp"

#include <cstring>

#include "ovra_ast/walk.hpp"
#include "ovra_base/ascii.hpp"

namespace ovra_github {

using ovra_ast::Node;
using ovra_ast::NodeKind;
using ovra_ast::Point;
using ovra_ast::Position;

namespace {

// GitHub shows a commit by the first seven characters of its hash, and no shorter run of hex
// digits is taken for one; a full SHA-1 hash has forty.
constexpr std::size_t kShortHashLength = 7;
constexpr std::size_t kFullHashLength = 40;

using ovra_base::is_ascii_alnum;
using ovra_base::is_ascii_digit;
using ovra_base::is_ascii_hex_digit;
using ovra_base::is_ascii_hex_letter;
using ovra_base::is_ascii_letter;

bool is_name_byte(unsigned char c) { return is_ascii_alnum(c) || c == '-' || c == '_'; }
// Vertical tab is deliberately not among them.
bool is_mention_space(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

Node make_link(const Reference& ref, std::string_view repo, std::string_view base,
               const Position& where) {
    ovra_ast::LinkNode link;
    std::string label;
    link.url.assign(base);
    switch (ref.kind) {
        case ReferenceKind::Issue:
            link.url += '/';
            link.url += repo;
            link.url += "/issues/";
            link.url += ref.value;
            label = "#" + ref.value;
            break;
        case ReferenceKind::Mention:
            link.url += '/';
            link.url += ref.value;
            label = "@" + ref.value;
            break;
        case ReferenceKind::Commit:
            link.url += '/';
            link.url += repo;
            link.url += "/commit/";
            link.url += ref.value;
            label = ref.value.substr(0, kShortHashLength);
            break;
    }
    link.children.push_back(Node::text(std::move(label), where));
    link.position = where;
    return Node(std::move(link));
}

// The points of a text value's bytes, asked for in ascending order. A line feed of the value ends
// its line, as in the parser's positions, so the point just after one is column 1 of the next
// line. Each byte is looked at once, however many pieces the value splits into.
class ValuePoints {
public:
    ValuePoints(std::string_view value, const Point& start) : value_(value), start_(start) {}

    Point at(std::uint64_t s) {
        while (scanned_ < s) {
            const void* lf = std::memchr(value_.data() + scanned_, '\n', s - scanned_);
            if (lf == nullptr) {
                scanned_ = s;
                break;
            }
            scanned_ = static_cast<std::uint64_t>(static_cast<const char*>(lf) - value_.data()) + 1;
            ++line_feeds_;
            line_start_ = scanned_;
        }
        const std::uint64_t column = line_feeds_ == 0 ? start_.column + s : s - line_start_ + 1;
        return Point{start_.line + line_feeds_, column, start_.offset + s};
    }

private:
    std::string_view value_;
    Point start_;
    std::uint64_t scanned_ = 0;     // the line feeds before this byte are counted
    std::uint64_t line_feeds_ = 0;  // how many there are
    std::uint64_t line_start_ = 0;  // just after the last of them
};

// Appends to `out` the pieces of a text node that holds `refs`.
void split_text(ovra_ast::TextNode& text, const std::vector<Reference>& refs, std::string_view repo,
                std::string_view base, std::vector<Node>& out) {
    const std::string& value = text.value;
    ValuePoints points(value, text.position.start);
    std::uint64_t from = 0;
    Point from_point = points.at(0);
    for (const Reference& ref : refs) {
        const Point ref_start = points.at(ref.start);
        if (ref.start > from)
            out.push_back(
                Node::text(value.substr(from, ref.start - from), Position{from_point, ref_start}));
        from_point = points.at(ref.end);
        out.push_back(make_link(ref, repo, base, Position{ref_start, from_point}));
        from = ref.end;
    }
    if (from < value.size())
        out.push_back(
            Node::text(value.substr(from), Position{from_point, points.at(value.size())}));
}

// Rewrites the text nodes of one list. The list is rebuilt once, only when something is
// linked, so a long list of text nodes stays linear.
void rewrite_list(std::vector<Node>& nodes, std::string_view repo, std::string_view base) {
    std::size_t i = 0;
    std::vector<Reference> refs;
    for (; i < nodes.size(); ++i) {
        if (nodes[i].kind != NodeKind::Text) continue;
        refs = find_references(nodes[i].as<ovra_ast::TextNode>().value);
        if (!refs.empty()) break;
    }
    if (i == nodes.size()) return;

    std::vector<Node> rebuilt;
    rebuilt.reserve(nodes.size() + 2 * refs.size() + 1);
    for (std::size_t k = 0; k < i; ++k) rebuilt.push_back(std::move(nodes[k]));
    split_text(nodes[i].as<ovra_ast::TextNode>(), refs, repo, base, rebuilt);
    for (++i; i < nodes.size(); ++i) {
        if (nodes[i].kind == NodeKind::Text) {
            auto& text = nodes[i].as<ovra_ast::TextNode>();
            refs = find_references(text.value);
            if (!refs.empty()) {
                split_text(text, refs, repo, base, rebuilt);
                continue;
            }
        }
        rebuilt.push_back(std::move(nodes[i]));
    }
    nodes = std::move(rebuilt);
}

// The end of the numeric character reference ("&#35;", "&#x23;") whose "#" is at `hash`, or 0
// when none is there. Its text stands for one character as written, so nothing in it is a
// reference.
std::size_t char_reference_end(std::string_view text, std::size_t hash) {
    const std::size_t n = text.size();
    if (hash == 0 || text[hash - 1] != '&') return 0;
    std::size_t j = hash + 1;
    const bool hex = j < n && (text[j] == 'x' || text[j] == 'X');
    if (hex) ++j;
    const std::size_t digits = j;
    const std::size_t most = hex ? 6 : 7;
    while (j < n && j - digits < most &&
           (hex ? is_ascii_hex_digit(static_cast<unsigned char>(text[j]))
                : is_ascii_digit(static_cast<unsigned char>(text[j]))))
        ++j;
    if (j == digits || j >= n || text[j] != ';') return 0;
    return j + 1;
}

}  // namespace

std::vector<Reference> find_references(std::string_view text) {
    std::vector<Reference> refs;
    const std::size_t n = text.size();
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = at(i);
        if (b == '#') {
            if (const std::size_t end = char_reference_end(text, i)) {
                i = end;
                continue;
            }
            std::size_t j = i + 1;
            while (j < n && is_ascii_digit(at(j))) ++j;
            if (j > i + 1 && (i == 0 || !is_ascii_alnum(at(i - 1)))) {
                refs.push_back(
                    {std::string(text.substr(i + 1, j - i - 1)), i, j, ReferenceKind::Issue});
                i = j;
            } else {
                i = j + 1;
            }
        } else if (b == '@') {
            std::size_t j = i + 1;
            while (j < n && is_name_byte(at(j))) ++j;
            if (j > i + 1 && (i == 0 || is_mention_space(at(i - 1)))) {
                refs.push_back(
                    {std::string(text.substr(i + 1, j - i - 1)), i, j, ReferenceKind::Mention});
                i = j;
            } else {
                i = j + 1;
            }
        } else if (is_ascii_hex_digit(b) && (i == 0 || !is_ascii_alnum(at(i - 1)))) {
            std::size_t j = i;
            bool has_letter = false;
            while (j < n && is_ascii_hex_digit(at(j))) {
                has_letter = has_letter || is_ascii_hex_letter(at(j));
                ++j;
            }
            const std::size_t len = j - i;
            if (len >= kShortHashLength && len <= kFullHashLength &&
                (j == n || !is_ascii_letter(at(j))) && has_letter) {
                refs.push_back({std::string(text.substr(i, len)), i, j, ReferenceKind::Commit});
                i = j;
            } else {
                i = j + 1;
            }
        } else {
            ++i;
        }
    }
    return refs;
}

void transform_nodes(std::vector<Node>& nodes, std::string_view repo, std::string_view base_url) {
    // Each list is rewritten before the walk goes into it, and is not touched again.
    rewrite_list(nodes, repo, base_url);
    ovra_ast::walk_entering(nodes, [&](Node& node) {
        if (!ovra_ast::enters<ovra_ast::Walk::Links>(node.kind)) return false;
        if (auto* kids = node.children()) rewrite_list(*kids, repo, base_url);
        return true;
    });
}

GithubReferences::GithubReferences() : base_url_(kGithubWebRoot) {}

GithubReferences::GithubReferences(std::string repo)
    : repo_(std::move(repo)), base_url_(kGithubWebRoot) {}

void GithubReferences::transform(ovra_ast::Root& root, std::string_view) const {
    std::string_view repo = repo_;
    if (repo.empty()) {
        if (!root.frontmatter || !root.frontmatter->is_object()) return;
        auto it = root.frontmatter->find("github");
        if (it == root.frontmatter->end() || !it->is_string()) return;
        repo = it->get_ref<const std::string&>();
    }
    transform_nodes(root.children, repo, base_url_);
}

}  // namespace ovra_github
