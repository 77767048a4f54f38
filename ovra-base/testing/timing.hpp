// Timing for the tests that bound run times: the time of a callable on the wall clock or on the
// calling thread's CPU clock, the best of several runs, and the check that time grows in step with
// the input. Such tests carry the ctest label `timed` (see TIMED in the CMakeLists), so that they
// run one at a time.
#pragma once

#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <limits>
#include <sstream>
#include <type_traits>

namespace timing {

// The wall clock counts whatever the work waits for; the CPU time of the calling thread leaves out
// other load on the machine.
enum class Clock { Wall, ThreadCpu };

// Seconds on `clock` since a fixed start.
inline double now(Clock clock) {
    if (clock == Clock::ThreadCpu) {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    }
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since).count();
}

// Seconds that one call of `work` takes. A value it returns is destroyed after the clock stops, so
// that returning a result leaves its release out of the time.
template <typename Work>
double seconds(Work&& work, Clock clock = Clock::Wall) {
    const double start = now(clock);
    if constexpr (std::is_void_v<std::invoke_result_t<Work&>>) {
        work();
        return now(clock) - start;
    } else {
        [[maybe_unused]] const auto result = work();
        return now(clock) - start;
    }
}

// The least of `runs` results of `measure`: the run that other work on the machine disturbed least.
template <typename Measure>
double best_of(int runs, Measure&& measure) {
    double best = std::numeric_limits<double>::infinity();
    for (int run = 0; run < runs; ++run) best = std::min(best, static_cast<double>(measure()));
    return best;
}

// The least time of `runs` calls of `work`.
template <typename Work>
double best_seconds(int runs, Work&& work, Clock clock = Clock::Wall) {
    return best_of(runs, [&] { return seconds(work, clock); });
}

// How much longer the work on the larger input may take than on the smaller: at most `factor`
// times as long. Linear work on ten times the input takes about ten times as long and quadratic
// work a hundred, so a factor of 30 leaves room for cache effects and noise. A few milliseconds
// are a shaky base: `floor` is the least the smaller time counts as, and `slack` seconds are added
// to the bound.
struct Tolerance {
    double factor;
    double slack = 0;
    double floor = 0;
};

// Whether `large` seconds, the time on the larger input, stay within `tolerance` of `small`, the
// time on the smaller one.
inline ::testing::AssertionResult grows_linearly(double small, double large, Tolerance tolerance) {
    const double bound = tolerance.factor * std::max(small, tolerance.floor) + tolerance.slack;
    if (large < bound) return ::testing::AssertionSuccess();
    std::ostringstream text;  // six digits, not the full precision of the assertion's stream
    text << small << " s, then " << large << " s, over the bound of " << bound << " s";
    return ::testing::AssertionFailure() << text.str();
}

// Whether the seconds that `measure(10 * n)` gives, for some work on ten times the input, stay
// within `tolerance` of those that `measure(n)` gives.
template <typename Size, typename Measure>
::testing::AssertionResult scales_linearly(Size n, Measure&& measure, Tolerance tolerance) {
    const double small = measure(n);
    const double large = measure(10 * n);
    return grows_linearly(small, large, tolerance);
}

// Whether `work(10 * n)` takes about ten times as long as `work(n)`, within `tolerance`. Each is
// timed as the best of three runs, after a first run of `work(n)` that warms the caches and the
// allocator.
template <typename Work>
::testing::AssertionResult linear_in_size(std::size_t n, Work&& work, Tolerance tolerance) {
    work(n);
    return scales_linearly(
        n, [&](std::size_t m) { return best_seconds(3, [&] { work(m); }); }, tolerance);
}

}  // namespace timing
