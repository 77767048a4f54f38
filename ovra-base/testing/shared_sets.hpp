// The shared sets beside the checkout (OVRA_SHARED_DIR: the CommonMark vectors and reference,
// the benchmark corpus). Every test that needs one asks here. A plain clone has none: the test is
// skipped with a message that names what is missing. Our CI sets OVRA_REQUIRE_SHARED=1, under
// which a missing set fails the test instead.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>

namespace shared_sets {

// The path of `relative` under the shared sets, or nothing when it is missing: then the running
// test has failed (under OVRA_REQUIRE_SHARED=1) or been marked skipped, and should return.
inline std::optional<std::filesystem::path> path(const std::filesystem::path& relative) {
    const std::filesystem::path path = std::filesystem::path(OVRA_SHARED_DIR) / relative;
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return path;
    const char* require = std::getenv("OVRA_REQUIRE_SHARED");
    if (require != nullptr && std::string_view(require) == "1") {
        ADD_FAILURE() << "OVRA_REQUIRE_SHARED=1 but the shared set " << path << " is missing";
    } else {
        [&] { GTEST_SKIP() << "the shared set " << path << " is not beside this checkout"; }();
    }
    return std::nullopt;
}

}  // namespace shared_sets
