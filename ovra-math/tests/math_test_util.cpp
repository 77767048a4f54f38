/*
 * Turns a math tree into nested JSON objects. dict switches on the alternative held in the node's
 * variant and builds an object with that kind's own fields. It recurses into child nodes directly
 * or through the helpers for lists, grids, optional boxes and operators. It then adds a "type"
 * member taken from kind_name. Enum fields are written as their name strings, and absent optional
 * children are written as JSON null, so the key still appears.
 */
#include "math_test_util.hpp"

namespace ovra_math::testing {

namespace {

using namespace ovra_ast;

// Keeps the items in order; an empty vector becomes an empty array, never null.
Json list(const std::vector<MathExpr>& items) {
    Json a = Json::array();
    for (const MathExpr& e : items) a.push_back(dict(e));
    return a;
}

// Each row becomes its own array, so rows of different lengths stay ragged and an empty row
// becomes [].
Json grid(const std::vector<std::vector<MathExpr>>& rows) {
    Json a = Json::array();
    for (const auto& r : rows) a.push_back(list(r));
    return a;
}

// An empty box gives null rather than dropping the key, so optional slots always appear in the
// object.
Json opt(const MathExpr::Box& b) { return b ? dict(*b) : Json(nullptr); }

// Used for bare operator nodes and for the operator inside BigOperator, so both share the same
// symbol and kind shape.
Json op(const MathOperator& o) { return Json{{"symbol", o.symbol}, {"kind", enum_name(o.kind)}}; }

}  // namespace

Json dict(const MathExpr& e) {
    // Every branch returns an object without "type"; that key is added once after the visit, so no
    // branch should set it.
    Json j = std::visit(
        [](const auto& k) -> Json {
            using K = std::remove_cvref_t<decltype(k)>;
            // The four leaf kinds share one "value" key and differ only in the "type" added
            // afterwards.
            if constexpr (std::is_same_v<K, MathExpr::Ident> || std::is_same_v<K, MathExpr::Number> ||
                          std::is_same_v<K, MathExpr::Text> || std::is_same_v<K, MathExpr::Chem>) {
                return Json{{"value", k.value}};
            } else if constexpr (std::is_same_v<K, MathOperator>) {
                return op(k);
            } else if constexpr (std::is_same_v<K, MathExpr::Row>) {
                return Json{{"children", list(k.children)}};
            } else if constexpr (std::is_same_v<K, MathExpr::Fenced>) {
                return Json{{"open", enum_name(k.open)}, {"close", enum_name(k.close)}, {"body", list(k.body)}};
            } else if constexpr (std::is_same_v<K, MathExpr::Superscript>) {
                // Required children are dereferenced without a check, so those boxes must be
                // non-null; only fields passed through opt may be empty.
                return Json{{"base", dict(*k.base)}, {"script", dict(*k.script)}};
            } else if constexpr (std::is_same_v<K, MathExpr::Subscript>) {
                return Json{{"base", dict(*k.base)}, {"script", dict(*k.script)}};
            } else if constexpr (std::is_same_v<K, MathExpr::Subsuperscript>) {
                return Json{{"base", dict(*k.base)}, {"sub", dict(*k.sub)}, {"sup", dict(*k.sup)}};
            } else if constexpr (std::is_same_v<K, MathExpr::Frac>) {
                return Json{{"numerator", dict(*k.numerator)},
                            {"denominator", dict(*k.denominator)},
                            {"style", enum_name(k.style)}};
            } else if constexpr (std::is_same_v<K, MathExpr::Sqrt>) {
                // The root index may be absent and becomes null; the body is required.
                return Json{{"index", opt(k.index)}, {"body", dict(*k.body)}};
            } else if constexpr (std::is_same_v<K, MathExpr::Overline> || std::is_same_v<K, MathExpr::Underline> ||
                                 std::is_same_v<K, MathExpr::Phantom> || std::is_same_v<K, MathExpr::HPhantom> ||
                                 std::is_same_v<K, MathExpr::VPhantom>) {
                return Json{{"body", dict(*k.body)}};
            } else if constexpr (std::is_same_v<K, MathExpr::Overbrace> || std::is_same_v<K, MathExpr::Underbrace>) {
                return Json{{"body", dict(*k.body)}, {"annotation", opt(k.annotation)}};
            } else if constexpr (std::is_same_v<K, MathExpr::Overset>) {
                return Json{{"over", dict(*k.over)}, {"base", dict(*k.base)}};
            } else if constexpr (std::is_same_v<K, MathExpr::Underset>) {
                return Json{{"under", dict(*k.under)}, {"base", dict(*k.base)}};
            } else if constexpr (std::is_same_v<K, MathExpr::Accent>) {
                return Json{{"kind", enum_name(k.kind)}, {"body", dict(*k.body)}};
            } else if constexpr (std::is_same_v<K, MathExpr::BigOperator>) {
                return Json{{"op", op(k.op)}, {"limits", enum_name(k.limits)}, {"lower", opt(k.lower)}, {"upper", opt(k.upper)}};
            } else if constexpr (std::is_same_v<K, MathExpr::Matrix>) {
                return Json{{"rows", grid(k.rows)}, {"delimiters", enum_name(k.delimiters)}};
            } else if constexpr (std::is_same_v<K, MathExpr::Cases>) {
                // The row's expr is held by value and goes straight to dict; only the condition is
                // optional and becomes null when missing.
                Json rows = Json::array();
                for (const CaseRow& r : k.rows) {
                    rows.push_back(Json{{"expr", dict(r.expr)}, {"condition", r.condition ? dict(*r.condition) : Json(nullptr)}});
                }
                return Json{{"rows", rows}};
            } else if constexpr (std::is_same_v<K, MathExpr::Array>) {
                Json cols = Json::array();
                for (ColumnAlign c : k.columns) cols.push_back(enum_name(c));
                return Json{{"columns", cols}, {"rows", grid(k.rows)}};
            } else if constexpr (std::is_same_v<K, MathExpr::Align>) {
                Json rows = Json::array();
                for (const AlignRow& r : k.rows) {
                    Json row{{"cells", list(r.cells)}};
                    // The label key appears only when a label is set, unlike opt fields, so an
                    // unlabelled row holds just "cells".
                    if (r.label) row["label"] = *r.label;
                    rows.push_back(row);
                }
                return Json{{"rows", rows}, {"numbered", k.numbered}};
            } else if constexpr (std::is_same_v<K, MathExpr::Gather>) {
                return Json{{"rows", list(k.rows)}, {"numbered", k.numbered}};
            } else if constexpr (std::is_same_v<K, MathSpace>) {
                Json j = Json::object();
                // The space kind's name is itself the key, looked up by indexing kMathSpaceNames
                // with the kind. Its value is the custom amount only for Custom and null
                // otherwise, so a thin space gives {"thin":null}.
                j[std::string(kMathSpaceNames[k.kind])] = k.kind == MathSpace::Custom ? Json(k.custom) : Json(nullptr);
                return j;
            } else if constexpr (std::is_same_v<K, MathExpr::Smash>) {
                return Json{{"body", dict(*k.body)}, {"mode", enum_name(k.mode)}};
            } else if constexpr (std::is_same_v<K, MathExpr::StyleOverride>) {
                return Json{{"style", enum_name(k.style)}, {"body", dict(*k.body)}};
            } else if constexpr (std::is_same_v<K, MathExpr::FontOverride>) {
                return Json{{"font", enum_name(k.font)}, {"body", dict(*k.body)}};
            } else if constexpr (std::is_same_v<K, MathExpr::Color>) {
                return Json{{"color", k.color}, {"body", dict(*k.body)}};
            } else {
                // Error must be the only alternative left, so any new variant alternative without
                // its own branch stops compilation here.
                static_assert(std::is_same_v<K, MathExpr::Error>);
                return Json{{"raw", k.raw}, {"message", k.message}};
            }
        },
        e.data);
    // JSON objects compare by content, so adding the key last does not change equality in the
    // tests.
    j["type"] = std::string(e.kind_name());
    return j;
}

}  // namespace ovra_math::testing
