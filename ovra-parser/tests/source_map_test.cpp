// Source map: line starts, points and positions, lookups in any order, and many lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "source_map.hpp"

#include "timing.hpp"

using ovra_parser::SourceMap;

namespace {

struct PointCase {
    const char* name;
    std::string input;
    std::uint64_t offset;
    std::uint64_t line;
    std::uint64_t column;
};

void expect_point(const ovra_ast::Point& p, std::uint64_t line, std::uint64_t column,
                  std::uint64_t offset) {
    EXPECT_EQ(p.line, line);
    EXPECT_EQ(p.column, column);
    EXPECT_EQ(p.offset, offset);
}

}  // namespace

TEST(SourceMap, LineStarts) {
    EXPECT_EQ(SourceMap("").line_starts(), (std::vector<std::uint64_t>{0}));
    EXPECT_EQ(SourceMap("abc").line_starts(), (std::vector<std::uint64_t>{0}));
    EXPECT_EQ(SourceMap("a\n").line_starts(), (std::vector<std::uint64_t>{0, 2}));
    EXPECT_EQ(SourceMap("\n\n").line_starts(), (std::vector<std::uint64_t>{0, 1, 2}));
    // CR is an ordinary byte: CR LF ends one line, a lone CR none.
    EXPECT_EQ(SourceMap("a\r\nb\rc\n").line_starts(), (std::vector<std::uint64_t>{0, 3, 7}));
    // Embedded NUL bytes must not stop the scan.
    EXPECT_EQ(SourceMap(std::string("a\0\nb", 4)).line_starts(),
              (std::vector<std::uint64_t>{0, 3}));
}

TEST(SourceMap, Points) {
    const PointCase cases[] = {
        {"empty input", "", 0, 1, 1},
        {"first byte", "abc", 0, 1, 1},
        {"end of single line", "abc", 3, 1, 4},
        {"at the line feed", "ab\ncd", 2, 1, 3},
        {"just after the line feed", "ab\ncd", 3, 2, 1},
        {"end after trailing line feed", "a\n", 2, 2, 1},
        {"two-byte character counts two columns", "\xC3\xA9x", 2, 1, 3},
        {"tab counts one column", "\tx", 1, 1, 2},
        {"CR stays on its line", "a\r\nb", 1, 1, 2},
        {"after CR LF", "a\r\nb", 3, 2, 1},
        {"blank lines", "\n\n\nx", 3, 4, 1},
        {"middle of a later line", "one\ntwo\nthree", 10, 3, 3},
        {"offset past the end stays on the last line", "ab\nc", 9, 2, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_point(SourceMap(c.input).point(c.offset), c.line, c.column, c.offset);
    }
}

TEST(SourceMap, PositionConvertsBothEnds) {
    SourceMap map("---\ntitle: A\n---\nText");
    auto whole = map.position(0, 21);
    expect_point(whole.start, 1, 1, 0);
    expect_point(whole.end, 4, 5, 21);
    // A span ending with its line feed ends at column 1 of the next line.
    auto first_line = map.position(0, 4);
    expect_point(first_line.end, 2, 1, 4);
    auto body = map.position(17, 17);
    expect_point(body.start, 4, 1, 17);
    expect_point(body.end, 4, 1, 17);
}

TEST(SourceMapTiming, ManyLinesStayFast) {
    // Every lookup is a search in the table, so a million lookups over a million lines is quick
    // and the answers agree with a direct count.
    std::string text;
    for (int i = 0; i < 1000000; ++i) text += "ab\n";
    const double took = timing::seconds([&] {
        SourceMap map(text);
        ASSERT_EQ(map.line_starts().size(), 1000001u);
        std::uint64_t sum = 0;
        for (std::uint64_t off = 0; off < text.size(); off += 3) sum += map.point(off + 1).column;
        EXPECT_EQ(sum, 2u * 1000000u);
        expect_point(map.point(3 * 999999 + 2), 1000000, 3, 3 * 999999 + 2);
    });
    EXPECT_LT(took, 2.0);
}

TEST(SourceMap, LookupsInAnyOrderAgreeWithACount) {
    // Lookups start from where the previous one ended: forward and backward steps of every size,
    // repeated and past-the-end offsets, and spans across lines must all land on the right line.
    std::string text;
    for (int i = 0; i < 300; ++i) text += std::string(static_cast<std::size_t>(i % 7), 'x') + "\n";
    text += "tail";
    std::vector<std::uint64_t> line(text.size() + 8), column(text.size() + 8);
    std::uint64_t l = 1, c = 1;
    for (std::size_t off = 0; off < line.size(); ++off) {
        line[off] = l;
        column[off] = c;
        if (off < text.size() && text[off] == '\n') {
            ++l;
            c = 1;
        } else {
            ++c;
        }
    }
    const SourceMap map(text);
    std::uint64_t state = 12345;
    std::uint64_t prev = 0;
    for (int i = 0; i < 20000; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        const std::uint64_t step = (state >> 33) % 9;
        std::uint64_t off;
        switch ((state >> 40) % 4) {
            case 0:
                off = std::min<std::uint64_t>(prev + step, line.size() - 1);
                break;                                            // small steps on
            case 1: off = prev >= step ? prev - step : 0; break;  // small steps back
            default: off = (state >> 20) % line.size(); break;    // jumps
        }
        SCOPED_TRACE(off);
        expect_point(map.point(off), line[off], column[off], off);
        const std::uint64_t end = std::min<std::uint64_t>(off + step * 3, line.size() - 1);
        const auto span = map.position(off, end);
        expect_point(span.start, line[off], column[off], off);
        expect_point(span.end, line[end], column[end], end);
        const auto backwards = map.position(end, prev);
        expect_point(backwards.start, line[end], column[end], end);
        expect_point(backwards.end, line[prev], column[prev], prev);
        prev = off;
        if (HasFailure()) break;
    }
}
