// The growth check that the timed tests rest on: linear work passes and quadratic work fails, on
// the clock and on given times; a base too short to compare fails; a measurement outside a timed
// suite fails.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "timing.hpp"

namespace {

// `steps` rounds of arithmetic that the compiler can neither fold nor vectorise.
void spin(std::uint64_t steps) {
    std::uint64_t x = 1;
    for (std::uint64_t i = 0; i < steps; ++i) {
        x = x * 6364136223846793005ull + i;
        asm volatile("" : "+r"(x));
    }
}

TEST(GrowthCheckTiming, LinearWorkPasses) {
    EXPECT_TRUE(timing::linear_in_size(std::size_t{10'000'000}, [](std::size_t n) { spin(n); }));
}

// What a scan from every position to the end costs: the check must fail it on a busy machine as
// on an idle one.
TEST(GrowthCheckTiming, QuadraticWorkFails) {
    const auto quadratic = [](std::size_t n) { spin(std::uint64_t{n} * n / 1000); };
    EXPECT_FALSE(timing::linear_in_size(std::size_t{100'000}, quadratic));
}

TEST(GrowthCheck, BoundsOnGivenTimes) {
    EXPECT_TRUE(timing::grows_linearly(0.020, 0.99, 50));
    EXPECT_FALSE(timing::grows_linearly(0.020, 1.01, 50));
    EXPECT_FALSE(timing::grows_linearly(0.020, 2.0, 50));  // a hundredfold: quadratic
    // A base under 10 ms is mostly noise: the check asks for a larger input.
    const auto short_base = timing::grows_linearly(0.009, 0.09, 50);
    EXPECT_FALSE(short_base);
    EXPECT_NE(std::string(short_base.message()).find("use a larger input"), std::string::npos);
}

// A size too quick to compare is doubled until its run reaches the base; growth is judged there,
// on ten runs of the smaller size against one of the larger, the least of three.
TEST(GrowthCheck, DoublesASizeTooQuickToCompare) {
    std::map<std::size_t, int> runs;
    const auto linear = [&](std::size_t n) {
        ++runs[n];
        return static_cast<double>(n) * 1e-6;  // 1 ms for 1,000
    };
    EXPECT_TRUE(timing::scales_linearly(std::size_t{1000}, linear));
    // A first run, one run of each size on the way, three rounds of ten, three of the larger.
    EXPECT_EQ(runs, (std::map<std::size_t, int>{
                        {1000, 2}, {2000, 1}, {4000, 1}, {8000, 1}, {16'000, 31}, {160'000, 3}}));

    const auto quadratic = [](std::size_t n) { return static_cast<double>(n) * n * 1e-9; };
    EXPECT_FALSE(timing::scales_linearly(std::size_t{100}, quadratic));
    // Work that never takes long enough fails instead of passing on noise.
    EXPECT_FALSE(timing::scales_linearly(std::size_t{1}, [](std::size_t) { return 0.0; }));
}

// With `repeat`, work too quick to compare is called again until the calls on the smaller size
// reach the base; the larger size gets as many calls.
TEST(GrowthCheck, RepeatsWorkTooQuickToCompare) {
    std::map<std::size_t, int> runs;
    const auto linear = [&](std::size_t n) {
        ++runs[n];
        return static_cast<double>(n) * 1e-6;
    };
    EXPECT_TRUE(timing::scales_linearly(std::size_t{1000}, linear, {.repeat = true}));
    // 1 + 1 + 2 + 4 + 8 + 16 calls until 16 take 16 ms, then three rounds of 10 x 16 and of 16.
    EXPECT_EQ(runs, (std::map<std::size_t, int>{{1000, 32 + 480}, {10'000, 48}}));

    const auto quadratic = [](std::size_t n) { return static_cast<double>(n) * n * 1e-9; };
    EXPECT_FALSE(timing::scales_linearly(std::size_t{100}, quadratic, {.repeat = true}));
    EXPECT_FALSE(
        timing::scales_linearly(std::size_t{1}, [](std::size_t) { return 0.0; }, {.repeat = true}));
}

TEST(GrowthCheck, MeasuringOutsideATimedSuiteFails) {
    EXPECT_NONFATAL_FAILURE(timing::seconds([] {}), "suite whose name ends in \"Timing\"");
}

}  // namespace
