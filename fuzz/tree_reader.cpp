// Arbitrary JSON text read as a document tree, a node and a math tree: reading must never crash,
// and whatever reads must write back to a value that reads again to the same written form.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ovra_ast/dict.hpp"

namespace {

template <class T, class Read, class Write>
void check(const ovra_ast::Json& value, Read read, Write write) {
    auto first = read(value);
    if (!first) {
        if (first.error().empty()) __builtin_trap();
        return;
    }
    const ovra_ast::Json written = write(*first);
    auto second = read(written);
    if (!second) __builtin_trap();
    if (ovra_ast::to_compact_json(write(*second)) != ovra_ast::to_compact_json(written))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ovra_ast;
    const Json value = Json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return 0;
    (void)describe_value(value);
    (void)to_compact_json(value);
    check<Root>(
        value, [](const Json& v) { return read_root(v); },
        [](const Root& r) { return write_root(r); });
    check<Node>(
        value, [](const Json& v) { return read_node(v); },
        [](const Node& n) { return write_node(n); });
    check<MathExpr>(
        value, [](const Json& v) { return read_math(v); },
        [](const MathExpr& e) { return write_math(e); });
    return 0;
}
