// The dictionary form of the trees: writing a Root, Node or MathExpr as a JSON value, and reading
// a Root (or a single node or math tree) back.
//
// Writing never fails and never recurses (an explicit work stack), so trees of any depth can be
// written. Object keys come out in ascending byte order (nlohmann's std::map).
//
// Reading stops at the first fault and returns its fixed text; the one exception that escapes is
// std::bad_alloc, when memory runs out:
//   "invalid type: {}, expected {}", "invalid value: {}, expected {}", "missing field `{}`",
//   "unknown variant `{}`, expected {}".
// Within an object, a tagged union's "type" is examined first; then keys are read in ascending
// byte order, each value completely (faults deep inside it included) before the next key; only
// then is the first missing required field, in field order, reported.
//
// Depth bound: reading recurses once per nested JSON array or object of the tree's structure.
// When that nesting exceeds kMaxReadDepth levels (the whole value counting as level 1), reading
// fails with the text "recursion limit exceeded" (kRecursionLimitError); on a thread whose stack
// runs low first (ovra_base::kStackMargin) it fails the same way at a shallower level. JSON values
// taken over unchanged (the frontmatter, attribute values) are copied without recursion and do not
// count.
//
// Forms the writer never produces are refused: a record given as an array of its fields fails
// with the invalid-type text of that record, and a kind given by its index number fails with
// "invalid type: integer `{}`, expected variant identifier". The root's "type" given as an object
// {"root": null} (or {"root": {}}) is accepted, as enumeration values in math trees are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "ovra_ast/ast.hpp"
#include "ovra_ast/json.hpp"
#include "ovra_ast/math.hpp"

namespace ovra_ast {

inline constexpr std::size_t kMaxReadDepth = 2048;
inline constexpr std::string_view kRecursionLimitError = "recursion limit exceeded";

struct ReadError {
    std::string message;
};

// A read tree or the text of the first fault.
template <class T>
class ReadResult {
public:
    ReadResult(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    ReadResult(ReadError e) : v_(std::in_place_index<1>, std::move(e.message)) {}

    bool has_value() const { return v_.index() == 0; }
    explicit operator bool() const { return has_value(); }
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &std::get<0>(v_); }
    T& operator*() & { return std::get<0>(v_); }
    const std::string& error() const { return std::get<1>(v_); }

private:
    std::variant<T, std::string> v_;
};

// Writers.
Json write_root(const Root& root);
Json write_node(const Node& node);      // exactly the form the node has inside a tree
Json write_math(const MathExpr& expr);  // the form of a math node's "tree"

// Readers.
ReadResult<Root> read_root(const Json& value);
ReadResult<Node> read_node(const Json& value);
ReadResult<MathExpr> read_math(const Json& value);
// Every JSON value is some attribute value: this never fails (an object that reads as a
// VariableNode is one, any other is an object).
AttributeValue read_attribute_value(const Json& value);

}  // namespace ovra_ast
