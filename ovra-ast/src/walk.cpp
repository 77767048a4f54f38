// Text collection over the tree walk.
#include "ovra_ast/walk.hpp"

namespace ovra_ast {

std::string collect_text(const std::vector<Node>& nodes) {
    std::string out;
    walk(nodes, [&out](const Node& node) {
        if (node.kind == NodeKind::Text) out += node.as<TextNode>().value;
    });
    return out;
}

}  // namespace ovra_ast
