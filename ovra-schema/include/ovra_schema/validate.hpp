// Validation of a document tree's components against a component schema.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ovra_ast/ast.hpp"
#include "ovra_schema/schema.hpp"

namespace ovra_schema {

enum class Severity : std::uint8_t { Error = 0, Warning = 1 };

// "error" or "warning", as the diagnostic dict writes it.
std::string_view severity_name(Severity severity);

struct Diagnostic {
    Severity severity = Severity::Error;
    std::string message;
    std::string component;   // the component concerned, also for findings about its attributes
    std::uint64_t line = 0;  // start of the component, or of the attribute for attribute findings
    std::uint64_t column = 0;
};

namespace validate {

// All findings for the components of `root`, in the order found. Never fails (only exhausted
// memory throws, as std::bad_alloc); any nesting depth is safe (the walk keeps its own stack).
std::vector<Diagnostic> validate(const ovra_ast::Root& root, const Schema& schema);

// Validates a node list whose components must bear a name in `allowed` when it is given (the
// allowed children of the component that holds the list).
void validate_nodes(const std::vector<ovra_ast::Node>& nodes, const Schema& schema,
                    std::vector<Diagnostic>& diagnostics, const std::vector<std::string>* allowed);

// The checks of one component, then its children.
void validate_component(const ovra_ast::ComponentNode& component, const Schema& schema,
                        std::vector<Diagnostic>& diagnostics,
                        const std::vector<std::string>* allowed);

}  // namespace validate
}  // namespace ovra_schema
