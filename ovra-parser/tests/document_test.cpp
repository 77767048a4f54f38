// Realistic documents mixing every construct, each checked against a whole expected tree that was
// reviewed by hand (documents/<name>.md and documents/<name>.json, in the compact form of
// test_document_support.hpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_document_support.hpp"

namespace {

const std::string kDir = std::string(OVRA_SOURCE_DIR) + "/ovra-parser/tests/documents";

class Document : public testing::TestWithParam<std::string> {};

TEST_P(Document, MatchesReviewedTree) {
    const std::string md = ovra_test::read_file(kDir + "/" + GetParam() + ".md");
    const std::string expected_text = ovra_test::read_file(kDir + "/" + GetParam() + ".json");
    ASSERT_FALSE(md.empty());
    ASSERT_FALSE(expected_text.empty());
    const ovra_test::Json actual = ovra_test::tree(md);
    EXPECT_EQ(actual, ovra_test::Json::parse(expected_text)) << "actual:\n" << actual.dump(1);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Document, testing::Values("guide", "errors", "paper"));

TEST(Document, EveryFixtureIsListed) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kDir))
        if (entry.path().extension() == ".md") ++count;
    EXPECT_EQ(count, 3u);
}

}  // namespace
