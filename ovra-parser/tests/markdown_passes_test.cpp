// The passes over a region's finished nodes: which kinds' children each of them enters, against
// its column of the hand-written table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entered_kinds.hpp"
#include "markdown.hpp"
#include "ovra_ast/walk.hpp"
#include "source_map.hpp"

using ovra_ast::Node;
using ovra_ast::NodeKind;

namespace {

Node text_at(std::string value, std::uint64_t start, std::uint64_t end) {
    return Node::text(std::move(value), {{1, start + 1, start}, {1, end + 1, end}});
}

// Whether some node of kind `k` lies anywhere below `nodes`, every kind entered.
bool holds_kind(const std::vector<Node>& nodes, NodeKind k) {
    bool found = false;
    ovra_ast::walk_entering(nodes, [&](const Node& n) {
        found = found || n.kind == k;
        return true;
    });
    return found;
}

}  // namespace

TEST(MarkdownPasses, EnteredKindsPerCaller) {
    using entered_kinds::node_holding;
    namespace md = ovra_parser::markdown;
    // A citation split over two text events, as the CommonMark library may hand it over.
    const std::string doc = "[@key]";
    const ovra_parser::SourceMap sm(doc);
    for (const entered_kinds::Row& row : entered_kinds::kTable) {
        SCOPED_TRACE(std::string(ovra_ast::node_kind_name(row.kind)));

        std::vector<Node> split;
        split.push_back(text_at("[@ke", 0, 4));
        split.push_back(text_at("y]", 4, 6));
        std::vector<Node> merged;
        merged.push_back(node_holding(row.kind, std::move(split)));
        merged = md::merge_and_process_text_nodes(std::move(merged), sm, doc);
        EXPECT_EQ(holds_kind(merged, NodeKind::Citation),
                  row.entered[entered_kinds::MergeRuns] == 1)
            << "citation runs read again";

        std::vector<Node> hinted_kids;
        hinted_kids.push_back(Node(ovra_ast::CodeInlineNode{"x", std::nullopt, {}}));
        hinted_kids.push_back(Node::text("{js}", {}));
        std::vector<Node> hinted;
        hinted.push_back(node_holding(row.kind, std::move(hinted_kids)));
        hinted = md::apply_inline_code_lang_hints(std::move(hinted));
        EXPECT_EQ(hinted[0].children()->at(0).as<ovra_ast::CodeInlineNode>().lang.has_value(),
                  row.entered[entered_kinds::LangHints] == 1)
            << "language hints";

        // Below the kind, an html block (which the merge pass never enters) holds the probe.
        std::vector<Node> probe;
        probe.push_back(Node::text("probe", {}));
        std::vector<Node> inner;
        inner.push_back(node_holding(NodeKind::Html, std::move(probe)));
        std::vector<Node> unread;
        unread.push_back(node_holding(row.kind, std::move(inner)));
        bool handed_out = false;
        md::for_each_list_not_reread(unread, [&](std::vector<Node>& list) {
            handed_out = handed_out || (list.size() == 1 && list[0].kind == NodeKind::Text);
        });
        EXPECT_EQ(handed_out, row.entered[entered_kinds::UnreadRuns] == 1) << "unread runs";
    }
}
