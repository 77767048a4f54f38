// Timing for the tests that bound run times: the CPU time that a callable takes on the calling
// thread, the best of several runs, and the check that time grows in step with the input.
//
// Only the thread's own CPU time counts: other work on a busy machine delays the work under test
// but does not add to that clock, so the bounds hold under load. Tests that measure time live in
// GoogleTest suites whose names end in "Timing" (DriverTiming, ...): ovra_gtest gives exactly
// those the ctest label `timed`, under which scripts/test.sh runs them one at a time, and a
// measurement in any other suite fails its test, so that no timed test can lose the label.
#pragma once

#include <gtest/gtest.h>
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string_view>
#include <type_traits>

namespace timing {

inline constexpr std::string_view kSuiteSuffix = "Timing";

// Whether the running test sits in a suite that carries the label `timed`.
inline bool in_timed_suite() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info == nullptr) return true;  // not inside a test: nothing to label
    const std::string_view suite = info->test_suite_name();
    return suite.size() >= kSuiteSuffix.size() &&
           suite.substr(suite.size() - kSuiteSuffix.size()) == kSuiteSuffix;
}

// Seconds of CPU time that the calling thread has used.
inline double thread_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Keeps memory that a run frees with the process, for the next run to reuse. Otherwise the C
// library hands large blocks back to the system, and each run on a large input pays again for the
// kernel to map and clear fresh pages: that counts as the thread's CPU time and makes the larger
// run look slower than its work (growth ratios of 20 to 30 for linear work, against 10 to 14).
inline void keep_freed_memory() {
    [[maybe_unused]] static const bool kept = [] {
        mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
        mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest that the C library accepts
        return true;
    }();
}

// Seconds of this thread's CPU time that one call of `work` takes. A value it returns is destroyed
// after the clock stops, so that returning a result leaves its release out of the time.
template <typename Work>
double seconds(Work&& work) {
    if (!in_timed_suite()) {
        ADD_FAILURE() << "a test that measures time belongs in a suite whose name ends in \""
                      << kSuiteSuffix << "\", which gets the ctest label `timed`";
    }
    keep_freed_memory();
    const double start = thread_seconds();
    if constexpr (std::is_void_v<std::invoke_result_t<Work&>>) {
        work();
        return thread_seconds() - start;
    } else {
        [[maybe_unused]] const auto result = work();
        return thread_seconds() - start;
    }
}

// The least of `runs` results of `measure`: the run that caches and page faults disturbed least.
template <typename Measure>
double best_of(int runs, Measure&& measure) {
    double best = std::numeric_limits<double>::infinity();
    for (int run = 0; run < runs; ++run) best = std::min(best, static_cast<double>(measure()));
    return best;
}

// The least time of `runs` calls of `work`.
template <typename Work>
double best_seconds(int runs, Work&& work) {
    return best_of(runs, [&] { return seconds(work); });
}

// The least time that a run on the smaller input may take to serve as the base of a
// comparison: below it, clock steps, page faults and cache misses weigh as much as the work.
inline constexpr double kLeastBase = 0.010;

// How the input grows between the two runs and how much longer the larger run may take. Linear
// work on ten times the input takes about ten times as long, and up to four times that where the
// larger input's data no longer fits the caches that the smaller one's did; quadratic work takes
// a hundred times as long. A factor of 50 leaves room for the one and still fails the other. A run
// on the smaller input that takes less than kLeastBase grows its input; with `repeat`, it is
// called again instead, for work so quick that an input big enough would be tens of megabytes.
struct Growth {
    double factor = 50;
    int times = 10;
    bool repeat = false;
};

// Whether `large` seconds, the time on the larger input, stay under `factor` times `small`, the
// time on the smaller one. A smaller time under kLeastBase is too little to compare and fails.
inline ::testing::AssertionResult grows_linearly(double small, double large, double factor) {
    std::ostringstream text;  // six digits, not the full precision of the assertion's stream
    if (small < kLeastBase) {
        text << "the smaller run took " << small * 1e3 << " ms, under the " << kLeastBase * 1e3
             << " ms that a comparison needs: use a larger input";
        return ::testing::AssertionFailure() << text.str();
    }
    const double bound = factor * small;
    if (large < bound) return ::testing::AssertionSuccess();
    text << small << " s, then " << large << " s, over the bound of " << bound << " s";
    return ::testing::AssertionFailure() << text.str();
}

// Whether one run on `growth.times * n`, timed by `measure` (which builds the input and returns
// the seconds of one run of the work on it), takes at most `growth.factor` times as long as one on
// `n`. While a run on `n` takes less than kLeastBase, `n` is doubled: sizes chosen on one machine
// may run faster on another. With `growth.repeat`, the number of calls doubles instead, and the
// larger input gets as many calls: inputs stay in the same levels of the memory, whose speed
// would otherwise weigh more than the work.
//
// The smaller input runs `growth.times` times as often as the larger, so that both take about as
// long and meet the same disturbances from other work: a short run is more often spared a switch
// to another process, and the caches it empties, than a long one. The least of three such rounds
// counts. The sizes, calls and times go to stdout, which `ctest -V` shows.
template <typename Size, typename Measure>
::testing::AssertionResult scales_linearly(Size n, Measure&& measure, Growth growth = {}) {
    const auto total = [&](Size size, int calls) {
        double sum = 0;
        for (int call = 0; call < calls; ++call) sum += measure(size);
        return sum;
    };
    const auto smaller = [&](int calls) {
        return best_of(3, [&] { return total(n, growth.times * calls) / growth.times; });
    };
    const int most = growth.repeat ? 16 : 10;  // doublings, so that work that stays quick fails
    int calls = 1, doublings = 0;
    const auto grow = [&] {
        ++doublings;
        if (growth.repeat) {
            calls *= 2;
        } else {
            n = static_cast<Size>(2 * n);
        }
    };
    // A quick estimate first (the first run warms the caches), then the measurement itself.
    measure(n);
    while (doublings < most && total(n, calls) < kLeastBase) grow();
    double small = smaller(calls);
    while (doublings < most && small < kLeastBase) {
        grow();
        small = smaller(calls);
    }
    const Size larger = static_cast<Size>(static_cast<Size>(growth.times) * n);
    const double large = best_of(3, [&] { return total(larger, calls); });
    std::printf("  [timing] %d x n %zu: %.2f ms, %d x n %zu: %.2f ms, ratio %.1f\n", calls,
                static_cast<std::size_t>(n), small * 1e3, calls, static_cast<std::size_t>(larger),
                large * 1e3, large / small);
    std::ostringstream sizes;
    sizes << " (" << calls << " calls on sizes " << n << " and " << larger << ")";
    return grows_linearly(small, large, growth.factor) << sizes.str();
}

// Whether `work(growth.times * n)` takes about `growth.times` times as long as `work(n)`, within
// `growth.factor`, as scales_linearly judges it, after a first run of `work(n)` that warms the
// caches and the allocator.
template <typename Work>
::testing::AssertionResult linear_in_size(std::size_t n, Work&& work, Growth growth = {}) {
    work(n);
    return scales_linearly(
        n, [&](std::size_t m) { return seconds([&] { work(m); }); }, growth);
}

}  // namespace timing
