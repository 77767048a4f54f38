// The pipeline's list of transforms, the walk over a tree and its text collection.
#include "ovra_transform/transform.hpp"

namespace ovra_transform {

Pipeline& Pipeline::add(std::unique_ptr<Transform> transform) & {
    if (transform) transforms_.push_back(std::move(transform));
    return *this;
}

Pipeline&& Pipeline::add(std::unique_ptr<Transform> transform) && {
    if (transform) transforms_.push_back(std::move(transform));
    return std::move(*this);
}

std::string collect_text(const std::vector<ovra_ast::Node>& nodes) {
    std::string out;
    walk(nodes, [&out](const ovra_ast::Node& node) {
        if (node.kind == ovra_ast::NodeKind::Text) out += node.as<ovra_ast::TextNode>().value;
    });
    return out;
}

}  // namespace ovra_transform
