// For the tests of the passes that walk a document tree: which kinds' children each of them
// enters, written out by hand, apart from the kind table that the code reads (ovra_ast/ast.hpp),
// so that a change to a pass's set, or to the table, shows as a failing test. The sets differ
// between the passes on purpose.
//
// Every library's tests check their own callers against their columns, each by putting a probe
// (a node that the pass would act on) as the only child of a node of every kind that holds
// children, and seeing whether the pass reached it.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "ovra_ast/ast.hpp"
#include "ovra_ast/fields.hpp"

namespace entered_kinds {

enum Caller : std::size_t {
    Walk,         // ovra_transform::walk and ovra_ast::walk: the visitor sees the probe
    CollectText,  // collect_text: a text probe's value is in the result
    QueryAll,     // the module's query_all: a text probe is found
    Toc,          // table of contents: a heading probe of level 2 is listed
    Slug,         // auto-slug: a heading probe gets an id
    MergeRuns,    // parser: a text run with citation syntax split over two text nodes is read again
    LangHints,    // parser: "{lang}" after inline code becomes its language
    UnreadRuns,   // parser: the lists that the merge pass does not reach are handed out
    Validate,     // schema validation: an unknown component probe is reported (strict schema);
                  // a component is entered only when its schema is known
    Github,       // GitHub references: "#12" in a text probe becomes a link
    kCallers
};

struct Row {
    ovra_ast::NodeKind kind;
    // One per caller, in the order above: 1 where the caller enters the kind's children.
    std::array<int, kCallers> entered;
};

using K = ovra_ast::NodeKind;
// clang-format off
inline constexpr Row kTable[] = {
    //                            walk text query toc slug merge hints unread check links
    {K::Paragraph,             {{1,   1,   1,    1,  1,   1,    1,    1,     1,    1}}},
    {K::Heading,               {{1,   1,   1,    1,  1,   1,    1,    1,     1,    1}}},
    {K::List,                  {{1,   1,   1,    1,  1,   1,    1,    1,     1,    1}}},
    {K::ListItem,              {{1,   1,   1,    1,  1,   1,    1,    1,     1,    1}}},
    {K::Blockquote,            {{1,   1,   1,    1,  1,   1,    1,    1,     1,    1}}},
    {K::ThematicBreak,         {{1,   1,   1,    1,  1,   0,    0,    1,     1,    1}}},
    {K::Html,                  {{1,   1,   1,    1,  1,   0,    0,    1,     1,    1}}},
    {K::Table,                 {{1,   1,   1,    1,  1,   1,    1,    1,     1,    1}}},
    {K::TableRow,              {{1,   1,   1,    1,  1,   1,    1,    1,     1,    1}}},
    {K::TableCell,             {{1,   1,   1,    1,  1,   1,    1,    1,     1,    1}}},
    {K::Link,                  {{1,   1,   1,    1,  1,   1,    1,    1,     1,    0}}},
    {K::Image,                 {{1,   1,   1,    1,  1,   1,    1,    1,     1,    0}}},
    {K::Emphasis,              {{1,   1,   1,    1,  1,   1,    1,    1,     1,    1}}},
    {K::Strong,                {{1,   1,   1,    1,  1,   1,    1,    1,     1,    1}}},
    {K::Strikethrough,         {{1,   1,   1,    1,  1,   1,    1,    1,     1,    1}}},
    {K::DefinitionList,        {{1,   1,   1,    1,  0,   0,    0,    1,     1,    1}}},
    {K::DefinitionTerm,        {{1,   1,   1,    1,  0,   0,    0,    1,     1,    1}}},
    {K::DefinitionDescription, {{1,   1,   1,    1,  0,   0,    0,    1,     1,    1}}},
    {K::FootnoteDefinition,    {{1,   1,   1,    1,  1,   0,    0,    1,     1,    1}}},
    {K::FootnoteReference,     {{0,   0,   0,    0,  0,   0,    0,    1,     0,    0}}},
    {K::Component,             {{1,   1,   1,    1,  1,   0,    0,    1,     1,    1}}},
};
// clang-format on

// The kinds of the table are exactly the kinds that hold children.
inline bool covers_every_kind_with_children() {
    std::size_t with_children = 0;
    for (std::size_t i = 0; i < ovra_ast::kNodeKindCount; ++i)
        with_children += ovra_ast::kind_has_children(static_cast<ovra_ast::NodeKind>(i)) ? 1 : 0;
    for (const Row& row : kTable)
        if (!ovra_ast::kind_has_children(row.kind)) return false;
    return with_children == std::size(kTable);
}

// A node of kind `k` (which holds children) from its record's default values, with `kids` as its
// children; a component is named `component_name`.
inline ovra_ast::Node node_holding(ovra_ast::NodeKind k, std::vector<ovra_ast::Node> kids,
                                   std::string_view component_name = "Known") {
    ovra_ast::Node n = ovra_ast::fields::with_record_type(
        k, [k](auto type) { return ovra_ast::Node(k, typename decltype(type)::type{}); });
    *n.children() = std::move(kids);
    if (auto* c = n.get_if<ovra_ast::ComponentNode>()) c->name = component_name;
    return n;
}

}  // namespace entered_kinds
