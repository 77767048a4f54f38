// The error budget of one parse: how much raw text the error nodes of a hostile document may keep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ovra_parser {

// Error nodes whose raw text runs "to the end of the text" are followed by more scanning, so a
// hostile document of many such errors would demand raw texts quadratic in its size. Every error
// raw text made during one parse is charged here: within the budget (the larger of 64 MiB and 16
// times the input) raw texts are kept whole; from the first one that does not fit, every further
// raw text, and its position, ends at the end of the line that holds the error's start; and once
// even those exceed twice the budget (one very long line holding many errors, where the line cut
// saves nothing) further raw texts are empty and their positions shrink to the error's start.
class ErrorBudget {
public:
    static constexpr std::uint64_t kFloor = 64ull * 1024 * 1024;
    static constexpr std::uint64_t kPerInputByte = 16;

    explicit ErrorBudget(std::uint64_t input_size) noexcept
        : limit_(input_size > kFloor / kPerInputByte ? input_size * kPerInputByte : kFloor) {}
    // For tests: an explicit budget.
    static ErrorBudget with_limit(std::uint64_t limit) noexcept {
        ErrorBudget b(0);
        b.limit_ = limit;
        return b;
    }

    // How many leading bytes of `raw` (an error's raw text, from its start) to keep.
    std::size_t admit(std::string_view raw) noexcept;

    // Whether every further raw text will be cut at its line end, or left empty. Both states last
    // to the end of the parse: once past, every further error is shortened.
    bool lines_only() const noexcept { return past_; }
    bool spent() const noexcept { return spent_; }

    std::uint64_t used() const noexcept { return used_; }
    std::uint64_t limit() const noexcept { return limit_; }

private:
    std::uint64_t limit_;
    std::uint64_t used_ = 0;
    bool past_ = false;
    bool spent_ = false;
};

}  // namespace ovra_parser
