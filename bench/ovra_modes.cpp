// Benchmark modes in the shape the harness's native driver expects: run the parser over one
// document and return something derived from the result, so the work cannot be optimised away.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ovra_commonmark/parser.hpp"
#include "ovra_parser/parser.hpp"

extern "C" __attribute__((visibility("default"))) std::uint64_t ovra_bench_parse(const char* p,
                                                                                 std::size_t n) {
    ovra_ast::Root root = ovra_parser::parse(std::string_view(p, n));
    return root.children.size();
}

extern "C" __attribute__((visibility("default"))) std::uint64_t ovra_bench_commonmark(
    const char* p, std::size_t n) {
    ovra_commonmark::Events events = ovra_commonmark::parse(std::string_view(p, n));
    return events.size();
}
