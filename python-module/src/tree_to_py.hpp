// The document tree straight into Python objects: the same dicts and lists, keys in the same order,
// as writing the tree into the JSON value model and converting that value, without the
// intermediate value. The build keeps its own stack, so any depth is safe.
#pragma once

#include "frame.hpp"

#include <ovra_ast/ast.hpp>

#include <vector>

namespace ovra_py {

// New Python objects for a whole tree, or nullptr with an exception set. The tree is consumed: each
// node is freed as soon as its objects are built, so the native tree and the Python one are never
// both held in full. What is left of `root` afterwards is only fit to be destroyed.
PyObject* root_to_py(ovra_ast::Root&& root);

// A list of node dicts, each written exactly as it stands inside a tree (the nodes are only read).
PyObject* nodes_to_py(const std::vector<const ovra_ast::Node*>& nodes);

}  // namespace ovra_py
