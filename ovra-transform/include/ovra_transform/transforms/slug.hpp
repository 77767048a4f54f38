// Auto-slug: gives every heading without an id one made from its text, unique per document.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ovra_transform/transform.hpp"

namespace ovra_transform {

class AutoSlug final : public Transform {
public:
    std::string_view name() const override { return "auto-slug"; }
    void transform(ovra_ast::Root& root, std::string_view source) const override;
};

namespace transforms::slug {

// Base slug -> number of headings that have taken it so far in this document.
using SlugCounts = std::unordered_map<std::string, std::uint64_t>;

// "Hello, World!" -> "hello-world": ASCII letters (lowered) and digits are kept, every run of
// other characters (non-ASCII ones included) becomes one "-", none at either end.
std::string slugify(std::string_view text);

// Sets the id of every heading without one, in document order ("intro", "intro-1", ...).
// Headings inside definition lists and footnote references are not reached.
void slugify_headings(std::vector<ovra_ast::Node>& nodes, SlugCounts& counts);

}  // namespace transforms::slug
}  // namespace ovra_transform
