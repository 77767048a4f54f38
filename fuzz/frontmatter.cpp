// Frontmatter extraction, the YAML reader and the source map on arbitrary bytes: nothing may
// crash, leak, hang or throw, and the results must stay within the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "frontmatter.hpp"
#include "source_map.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const auto extracted = ovra_parser::frontmatter::extract_frontmatter(input);
    check(extracted.body_start <= size);
    check(extracted.body_start == 0 || extracted.body_start >= 7);
    check(!extracted.frontmatter || !extracted.frontmatter->is_null());

    // The whole input as YAML too, so the reader is reached without the "---" framing.
    const auto read = ovra_parser::frontmatter::read_yaml(input);
    check(read.value.has_value() != (read.error != nullptr));
    if (read.value) {
        // Strict dump: throws (and so fails the run) if any string is not valid UTF-8.
        (void)read.value->dump();
    }

    // Ordinary block YAML takes a short path of its own; a comment line holding a tab sends the
    // same text through libyaml. Where the appended line cannot change the value (no quotes, no
    // block scalars, text ending with a line feed), both paths must give the same result.
    if (!input.empty() && input.back() == '\n' &&
        input.find_first_of("\"'|>\t\r") == std::string_view::npos) {
        std::string reference(input);
        reference += "#\t\n";
        const auto ref = ovra_parser::frontmatter::read_yaml(reference);
        check(ref.value.has_value() == read.value.has_value());
        if (read.value) {
            check(*ref.value == *read.value);
            check(ref.value->dump() == read.value->dump());
        }
    }

    const ovra_parser::SourceMap map(input);
    const auto whole = map.position(0, size);
    check(whole.start.line == 1 && whole.start.column == 1 && whole.start.offset == 0);
    check(whole.end.line == map.line_starts().size());
    check(whole.end.column == size - map.line_starts().back() + 1);
    const auto mid = map.point(size / 2);
    check(mid.line >= 1 && mid.line <= whole.end.line && mid.column >= 1);
    return 0;
}
