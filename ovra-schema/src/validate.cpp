#include "ovra_schema/validate.hpp"

#include <algorithm>

namespace ovra_schema {

std::string_view severity_name(Severity severity) {
  return severity == Severity::Warning ? "warning" : "error";
}

namespace validate {
namespace {

using ovra_ast::AttributeNode;
using ovra_ast::AttributeValue;
using ovra_ast::ComponentNode;
using ovra_ast::Node;
using ovra_ast::NodeKind;
using ovra_ast::Point;

void report(std::vector<Diagnostic>& out, Severity severity, std::string message,
            const std::string& component, const Point& at) {
  out.push_back(Diagnostic{severity, std::move(message), component, at.line, at.column});
}

std::string angle(const std::string& name) { return "<" + name + ">"; }
std::string tick(const std::string& name) { return "`" + name + "`"; }

std::string_view value_kind_name(const AttributeValue& value) {
  switch (value.kind()) {
    case AttributeValue::NullKind: return "null";
    case AttributeValue::BoolKind: return "boolean";
    case AttributeValue::NumberKind: return "number";
    case AttributeValue::StringKind: return "string";
    case AttributeValue::ArrayKind: return "array";
    case AttributeValue::ObjectKind: return "object";
    case AttributeValue::VariableKind: return "variable";
  }
  return "null";
}

// The name the type error gives for what the prop expects, or empty when `value` passes.
std::string_view type_mismatch(PropType type, const AttributeValue& value) {
  const auto kind = value.kind();
  switch (type) {
    case PropType::String: return kind == AttributeValue::StringKind ? "" : "string";
    case PropType::Number: return kind == AttributeValue::NumberKind ? "" : "number";
    case PropType::Boolean: return kind == AttributeValue::BoolKind ? "" : "boolean";
    case PropType::Enum: return kind == AttributeValue::StringKind ? "" : "string (enum)";
    case PropType::Object: return kind == AttributeValue::ObjectKind ? "" : "object";
    case PropType::Array: return kind == AttributeValue::ArrayKind ? "" : "array";
    case PropType::Variable: return "variable";
    case PropType::Any: return "";
  }
  return "";
}

const PropSchema* find_prop(const ComponentSchema& cs, const Schema& schema,
                            const std::string& name) {
  if (auto it = cs.props.find(name); it != cs.props.end()) return &it->second;
  for (const auto& [global_name, prop] : schema.global_props)
    if (global_name == name) return &prop;
  return nullptr;
}

void check_attribute(const ComponentNode& c, const AttributeNode& attr, const ComponentSchema& cs,
                     const Schema& schema, std::vector<Diagnostic>& out) {
  const Point& at = attr.position.start;
  const PropSchema* prop = find_prop(cs, schema, attr.name);
  if (!prop) {
    report(out, Severity::Warning, "unknown prop " + tick(attr.name) + " on " + angle(c.name),
           c.name, at);
    return;
  }
  if (attr.value.as_variable()) return;  // bound at render time, whatever the declared type
  if (auto expected = type_mismatch(prop->type, attr.value); !expected.empty()) {
    std::string msg = "prop " + tick(attr.name) + " on " + angle(c.name) + " expects ";
    msg += expected;
    msg += ", got ";
    msg += value_kind_name(attr.value);
    report(out, Severity::Error, std::move(msg), c.name, at);
    return;
  }
  if (prop->type == PropType::Enum && prop->values) {
    const std::string& s = *attr.value.as_string();
    const auto& values = *prop->values;
    if (std::find(values.begin(), values.end(), s) != values.end()) return;
    std::string msg = "prop " + tick(attr.name) + " on " + angle(c.name) + " must be one of [";
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i) msg += ", ";
      msg += values[i];
    }
    msg += "], got \"";
    msg += s;
    msg += '"';
    report(out, Severity::Error, std::move(msg), c.name, at);
  }
}

// Runs the component's own checks; returns its schema when its children are to be visited.
const ComponentSchema* check_component(const ComponentNode& c, const Schema& schema,
                                       std::vector<Diagnostic>& out,
                                       const std::vector<std::string>* allowed) {
  const Point& at = c.position.start;
  if (allowed && std::find(allowed->begin(), allowed->end(), c.name) == allowed->end())
    report(out, Severity::Error, angle(c.name) + " is not allowed as a child here", c.name, at);

  auto found = schema.components.find(c.name);
  if (found == schema.components.end()) {
    if (schema.strict)
      report(out, Severity::Error, "unknown component " + angle(c.name), c.name, at);
    return nullptr;
  }
  const ComponentSchema& cs = found->second;

  if (cs.self_closing && !c.children.empty())
    report(out, Severity::Error, angle(c.name) + " must be self-closing (no children)", c.name, at);

  // The map's order is arbitrary; sorting keeps the findings stable from one call to the next.
  std::vector<const std::string*> required;
  for (const auto& [name, prop] : cs.props)
    if (prop.required) required.push_back(&name);
  std::sort(required.begin(), required.end(),
            [](const std::string* a, const std::string* b) { return *a < *b; });
  for (const std::string* name : required) {
    bool present = std::any_of(c.attributes.begin(), c.attributes.end(),
                               [&](const AttributeNode& a) { return a.name == *name; });
    if (!present) report(out, Severity::Error, "missing required prop " + tick(*name), c.name, at);
  }

  for (const AttributeNode& attr : c.attributes) check_attribute(c, attr, cs, schema, out);
  return &cs;
}

bool enters_children(NodeKind kind) {
  return ovra_ast::is_standard_block_kind(kind) || kind == NodeKind::Link ||
         kind == NodeKind::Image || kind == NodeKind::FootnoteDefinition;
}

struct Frame {
  const std::vector<Node>* nodes;
  std::size_t next;
  const std::vector<std::string>* allowed;
};

// Pre-order walk with an explicit stack, so the nesting depth of the tree never reaches the
// machine stack.
void walk(const std::vector<Node>& nodes, const Schema& schema, std::vector<Diagnostic>& out,
          const std::vector<std::string>* allowed) {
  std::vector<Frame> stack;
  stack.push_back({&nodes, 0, allowed});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next >= top.nodes->size()) {
      stack.pop_back();
      continue;
    }
    const Node& node = (*top.nodes)[top.next++];
    const std::vector<std::string>* here = top.allowed;
    if (node.kind == NodeKind::Component) {
      const auto& c = node.as<ComponentNode>();
      const ComponentSchema* cs = check_component(c, schema, out, here);
      if (cs && !c.children.empty())
        stack.push_back({&c.children, 0, cs->allowed_children ? &*cs->allowed_children : nullptr});
    } else if (enters_children(node.kind)) {
      const auto* kids = node.children();
      if (kids && !kids->empty()) stack.push_back({kids, 0, nullptr});
    }
  }
}

}  // namespace

void validate_nodes(const std::vector<Node>& nodes, const Schema& schema,
                    std::vector<Diagnostic>& diagnostics,
                    const std::vector<std::string>* allowed) {
  walk(nodes, schema, diagnostics, allowed);
}

void validate_component(const ComponentNode& component, const Schema& schema,
                        std::vector<Diagnostic>& diagnostics,
                        const std::vector<std::string>* allowed) {
  const ComponentSchema* cs = check_component(component, schema, diagnostics, allowed);
  if (cs)
    walk(component.children, schema, diagnostics,
         cs->allowed_children ? &*cs->allowed_children : nullptr);
}

std::vector<Diagnostic> validate(const ovra_ast::Root& root, const Schema& schema) {
  std::vector<Diagnostic> diagnostics;
  walk(root.children, schema, diagnostics, nullptr);
  return diagnostics;
}

}  // namespace validate
}  // namespace ovra_schema
