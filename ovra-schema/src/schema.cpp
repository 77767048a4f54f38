// The component schema and its reader from the dictionary form.
#include "ovra_schema/schema.hpp"

#include <array>

#include "ovra_ast/json.hpp"

namespace ovra_schema {
namespace {

// The index of each name is the PropType value it stands for: lookup_type casts the index to
// PropType and prop_type_name indexes back, so this order must match the enum's. The same array
// also feeds the unknown-variant text, which lists the choices in this order.
constexpr std::array<std::string_view, 8> kPropTypeNames = {"string", "number", "boolean",  "enum",
                                                            "object", "array",  "variable", "any"};

// Every reader returns false after storing the text of the first fault in `err`.
class Reader {
public:
    // Holds only the first fault, because every reader returns false at once and no caller reads
    // further. read_schema moves this text into the ReadError.
    std::string err;

    // The text comes from ovra_ast and names the found value, e.g. integer 5 against "struct
    // Schema" gives "invalid type: integer `5`, expected struct Schema". Returning false lets
    // callers write `return invalid_type(...)`.
    bool invalid_type(const Json& found, std::string_view expected) {
        err = ovra_ast::invalid_type_error(found, expected);
        return false;
    }
    // Used only for global prop pairs; e.g. a pair of three gives "invalid length 3, expected
    // fewer elements in array".
    bool invalid_length(std::size_t n, std::string_view expected) {
        err = "invalid length " + std::to_string(n) + ", expected " + std::string(expected);
        return false;
    }
    bool missing(std::string_view field) {
        err = ovra_ast::missing_field_error(field);
        return false;
    }

    // Only a JSON boolean passes: null and the integers 0 and 1 are faults, not false and true.
    bool read_bool(const Json& v, bool& out) {
        if (!v.is_boolean()) return invalid_type(v, "a boolean");
        out = v.get<bool>();
        return true;
    }

    // Copies the text out; null and every other non-string kind fail.
    bool read_string(const Json& v, std::string& out) {
        if (!v.is_string()) return invalid_type(v, "a string");
        out = v.get_ref<const std::string&>();
        return true;
    }

    // An explicit null resets the optional, which leaves it as it is when the key is absent; any
    // other non-string is a fault.
    bool read_opt_string(const Json& v, std::optional<std::string>& out) {
        if (v.is_null()) {
            out.reset();
            return true;
        }
        std::string s;
        if (!read_string(v, s)) return false;
        out = std::move(s);
        return true;
    }

    // Null resets, but an empty array gives a present, empty list, which is not the same as an
    // absent one. The list is built aside, so a bad element leaves `out` untouched.
    bool read_opt_strings(const Json& v, std::optional<std::vector<std::string>>& out) {
        if (v.is_null()) {
            out.reset();
            return true;
        }
        if (!v.is_array()) return invalid_type(v, "a sequence");
        std::vector<std::string> list;
        list.reserve(v.size());
        for (const Json& e : v) {
            std::string s;
            if (!read_string(e, s)) return false;
            list.push_back(std::move(s));
        }
        out = std::move(list);
        return true;
    }

    // A linear, case-sensitive scan over the eight names, so "String" is an unknown variant.
    bool lookup_type(const std::string& name, PropType& out) {
        for (std::size_t i = 0; i < kPropTypeNames.size(); ++i) {
            if (kPropTypeNames[i] == name) {
                out = static_cast<PropType>(i);
                return true;
            }
        }
        err = ovra_ast::unknown_variant_error(name, kPropTypeNames);
        return false;
    }

    // A prop type is its name, or an object whose single key is the name and whose value is null.
    bool read_type(const Json& v, PropType& out) {
        if (v.is_string()) return lookup_type(v.get_ref<const std::string&>(), out);
        if (v.is_object()) {
            // The size is judged before the key, so both {} and a map with two keys give the
            // single-key fault.
            if (v.size() != 1) {
                err = ovra_ast::invalid_value_error("map", "map with a single key");
                return false;
            }
            auto it = v.begin();
            // The key is checked before its value, so {"text": 1} reports the unknown variant and
            // not the non-null value.
            if (!lookup_type(it.key(), out)) return false;
            // "unit" is the required null value of the object form.
            if (!it.value().is_null()) return invalid_type(it.value(), "unit");
            return true;
        }
        return invalid_type(v, "string or map");
    }

    // Unknown keys are skipped, and absent fields keep PropSchema's defaults. The missing type is
    // judged only after the loop, so a bad value under any key is reported first.
    bool read_prop(const Json& v, PropSchema& out) {
        if (!v.is_object()) return invalid_type(v, "struct PropSchema");
        bool has_type = false;
        // Object keys iterate in ascending byte order, which is the order faults are reported in.
        for (auto it = v.begin(); it != v.end(); ++it) {
            const std::string& key = it.key();
            const Json& val = it.value();
            // A null default resets the optional, so `"default": null` reads the same as no
            // default.
            if (key == "default") {
                if (val.is_null())
                    out.default_value.reset();
                else
                    out.default_value = ovra_ast::copy_json(val);  // the plain copy recurses
            } else if (key == "description") {
                if (!read_opt_string(val, out.description)) return false;
            } else if (key == "required") {
                if (!read_bool(val, out.required)) return false;
            } else if (key == "type") {
                if (!read_type(val, out.type)) return false;
                has_type = true;
            } else if (key == "values") {
                if (!read_opt_strings(val, out.values)) return false;
            }
        }
        if (!has_type) return missing("type");
        return true;
    }

    // Each prop is read in key order, and the first bad prop ends the whole read. The partly
    // filled map is then dropped by read_schema.
    bool read_props(const Json& v, std::unordered_map<std::string, PropSchema>& out) {
        if (!v.is_object()) return invalid_type(v, "a map");
        out.reserve(v.size());
        for (auto it = v.begin(); it != v.end(); ++it) {
            PropSchema prop;
            if (!read_prop(it.value(), prop)) return false;
            out.insert_or_assign(it.key(), std::move(prop));
        }
        return true;
    }

    // Only "props" is required; absent keys keep ComponentSchema's defaults, and keys that name no
    // field are skipped.
    bool read_component(const Json& v, ComponentSchema& out) {
        if (!v.is_object()) return invalid_type(v, "struct ComponentSchema");
        bool has_props = false;
        for (auto it = v.begin(); it != v.end(); ++it) {
            const std::string& key = it.key();
            const Json& val = it.value();
            if (key == "allowed_children") {
                if (!read_opt_strings(val, out.allowed_children)) return false;
            } else if (key == "description") {
                if (!read_opt_string(val, out.description)) return false;
            } else if (key == "props") {
                if (!read_props(val, out.props)) return false;
                has_props = true;
            } else if (key == "self_closing") {
                if (!read_bool(val, out.self_closing)) return false;
            }
        }
        if (!has_props) return missing("props");
        return true;
    }

    // Components are read in ascending name order, so a fault under "A" is reported ahead of one
    // under "B".
    bool read_components(const Json& v, std::unordered_map<std::string, ComponentSchema>& out) {
        if (!v.is_object()) return invalid_type(v, "a map");
        out.reserve(v.size());
        for (auto it = v.begin(); it != v.end(); ++it) {
            ComponentSchema component;
            if (!read_component(it.value(), component)) return false;
            out.insert_or_assign(it.key(), std::move(component));
        }
        return true;
    }

    // Each pair is read element by element before its length is judged, so a bad first element
    // is reported ahead of a surplus one.
    bool read_global_pair(const Json& v, std::pair<std::string, PropSchema>& out) {
        // Trace: [7] has n = 1, and read_string(v[0]) fails first with "expected a string" instead
        // of length 1. ["id", {}, 3] fails on the missing `type` before length 3 is judged.
        if (!v.is_array()) return invalid_type(v, "a tuple of size 2");
        const std::size_t n = v.size();
        if (n == 0) return invalid_length(0, "a tuple of size 2");
        if (!read_string(v[0], out.first)) return false;
        if (n == 1) return invalid_length(1, "a tuple of size 2");
        if (!read_prop(v[1], out.second)) return false;
        if (n > 2) return invalid_length(n, "fewer elements in array");
        return true;
    }

    // A vector, not a map: order and repeated names are kept. The validator's Index keeps the
    // first pair of a repeated name.
    bool read_global_props(const Json& v, std::vector<std::pair<std::string, PropSchema>>& out) {
        if (!v.is_array()) return invalid_type(v, "a sequence");
        out.reserve(v.size());
        for (const Json& e : v) {
            std::pair<std::string, PropSchema> pair;
            if (!read_global_pair(e, pair)) return false;
            out.push_back(std::move(pair));
        }
        return true;
    }

    // Top-level keys such as "title" that name no field are skipped. Absent fields keep Schema's
    // defaults, and a missing "components" is reported only after every present key has been read.
    bool read(const Json& v, Schema& out) {
        if (!v.is_object()) return invalid_type(v, "struct Schema");
        bool has_components = false;
        for (auto it = v.begin(); it != v.end(); ++it) {
            const std::string& key = it.key();
            const Json& val = it.value();
            if (key == "components") {
                if (!read_components(val, out.components)) return false;
                has_components = true;
            } else if (key == "global_props") {
                if (!read_global_props(val, out.global_props)) return false;
            } else if (key == "strict") {
                if (!read_bool(val, out.strict)) return false;
            }
        }
        if (!has_components) return missing("components");
        return true;
    }
};

}  // namespace

// An out-of-range value falls back to "any" instead of reading past the array.
std::string_view prop_type_name(PropType type) {
    auto i = static_cast<std::size_t>(type);
    return i < kPropTypeNames.size() ? kPropTypeNames[i] : std::string_view("any");
}

// A fresh Reader and Schema are made for each call. On failure the partly filled schema is
// discarded, and only the message is returned.
ovra_ast::ReadResult<Schema> read_schema(const Json& value) {
    Reader reader;
    Schema schema;
    if (!reader.read(value, schema)) return ovra_ast::ReadError{std::move(reader.err)};
    return schema;
}

}  // namespace ovra_schema
