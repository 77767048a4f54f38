// Auto-slug: an id for every heading that has none, from its text.
#include "ovra_transform/transforms/slug.hpp"

#include "ovra_base/ascii.hpp"

namespace ovra_transform {

using ovra_ast::Node;
using ovra_ast::NodeKind;

namespace transforms::slug {
namespace {

// Gives `heading` its id unless it has one; false when its subtree is to be passed over.
bool assign_id(Node& heading, SlugCounts& counts) {
    auto& rec = heading.as<ovra_ast::StandardBlockNode>();
    if (rec.id) return true;
    std::string base = slugify(collect_text(rec.children));
    if (base.empty()) return false;
    std::uint64_t& n = counts.try_emplace(base, 0).first->second;
    if (n == 0) {
        rec.id = base;
    } else {
        base += '-';
        base += std::to_string(n);
        rec.id = std::move(base);
    }
    ++n;
    return true;
}

}  // namespace

std::string slugify(std::string_view text) {
    std::string slug;
    slug.reserve(text.size());
    bool separated = true;  // the last character taken was not kept as itself
    // Working on bytes is exact: every byte of a non-ASCII character is a separator, and a run of
    // separators gives one "-" however long it is, so a whole character and its bytes agree.
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (ovra_base::is_ascii_upper(c)) {
            slug += static_cast<char>(c - 'A' + 'a');
            separated = false;
        } else if (ovra_base::is_ascii_alnum(c)) {
            slug += static_cast<char>(c);
            separated = false;
        } else if (!separated) {
            slug += '-';
            separated = true;
        }
    }
    if (!slug.empty() && slug.back() == '-') slug.pop_back();
    return slug;
}

void slugify_headings(std::vector<Node>& nodes, SlugCounts& counts) {
    ovra_ast::walk_entering(nodes, [&counts](Node& node) {
        if (!ovra_ast::enters<ovra_ast::Walk::Slug>(node.kind)) return false;
        return node.kind != NodeKind::Heading || assign_id(node, counts);
    });
}

}  // namespace transforms::slug

void AutoSlug::transform(ovra_ast::Root& root, std::string_view) const {
    transforms::slug::SlugCounts counts;
    transforms::slug::slugify_headings(root.children, counts);
}

}  // namespace ovra_transform
