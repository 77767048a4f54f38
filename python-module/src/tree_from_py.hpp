// A tree argument read straight from the caller's objects into the document tree, without the
// JSON value in between.
//
// Only the plain case is taken: exact dicts with exact str keys, exact lists, exact str, int and
// float, bool and None, and a tree that reads without fault. Anything else (a subclass, a Mapping,
// a dataclass, a value the conversion or the reader would refuse, nesting near the reader's bound)
// makes the direct read give up, and the caller reads the argument the exact way, which gives the
// same tree or today's error. The direct read runs no code of the caller's (no method of theirs is
// called), so giving up leaves nothing that the exact way would repeat.
#pragma once

#include "frame.hpp"

#include <ovra_ast/ast.hpp>

#include <optional>

namespace ovra_py {

// The tree, or nullopt with no exception pending when the direct read does not apply. Running out
// of memory throws std::bad_alloc, which ends the call: it is no reason to try the exact way.
std::optional<ovra_ast::Root> read_plain_tree(PyObject* obj);

}  // namespace ovra_py
