// Component validation: every component of a tree checked against the schema, as diagnostics.
#include "ovra_schema/validate.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "ovra_ast/walk.hpp"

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

// Below this many comparisons a plain scan beats building a set.
constexpr std::size_t kScanLimit = 64;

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

// Lookups that a large schema or document would otherwise repeat as linear scans: the global
// props by name (first pair wins), each component's sorted required props, and sets of the
// allowed children and enum values. Built once per validation call, lazily where it depends on what the tree uses.
class Index {
public:
    explicit Index(const Schema& schema) : schema_(schema) {
        globals_.reserve(schema.global_props.size());
        for (const auto& [name, prop] : schema.global_props) globals_.try_emplace(name, &prop);
    }

    const Schema& schema() const { return schema_; }

    const PropSchema* find_prop(const ComponentSchema& cs, const std::string& name) const {
        if (auto it = cs.props.find(name); it != cs.props.end()) return &it->second;
        if (auto it = globals_.find(name); it != globals_.end()) return it->second;
        return nullptr;
    }

    // Whether `list` (allowed children, enum values) holds `name`.
    bool contains(const std::vector<std::string>& list, const std::string& name) {
        if (list.size() <= kScanLimit)
            return std::find(list.begin(), list.end(), name) != list.end();
        auto [it, fresh] = lists_.try_emplace(&list);
        if (fresh) it->second.insert(list.begin(), list.end());
        return it->second.count(name) != 0;
    }

    // Required props in byte order: the map's own order is arbitrary, and a fixed order keeps the
    // findings stable from one call to the next.
    const std::vector<const std::string*>& required(const ComponentSchema& cs) {
        auto [it, fresh] = required_.try_emplace(&cs);
        if (fresh) {
            for (const auto& [name, prop] : cs.props)
                if (prop.required) it->second.push_back(&name);
            std::sort(it->second.begin(), it->second.end(),
                      [](const std::string* a, const std::string* b) { return *a < *b; });
        }
        return it->second;
    }

private:
    const Schema& schema_;
    std::unordered_map<std::string_view, const PropSchema*> globals_;
    std::unordered_map<const std::vector<std::string>*, std::unordered_set<std::string_view>>
        lists_;
    std::unordered_map<const ComponentSchema*, std::vector<const std::string*>> required_;
};

void check_attribute(const ComponentNode& c, const AttributeNode& attr, const ComponentSchema& cs,
                     Index& index, std::vector<Diagnostic>& out) {
    const Point& at = attr.position.start;
    const PropSchema* prop = index.find_prop(cs, attr.name);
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
        if (index.contains(values, s)) return;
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

void check_required(const ComponentNode& c, const std::vector<const std::string*>& required,
                    std::vector<Diagnostic>& out) {
    if (required.empty()) return;
    const auto& attrs = c.attributes;
    std::unordered_set<std::string_view> given;
    const bool use_set = required.size() * attrs.size() > kScanLimit;
    if (use_set) {
        given.reserve(attrs.size());
        for (const AttributeNode& a : attrs) given.insert(a.name);
    }
    for (const std::string* name : required) {
        const bool present =
            use_set ? given.count(*name) != 0
                    : std::any_of(attrs.begin(), attrs.end(),
                                  [&](const AttributeNode& a) { return a.name == *name; });
        if (!present)
            report(out, Severity::Error, "missing required prop " + tick(*name), c.name,
                   c.position.start);
    }
}

// Runs the component's own checks; returns its schema when its children are to be visited.
const ComponentSchema* check_component(const ComponentNode& c, Index& index,
                                       std::vector<Diagnostic>& out,
                                       const std::vector<std::string>* allowed) {
    const Point& at = c.position.start;
    if (allowed && !index.contains(*allowed, c.name))
        report(out, Severity::Error, angle(c.name) + " is not allowed as a child here", c.name, at);

    const auto& components = index.schema().components;
    auto found = components.find(c.name);
    if (found == components.end()) {
        if (index.schema().strict)
            report(out, Severity::Error, "unknown component " + angle(c.name), c.name, at);
        return nullptr;
    }
    const ComponentSchema& cs = found->second;

    if (cs.self_closing && !c.children.empty())
        report(out, Severity::Error, angle(c.name) + " must be self-closing (no children)", c.name,
               at);
    check_required(c, index.required(cs), out);
    for (const AttributeNode& attr : c.attributes) check_attribute(c, attr, cs, index, out);
    return &cs;
}

const std::vector<std::string>* allowed_of(const ComponentSchema& cs) {
    return cs.allowed_children ? &*cs.allowed_children : nullptr;
}

// Pre-order over the tree's own walk. A list's state is the allowed children of the component
// that holds it: a component is entered only when its schema is known, the other kinds of the
// check walk with no limit of their own.
void walk(const std::vector<Node>& nodes, Index& index, std::vector<Diagnostic>& out,
          const std::vector<std::string>* allowed) {
    ovra_ast::walk_tree(nodes, allowed,
                        [&](const Node& node, const std::vector<std::string>*& here) -> bool {
                            if (node.kind == NodeKind::Component) {
                                const ComponentSchema* cs =
                                    check_component(node.as<ComponentNode>(), index, out, here);
                                if (cs == nullptr) return false;
                                here = allowed_of(*cs);
                                return true;
                            }
                            here = nullptr;
                            return ovra_ast::enters<ovra_ast::Walk::Check>(node.kind);
                        });
}

}  // namespace

void validate_nodes(const std::vector<Node>& nodes, const Schema& schema,
                    std::vector<Diagnostic>& diagnostics, const std::vector<std::string>* allowed) {
    Index index(schema);
    walk(nodes, index, diagnostics, allowed);
}

void validate_component(const ComponentNode& component, const Schema& schema,
                        std::vector<Diagnostic>& diagnostics,
                        const std::vector<std::string>* allowed) {
    Index index(schema);
    if (const ComponentSchema* cs = check_component(component, index, diagnostics, allowed))
        walk(component.children, index, diagnostics, allowed_of(*cs));
}

std::vector<Diagnostic> validate(const ovra_ast::Root& root, const Schema& schema) {
    std::vector<Diagnostic> diagnostics;
    Index index(schema);
    walk(root.children, index, diagnostics, nullptr);
    return diagnostics;
}

}  // namespace validate
}  // namespace ovra_schema
