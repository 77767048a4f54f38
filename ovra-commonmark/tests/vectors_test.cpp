// Compares the event stream, ranges included, with the project's own vectors and, when they are
// beside the checkout, the shared ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "event_json.hpp"  // shared with the ovra-cmark-events tool
#include "shared_sets.hpp"

namespace {

using ovra_commonmark::vectors::json;  // ordered: key order is part of the format

std::set<std::string> read_known_failures() {
    std::set<std::string> ids;
    std::ifstream in(std::string(OVRA_SOURCE_DIR) + "/ovra-commonmark/tests/known_failures.txt");
    std::string line;
    while (std::getline(in, line)) {
        auto hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
            line.pop_back();
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front())))
            line.erase(0, 1);
        if (!line.empty()) ids.insert(line);
    }
    return ids;
}

// Runs every vector of the given files and checks the outcome against known_failures.txt.
void check_vector_files(const std::vector<std::filesystem::path>& files) {
    const auto known = read_known_failures();
    const bool verbose = std::getenv("OVRA_CM_VERBOSE") != nullptr;
    std::size_t total = 0, passed = 0;
    std::vector<std::string> unexpected_failures, unexpected_passes, all_failures;
    for (const auto& path : files) {
        std::ifstream in(path);
        ASSERT_TRUE(in) << "cannot read " << path;
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty()) continue;
            json v = json::parse(line);
            const std::string id = v["id"];
            const std::string md = v["markdown"];
            ++total;
            json got = ovra_commonmark::vectors::to_json(ovra_commonmark::parse(md));
            const bool ok = got == v["events"];
            if (ok)
                ++passed;
            else
                all_failures.push_back(id);
            if (!ok && !known.count(id)) {
                unexpected_failures.push_back(id);
                if (verbose) {
                    std::cout << "FAIL " << id << "\n  md:   " << json(md).dump()
                              << "\n  want: " << v["events"].dump() << "\n  got:  " << got.dump()
                              << "\n";
                }
            }
            if (ok && known.count(id)) unexpected_passes.push_back(id);
        }
    }
    std::cout << "commonmark vectors: " << passed << "/" << total << " match\n";
    EXPECT_GT(total, 0u);
    if (const char* out = std::getenv("OVRA_CM_WRITE_FAILURES")) {  // appended: two tests write it
        std::ofstream f(out, std::ios::app);
        for (const auto& id : all_failures) f << id << "\n";
    }
    EXPECT_TRUE(unexpected_failures.empty())
        << unexpected_failures.size()
        << " unlisted mismatches, first: " << unexpected_failures.front();
    EXPECT_TRUE(unexpected_passes.empty())
        << unexpected_passes.size() << " ids in known_failures.txt now match; remove them, first: "
        << unexpected_passes.front();
}

// Reduced inputs of differences once found; part of the project, so they always run.
TEST(Vectors, ProjectVectorsMatch) {
    check_vector_files(
        {std::filesystem::path(OVRA_SOURCE_DIR) / "ovra-commonmark/tests/vectors.jsonl"});
}

// The shared vectors live beside the checkout, not in it: a plain clone skips them and says so,
// while our CI sets OVRA_REQUIRE_SHARED=1 so that their absence there is a failure.
TEST(Vectors, SharedVectorsMatch) {
    const auto dir = shared_sets::path("commonmark");
    if (!dir) return;
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(*dir, ec))
        if (entry.path().extension() == ".jsonl") files.push_back(entry.path());
    ASSERT_FALSE(files.empty()) << "no shared vectors (*.jsonl) in " << *dir;
    std::sort(files.begin(), files.end());
    check_vector_files(files);
}

}  // namespace
