// Deeply nested and very long formulas: bounded stack, bounded tree depth and
// time that grows in step with the length.
#include <algorithm>
#include <functional>

#include "math_test_util.hpp"
#include "small_stack.hpp"
#include "timing.hpp"

namespace {

using namespace ovra_math::testing;
using ovra_math::parser::kMaxNesting;
using ovra_math::parser::kTooDeepMessage;

std::string repeat(std::string_view unit, std::size_t n) {
    std::string s;
    s.reserve(unit.size() * n);
    for (std::size_t i = 0; i < n; ++i) s += unit;
    return s;
}

// Runs `fn` on a thread with a small stack, so that a parser that recursed
// without bound would crash here rather than pass on a roomy main stack.
void run_on_small_stack(const std::function<void()>& fn) {
    small_stack::run(small_stack::kSanitizerFactor << 20, fn);
}

struct TreeFacts {
    std::size_t depth = 0;     // nodes on the longest path from the root
    std::size_t too_deep = 0;  // error nodes for the nesting bound
};

TreeFacts facts(const MathExpr& root) {
    // The dictionary form lists every child; walk it without recursion.
    TreeFacts f;
    const Json j = dict(root);
    std::vector<std::pair<const Json*, std::size_t>> work{{&j, 1}};
    while (!work.empty()) {
        auto [v, d] = work.back();
        work.pop_back();
        if (v->is_object() && v->contains("type")) {
            f.depth = std::max(f.depth, d);
            if ((*v)["type"] == "error" && (*v)["message"] == kTooDeepMessage) ++f.too_deep;
            ++d;
        }
        if (v->is_structured()) {
            for (const Json& c : *v) work.push_back({&c, d});
        }
    }
    return f;
}

struct Shape {
    std::string name;
    std::string open;   // repeated n times
    std::string inner;  // once, in the middle
    std::string close;  // repeated n times
    // Unclosed groups and fences drop what they hold, the bound's error node
    // included.
    bool keeps_bound_error = true;
};

const std::vector<Shape>& nested_shapes() {
    static const std::vector<Shape> shapes = {
        {"groups", "{", "x", "}"},
        {"groups, unclosed", "{", "x", "", false},
        {"braced scripts", "x^{", "x", "}"},
        {"subscripts", "x_{", "x", "}"},
        {"stray carets", "^", "x", ""},
        {"fences", "\\left(", "x", "\\right)"},
        {"fences, unclosed", "\\left(", "x", "", false},
        {"square roots", "\\sqrt{", "x", "}"},
        {"root indexes", "\\sqrt[", "x", "]{y}"},
        {"matrices", "\\begin{matrix}", "x", "\\end{matrix}"},
        {"matrices, unclosed", "\\begin{matrix}a&", "x", ""},
        {"cases", "\\begin{cases}a&", "x", "\\end{cases}"},
        {"fraction numerators", "\\frac{", "x", "}{y}"},
        {"binomials", "\\binom{", "x", "}{y}"},
        {"limits", "\\sum_", "x", ""},
        {"styles in fences", "\\displaystyle\\left(", "x", "\\right)"},
        {"align cells", "\\begin{align}a&", "x", "\\end{align}"},
        {"rows in groups", "{a", "x", "}"},
        {"mixed", "{\\left[\\sqrt{x^{\\begin{pmatrix}", "x", "\\end{pmatrix}}}\\right]}"},
    };
    return shapes;
}

TEST(Limits, DeepNestingEndsInOneErrorNode) {
    constexpr std::size_t kDepth = 100000;
    for (const Shape& s : nested_shapes()) {
        SCOPED_TRACE(s.name);
        const std::string text = repeat(s.open, kDepth) + s.inner + repeat(s.close, kDepth);
        TreeFacts f;
        run_on_small_stack([&] {
            const MathExpr tree = ovra_math::parse(text);
            f = facts(tree);
            // The Python module must be able to take back what it handed out.
            const Json j = dict(tree);
            EXPECT_LT(ovra_ast::json_depth(j), ovra_ast::kMaxReadDepth);
            EXPECT_TRUE(ovra_ast::read_math(j).has_value());
        });
        if (s.keeps_bound_error) {
            EXPECT_GE(f.too_deep, 1u);
        }
        EXPECT_LE(f.depth, 4 * kMaxNesting);
    }
}

TEST(Limits, NestingUpToTheBoundParsesNormally) {
    const std::string inside = repeat("{", kMaxNesting) + "x" + repeat("}", kMaxNesting);
    EXPECT_EQ(dict(ovra_math::parse(inside)), Json::parse(R"j({"type":"ident","value":"x"})j"));

    // One level more: the innermost group becomes the error node, with its text.
    const std::string over = repeat("{", kMaxNesting + 1) + "x" + repeat("}", kMaxNesting + 1);
    EXPECT_EQ(dict(ovra_math::parse(over)),
              (Json{{"type", "error"}, {"raw", "{x}"}, {"message", kTooDeepMessage}}));

    // The error swallows the nested construct only; what follows it stays.
    const std::string fences =
        repeat("\\left(", kMaxNesting + 1) + "x" + repeat("\\right)", kMaxNesting + 1) + "y";
    const MathExpr tree = ovra_math::parse(fences);
    const auto* row = tree.get_if<MathExpr::Row>();
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->children.size(), 2u);
    EXPECT_EQ(dict(row->children[1]), Json::parse(R"j({"type":"ident","value":"y"})j"));
    const MathExpr* e = &row->children[0];
    for (std::size_t level = 0; level < kMaxNesting; ++level) {
        const auto* fenced = e->get_if<MathExpr::Fenced>();
        ASSERT_NE(fenced, nullptr) << level;
        ASSERT_EQ(fenced->body.size(), 1u);
        e = &fenced->body[0];
    }
    EXPECT_EQ(dict(*e),
              (Json{{"type", "error"}, {"raw", "\\left(x\\right)"}, {"message", kTooDeepMessage}}));
}

// On a thread whose stack runs low before the bound, the parser stops there, with the error node
// of the bound: the tree is never deeper than on a large stack, and shallower only through that
// node.
TEST(Limits, SmallStackEndsNestingInTheBoundsErrorNode) {
    std::size_t shallower = 0;
    for (const Shape& s : nested_shapes()) {
        if (!s.keeps_bound_error) continue;
        SCOPED_TRACE(s.name);
        const std::string text =
            repeat(s.open, kMaxNesting) + s.inner + repeat(s.close, kMaxNesting);
        const TreeFacts large = facts(ovra_math::parse(text));
        TreeFacts small;
        small_stack::run(small_stack::kSanitizerFactor * 128 * 1024, [&] {
            const MathExpr tree = ovra_math::parse(text);
            small = facts(tree);
        });
        EXPECT_LE(small.depth, large.depth);
        if (small.depth < large.depth) {
            EXPECT_GE(small.too_deep, 1u);
            ++shallower;
        }
    }
    EXPECT_GT(shallower, 0u);
}

// The time of one parse of `text`.
double seconds_to_parse(const std::string& text) {
    return timing::seconds([&] { const MathExpr tree = ovra_math::parse(text); });
}

TEST(LimitsTiming, TimeGrowsLinearlyWithLength) {
    std::vector<std::string> units;
    for (const Shape& s : nested_shapes()) units.push_back(s.open);
    for (const char* u : {
             "x^2_i+",                     // plain formula text
             "{x}\\left(y\\right)",        // closed constructs side by side
             "{a b",                       // unclosed groups, each with items
             "a&b\\\\c}\\right)\\end{x}",  // stop tokens outside everything
             "\\begin{foo}",               // unknown environments, never ended
             "\\begin{",                   // an environment name without "}"
             "\\text{",                    // raw text without "}"
             "\\smash[",                   // an option without "]"
             "\\alpha\\foo\\ce{x}",        // table lookups and unknown commands
             "\\begin{align}a&=b\\label{x}\\\\",
             "1.2.3..",
         }) {
        units.push_back(u);
    }
    for (const std::string& unit : units) {
        SCOPED_TRACE(unit);
        // Cut at any byte: a unit's opening may be left unfinished at the end. A parse takes a
        // few nanoseconds a byte, so the parses of 100 KB are repeated to reach a time worth
        // comparing: a text long enough for one parse to take that long would be megabytes, and
        // ten times that would sit in a slower level of the memory.
        std::string text;
        const auto measure = [&](std::size_t bytes) {
            if (text.size() != bytes) {
                text = repeat(unit, bytes / unit.size() + 1);
                text.resize(bytes);
            }
            return seconds_to_parse(text);
        };
        EXPECT_TRUE(timing::scales_linearly(std::size_t{100'000}, measure, {.repeat = true}));
    }
}

}  // namespace
