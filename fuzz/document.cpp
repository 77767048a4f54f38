// Fuzz target: any bytes as a document. The parser must return a tree for every input, and the
// tree must be writable in its dictionary form. Every position lies inside the input, and sibling
// texts never overlap (containers keep the library's ranges, which may).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <ovra_ast/dict.hpp>
#include <ovra_parser/parser.hpp>

namespace {

void check_positions(const std::vector<ovra_ast::Node>& top, std::uint64_t size) {
    std::vector<const std::vector<ovra_ast::Node>*> lists{&top};
    while (!lists.empty()) {
        const std::vector<ovra_ast::Node>& list = *lists.back();
        lists.pop_back();
        for (std::size_t i = 0; i < list.size(); ++i) {
            const ovra_ast::Position& p = list[i].position();
            if (p.start.offset > p.end.offset && list[i].kind == ovra_ast::NodeKind::Text)
                __builtin_trap();
            if (p.end.offset > size || p.start.offset > size) __builtin_trap();
            if (i > 0 && list[i].kind == ovra_ast::NodeKind::Text &&
                list[i - 1].kind == ovra_ast::NodeKind::Text &&
                list[i - 1].position().end.offset > p.start.offset)
                __builtin_trap();
            if (const auto* kids = list[i].children()) lists.push_back(kids);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const ovra_ast::Root root = ovra_parser::parse(input);
    if (root.position.end.offset != size) __builtin_trap();
    check_positions(root.children, size);
    (void)ovra_ast::write_root(root);
    return 0;
}
