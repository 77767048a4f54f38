// Running out of memory while a formula is parsed reaches the caller as std::bad_alloc: no tree
// comes back in place of the formula that could not be built, and nothing that runs while the
// failure unwinds needs memory.
#include <new>
#include <optional>
#include <string>

#include "math_test_util.hpp"

#include "failing_allocator.hpp"

#ifdef OVRA_FAILING_ALLOCATOR

namespace {

using namespace ovra_math::testing;
using ovra_ast::AlignRow;
using ovra_ast::box;
using ovra_ast::CaseRow;

std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(OutOfMemory, EveryFailedAllocationReachesTheCaller) {
    // Commands, environments, fences, scripts and text; and a tree deeper than the teardown takes
    // on the machine stack, which it takes apart without memory of its own.
    const std::string deep = repeat("\\frac{1}{", 100) + "x" + repeat("}", 100);
    const std::string formulas[] = {
        "\\frac{a}{b} + \\begin{matrix} x & y \\\\ z \\end{matrix} \\text{some longer text} "
        "\\unknowncommand \\left( \\sqrt[3]{x_i^2} \\right) \\begin{cases} a & b \\\\ c "
        "\\end{cases} \\begin{align} x &= 1 \\label{l} \\end{align} }",
        deep,
    };
    for (const std::string& formula : formulas) {
        failing_allocator::allocations = 0;
        MathExpr tree = ovra_math::parse(formula);
        const long needed = failing_allocator::allocations.load();
        ASSERT_GT(needed, 10);
        const Json full = dict(tree);
        for (const bool keep : {false, true}) {
            for (long k = 0; k < needed; ++k) {
                bool threw = false;
                {
                    failing_allocator::Failing failing(k, keep);
                    try {
                        (void)ovra_math::parse(formula);  // the tree dies here, memory or not
                    } catch (const std::bad_alloc&) {
                        threw = true;
                    }
                }
                EXPECT_TRUE(threw) << "allocation " << k << " of " << needed << (keep ? " on" : "")
                                   << " failed without a trace";
            }
        }
        EXPECT_EQ(dict(ovra_math::parse(formula)), full);
    }
}

// A tree `depth` levels deep that passes through every kind with children, the way down in a
// different slot at each level, beside leaves and a small subtree of its own.
MathExpr deep_tree(int depth) {
    using M = MathExpr;
    auto leaf = [] { return M(M::Ident{"y"}); };
    auto small = [&] {
        M::Row row;
        row.children.push_back(leaf());
        row.children.push_back(leaf());
        return M(M::Frac{box(leaf()), box(std::move(row)), {}});
    };
    M e = leaf();
    for (int i = 0; i < depth; ++i) {
        M inner = std::move(e);
        switch (i % 16) {
            case 0: {
                M::Row row;
                row.children.push_back(small());
                row.children.push_back(std::move(inner));
                row.children.push_back(leaf());
                e = std::move(row);
                break;
            }
            case 1: {
                M::Fenced f;
                f.body.push_back(std::move(inner));
                f.body.push_back(small());
                e = std::move(f);
                break;
            }
            case 2: e = M::Superscript{box(std::move(inner)), box(leaf())}; break;
            case 3: e = M::Subsuperscript{box(small()), box(std::move(inner)), box(leaf())}; break;
            case 4: e = M::Frac{box(leaf()), box(std::move(inner)), {}}; break;
            case 5: e = M::Sqrt{box(std::move(inner)), box(small())}; break;
            case 6: e = M::Overbrace{box(std::move(inner)), nullptr}; break;
            case 7: e = M::Underset{box(leaf()), box(std::move(inner))}; break;
            case 8: {
                M::BigOperator op;
                op.op.symbol = "+";
                op.lower = box(std::move(inner));
                e = std::move(op);
                break;
            }
            case 9: {
                M::Matrix m;
                m.rows.resize(3);
                m.rows[0].push_back(leaf());
                m.rows[0].push_back(std::move(inner));
                m.rows[2].push_back(small());
                e = std::move(m);
                break;
            }
            case 10: {
                M::Cases c;
                c.rows.push_back(CaseRow{std::move(inner), small()});
                c.rows.push_back(CaseRow{leaf(), std::nullopt});
                e = std::move(c);
                break;
            }
            case 11: {
                M::Array a;
                a.rows.emplace_back();
                a.rows.back().push_back(std::move(inner));
                a.rows.emplace_back();
                e = std::move(a);
                break;
            }
            case 12: {
                M::Align al;
                al.rows.push_back(AlignRow{{}, "first"});
                al.rows.back().cells.push_back(small());
                al.rows.push_back(AlignRow{{}, std::nullopt});
                al.rows.back().cells.push_back(std::move(inner));
                al.rows.back().cells.push_back(leaf());
                al.rows.push_back(AlignRow{{}, std::nullopt});
                e = std::move(al);
                break;
            }
            case 13: {
                M::Gather g;
                g.rows.push_back(leaf());
                g.rows.push_back(std::move(inner));
                e = std::move(g);
                break;
            }
            case 14: e = M::Color{"red", box(std::move(inner))}; break;
            default: {
                M::Cases c;
                c.rows.push_back(CaseRow{leaf(), std::move(inner)});
                e = std::move(c);
            }
        }
    }
    return e;
}

// Destroying a tree of any depth frees all of it and allocates nothing, also when no memory is
// left at all: it may happen while a failure unwinds.
TEST(OutOfMemory, TakingATreeApartNeedsNoMemory) {
    for (int depth : {3, 64, 65, 300, 20000}) {
        const long live = failing_allocator::allocations - failing_allocator::releases;
        std::optional<MathExpr> tree = deep_tree(depth);
        {
            failing_allocator::Failing failing(0, true);
            tree.reset();
        }
        EXPECT_EQ(failing_allocator::allocations - failing_allocator::releases, live)
            << "depth " << depth;
    }
}

}  // namespace

#endif
