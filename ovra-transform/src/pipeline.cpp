// Parse followed by transforms: a pipeline of chosen ones, and the default pair.
#include <memory>

#include "ovra_parser/parser.hpp"
#include "ovra_transform/transform.hpp"
#include "ovra_transform/transforms/slug.hpp"
#include "ovra_transform/transforms/toc.hpp"

namespace ovra_transform {

ovra_ast::Root Pipeline::run(std::string_view source) const {
    ovra_ast::Root root = ovra_parser::parse(source);
    for (const auto& t : transforms_) t->transform(root, source);
    return root;
}

ovra_ast::Root parse_with_defaults(std::string_view source) {
    ovra_ast::Root root = ovra_parser::parse(source);
    AutoSlug().transform(root, source);
    TableOfContents().transform(root, source);
    return root;
}

}  // namespace ovra_transform
