// Tree transforms: the interface every transform implements, the pipeline that parses a document
// once and applies its transforms in order, and the read-only walk and text collection they share
// (the tree's own, from ovra_ast/walk.hpp).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ovra_ast/ast.hpp"
#include "ovra_ast/walk.hpp"

namespace ovra_transform {

// A rewrite of a whole parsed tree, in place. Implementations keep no state between calls and
// never fail: one that lacks what it needs leaves the tree unchanged.
class Transform {
public:
    virtual ~Transform() = default;
    // The transform's fixed name ("auto-slug", "table-of-contents", "github-references").
    virtual std::string_view name() const = 0;
    // `source` is the text the root was parsed from.
    virtual void transform(ovra_ast::Root& root, std::string_view source) const = 0;
};

// An ordered list of transforms, each owned by the pipeline.
class Pipeline {
public:
    Pipeline() = default;
    Pipeline(Pipeline&&) noexcept = default;
    Pipeline& operator=(Pipeline&&) noexcept = default;

    // Appends `transform` (ignored when null) and hands the pipeline back so that additions chain.
    Pipeline& add(std::unique_ptr<Transform> transform) &;
    Pipeline&& add(std::unique_ptr<Transform> transform) &&;

    // Parses `source` once, then applies every transform in list order. The pipeline itself is not
    // changed and can run again.
    ovra_ast::Root run(std::string_view source) const;

    std::size_t size() const { return transforms_.size(); }
    const std::vector<std::unique_ptr<Transform>>& transforms() const { return transforms_; }

private:
    std::vector<std::unique_ptr<Transform>> transforms_;
};

// The default pipeline: auto-slug, then a table of contents of levels 2 to 3, not numbered, with
// no insertion (so its links point at the ids auto-slug has just given).
ovra_ast::Root parse_with_defaults(std::string_view source);

// True for the kinds whose children `walk` enters: every kind with children except
// footnote_reference.
inline constexpr bool walk_enters(ovra_ast::NodeKind kind) {
    return ovra_ast::enters<ovra_ast::Walk::Tree>(kind);
}

// Pre-order, depth-first visit of `nodes` in document order: `visit(const Node&)` is called on
// every node before its children; the children entered are those of the `walk_enters` kinds.
// The tree's own walk (ovra_ast/walk.hpp), under the name the transforms know it by.
template <class Visitor>
void walk(const std::vector<ovra_ast::Node>& nodes, Visitor&& visit) {
    ovra_ast::walk<ovra_ast::Walk::Tree>(nodes, std::forward<Visitor>(visit));
}

// The values of every text node that `walk` reaches, concatenated without separators: the tree's
// own text collection.
using ovra_ast::collect_text;

}  // namespace ovra_transform
