// The document tree straight into Python objects: the same dicts and lists, keys in the same order,
// as writing the tree into the JSON value model and converting that value, without the
// intermediate value.
#pragma once

#include "frame.hpp"

#include <ovra_ast/ast.hpp>

#include <cstddef>
#include <vector>

namespace ovra_py {

// Nesting (document nodes and math nodes together) that the direct build follows on the native
// stack. A deeper tree is built through the tree writer and the stack-free JSON conversion instead.
inline constexpr std::size_t kMaxDirectDepth = 1000;

// New Python objects for a whole tree, or nullptr with an exception set.
PyObject* root_to_py(const ovra_ast::Root& root);

// A list of node dicts, each written exactly as it stands inside a tree.
PyObject* nodes_to_py(const std::vector<const ovra_ast::Node*>& nodes);

}  // namespace ovra_py
