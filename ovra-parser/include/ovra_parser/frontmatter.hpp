// The YAML frontmatter block at the start of a document, and the YAML reader with its limits.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <ovra_ast/json.hpp>

namespace ovra_parser::frontmatter {

// The frontmatter block split off the start of a document.
struct Extracted {
    // The YAML value of the block; absent when there is no block, and also when the block exists but
    // is empty, null or unreadable (the block is then still cut off the body).
    ovra_ast::OptionalJson frontmatter;
    // Absolute offset where the body begins: 0 without a block, else just after the closing line.
    std::uint64_t body_start = 0;
};

// Looks only at the very start of the whole input. Throws only std::bad_alloc, when memory runs
// out while the block is read.
Extracted extract_frontmatter(std::string_view input);

// Resource limits of the YAML reader. Each is checked while events arrive, before anything is
// expanded, so hostile documents stop early instead of after the damage is done.
inline constexpr std::uint64_t kMaxYamlEvents = 1'000'000;
inline constexpr std::uint64_t kMaxYamlAliases = 50'000;
inline constexpr std::uint64_t kMaxYamlAnchors = 50'000;
inline constexpr std::uint64_t kMaxYamlDepth = 2'000;
inline constexpr std::uint64_t kMaxYamlNodes = 250'000;
inline constexpr std::uint64_t kMaxYamlScalarBytes = 64ull * 1024 * 1024;
inline constexpr std::uint64_t kMaxYamlMergeKeys = 10'000;
inline constexpr std::uint64_t kMaxYamlReplayEvents = 1'000'000;
inline constexpr std::uint64_t kMaxYamlReplayDepth = 64;

// Outcome of reading one YAML text: `value` is set on success (possibly JSON null); otherwise
// `error` names the reason (a static text, so reporting it never allocates).
struct YamlRead {
    ovra_ast::OptionalJson value;
    const char* error = nullptr;
};

// Reads exactly one YAML document into a JSON value: plain scalars are typed (null, YAML 1.1
// booleans, 64-bit integers, finite doubles, ".inf"/"-.inf"/".nan" as strings), quoted and block
// scalars stay strings, aliases are expanded, "<<" merge keys merged, duplicate keys rejected.
// Throws only std::bad_alloc, when memory runs out.
YamlRead read_yaml(std::string_view text);

}  // namespace ovra_parser::frontmatter

namespace ovra_parser {
using frontmatter::extract_frontmatter;
}  // namespace ovra_parser
