// Fuzz target: any bytes as a document. The parser must return a tree for every input, and the
// tree must be writable in its dictionary form.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <ovra_ast/dict.hpp>
#include <ovra_parser/parser.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const ovra_ast::Root root = ovra_parser::parse(input);
    if (root.position.end.offset != size) __builtin_trap();
    (void)ovra_ast::write_root(root);
    return 0;
}
