// The generated Unicode and HTML entity tables (tables.cpp, written by tools/gen_tables.py).
#pragma once

#include <cstddef>

namespace ovra_commonmark::tables {

struct Entity {
    const char* name;   // without '&' and ';', sorted
    const char* value;  // UTF-8
};
struct Fold {
    char32_t cp;         // sorted
    const char* folded;  // UTF-8 full case folding
};
struct Range {
    char32_t lo, hi;  // inclusive, sorted
};

extern const Entity kEntities[];
extern const std::size_t kEntityCount;
extern const Fold kFolds[];
extern const std::size_t kFoldCount;
extern const Range kPunctuation[];
extern const std::size_t kPunctuationCount;

}  // namespace ovra_commonmark::tables
