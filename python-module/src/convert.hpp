// Conversions between Python objects and the JSON value model.
#pragma once

#include "frame.hpp"

#include <ovra_ast/dict.hpp>
#include <ovra_ast/json.hpp>

#include <cstddef>
#include <optional>
#include <string>

namespace ovra_py {

using ovra_ast::Json;

// Containers nested deeper than this are refused by the conversion from Python. The conversion keeps
// its own stack, so the bound only caps memory; it lies far above what the tree reader accepts.
inline constexpr std::size_t kMaxFromPythonDepth = 20000;

// The text that the conversion from Python gives at that depth.
inline constexpr const char* kTooDeepText = "recursion limit exceeded";

// Python object to JSON value (any depth up to the bound, on a flat native stack). Only reads
// `obj`. On failure returns false, either with the failure's text in `error` and no Python
// exception pending, or, when the caller's objects raised a request to stop (KeyboardInterrupt,
// SystemExit, GeneratorExit), with that exception pending as it was raised and `error` empty.
// `out` may hold part of the value afterwards, also when an allocation failure is thrown: hold it
// in an owner that takes it apart without allocating (OwnedJson).
bool py_to_json(PyObject* obj, Json& out, std::string& error);

// py_to_json for an argument of a call: a failure's text is raised as ValueError, a request to
// stop stays as it is; either way the result is false.
bool arg_to_json(PyObject* obj, Json& out);

// A tree argument: arg_to_json, then the tree reader, whose failure is raised as ValueError with
// its text.
std::optional<ovra_ast::Root> read_tree_arg(PyObject* obj);

// JSON value to new Python objects (dicts iterate keys in ascending byte order). Any depth: the
// walk keeps its own stack. Returns nullptr with an exception set on failure.
PyObject* json_to_py(const Json& value);

}  // namespace ovra_py
