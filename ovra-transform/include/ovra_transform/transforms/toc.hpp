// Table of contents: a "TableOfContents" component holding one flat list of links to the
// headings of chosen levels, put in place of the first empty top-level placeholder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ovra_transform/transform.hpp"

namespace ovra_transform {

class TableOfContents final : public Transform {
public:
    // The settings the module and the default pipeline use.
    TableOfContents() = default;
    TableOfContents(bool auto_insert, bool numbered, std::uint8_t min_depth, std::uint8_t max_depth)
        : auto_insert(auto_insert),
          numbered(numbered),
          min_depth(min_depth),
          max_depth(max_depth) {}

    std::string_view name() const override { return "table-of-contents"; }
    void transform(ovra_ast::Root& root, std::string_view source) const override;

    // Without a placeholder: insert the contents as the first top-level node (true) or drop them.
    bool auto_insert = false;
    // Prefix each entry with its hierarchical number ("1.2 Text").
    bool numbered = false;
    std::uint8_t min_depth = 2;
    std::uint8_t max_depth = 3;
};

namespace transforms::toc {

struct TocEntry {
    std::string text;
    std::optional<std::string> id;
    std::optional<std::string> number;
    std::uint8_t depth = 0;
};

// Every heading that `walk` reaches whose depth lies in [min_depth, max_depth], in document order.
std::vector<TocEntry> collect_headings(const std::vector<ovra_ast::Node>& nodes,
                                       std::uint8_t min_depth, std::uint8_t max_depth);

}  // namespace transforms::toc
}  // namespace ovra_transform
