// validate, query_all and collect_text once their arguments are bound: read, call, result.
#include "tree_functions.hpp"

#include "convert.hpp"
#include "tree_from_py.hpp"
#include "tree_to_py.hpp"

#include <ovra_ast/dict.hpp>
#include <ovra_ast/walk.hpp>
#include <ovra_schema/schema.hpp>
#include <ovra_schema/validate.hpp>

#include <optional>
#include <string>
#include <vector>

namespace ovra_py {

namespace {

std::optional<ovra_ast::Root> read_tree(PyObject* ast, TreeRoute route) {
    if (route == TreeRoute::Direct) {
        if (auto root = read_plain_tree(ast)) return root;
    }
    return read_tree_arg(ast);
}

// The node query of `query_all`: the tree walk, pre-order, entering the children of every kind
// that holds them except footnote_reference.
void collect_by_type(const std::vector<ovra_ast::Node>& nodes, std::string_view node_type,
                     std::vector<const ovra_ast::Node*>& out) {
    ovra_ast::walk<ovra_ast::Walk::Tree>(nodes, [&](const ovra_ast::Node& n) {
        if (n.kind_name() == node_type) out.push_back(&n);
    });
}

}  // namespace

PyObject* collect_text_of(PyObject* ast, TreeRoute route) {
    auto root = read_tree(ast, route);
    if (!root) return nullptr;
    const std::string text = ovra_ast::collect_text(root->children);
    return make_str(text);
}

PyObject* query_all_of(PyObject* ast, std::string_view node_type, TreeRoute route) {
    auto root = read_tree(ast, route);
    if (!root) return nullptr;
    std::vector<const ovra_ast::Node*> found;
    collect_by_type(root->children, node_type, found);
    GcPause pause;
    return nodes_to_py(found);
}

PyObject* validate_of(PyObject* ast, PyObject* schema, TreeRoute route) {
    // The failures keep their order whichever way the tree is read: converting `ast`, converting
    // `schema`, reading the tree, reading the schema. A tree read directly has converted and read
    // without fault, so only the schema's steps remain to fail, in their turn.
    std::optional<ovra_ast::Root> root;
    if (route == TreeRoute::Direct) root = read_plain_tree(ast);
    ovra_ast::OwnedJson ast_value, schema_value;
    if (!root && !arg_to_json(ast, *ast_value)) return nullptr;
    if (!arg_to_json(schema, *schema_value)) return nullptr;
    if (!root) {
        auto read = ovra_ast::read_root(*ast_value);
        if (!read) {
            raise_value_error(read.error());
            return nullptr;
        }
        root = std::move(read).value();
    }
    auto read_schema = ovra_schema::read_schema(*schema_value);
    if (!read_schema) {
        raise_value_error(read_schema.error());
        return nullptr;
    }
    const auto diagnostics = ovra_schema::validate::validate(*root, *read_schema);
    ovra_ast::OwnedJson list(Json::array());
    auto& items = list->get_ref<Json::array_t&>();
    items.reserve(diagnostics.size());
    for (const auto& d : diagnostics) {
        Json& obj = items.emplace_back(Json::object());
        obj["column"] = d.column;
        obj["component"] = d.component;
        obj["line"] = d.line;
        obj["message"] = d.message;
        obj["severity"] = std::string(ovra_schema::severity_name(d.severity));
    }
    GcPause pause;
    return json_to_py(*list);
}

}  // namespace ovra_py
