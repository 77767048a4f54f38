// The work of the functions that take a tree (`validate`, `query_all`, `collect_text`) once their
// arguments are bound: reading the tree argument, the call itself and its result.
#pragma once

#include "frame.hpp"

#include <string_view>

namespace ovra_py {

// How the tree argument is read. Direct reads a plain argument straight from the caller's objects
// and takes the exact way for every other; Exact always converts the argument into a JSON value
// first and reads the tree from that. Both give the same results and the same errors; Exact stays
// for the tests that compare the two.
enum class TreeRoute { Direct, Exact };

// Each returns the function's result, or nullptr with the exception set.
PyObject* collect_text_of(PyObject* ast, TreeRoute route);
PyObject* query_all_of(PyObject* ast, std::string_view node_type, TreeRoute route);
PyObject* validate_of(PyObject* ast, PyObject* schema, TreeRoute route);

}  // namespace ovra_py
