// Reading trees from JSON values.
//
// Every record is read the same way (read_record): the object's keys are visited in their stored
// order, which is ascending byte order; a key that names a field is read at once, and the first
// failure ends the whole reading with its text; keys that name no field are skipped. Only after
// the last key is the first missing required field reported, in the record's field order.
// The reader recurses once per nested node, math node and list of them, counting that nesting
// against kMaxReadDepth so that no input can exhaust the stack; a thread with a small stack fails
// the same way where its stack runs low first.
#include <array>
#include <limits>
#include <span>

#include <ovra_base/stack.hpp>

#include "ovra_ast/dict.hpp"
#include "ovra_ast/fields.hpp"

namespace ovra_ast {

namespace {

constexpr std::string_view kNodeExpected = "internally tagged enum Node";
constexpr std::string_view kMathExpected = "internally tagged enum MathExpr";

class Reader {
public:
    // The text of the first failure, empty until one happens; run_reader moves it into the
    // ReadError it returns.
    std::string error;

    // --- plumbing -------------------------------------------------------------------------------

    bool fail(std::string text) {
        // Every failure path returns false straight after this call, and so do all of its callers,
        // so the whole reading unwinds with the first text stored here.
        error = std::move(text);
        return false;
    }
    // Failure texts are built out of line so that the frames of the recursive readers stay small.
    [[gnu::noinline, gnu::cold]] bool fail_type(const Json& found, std::string_view expected) {
        return fail(invalid_type_error(found, expected));
    }
    [[gnu::noinline, gnu::cold]] bool fail_value(const Json& found, std::string_view expected) {
        return fail(invalid_value_error(describe_value(found), expected));
    }
    [[gnu::noinline, gnu::cold]] bool fail_missing(std::string_view field) {
        return fail(missing_field_error(field));
    }
    [[gnu::noinline, gnu::cold]] bool fail_variant(std::string_view name,
                                                   std::span<const std::string_view> names) {
        return fail(unknown_variant_error(name, names));
    }
    [[gnu::noinline, gnu::cold]] bool fail_single_key() {
        return fail(invalid_value_error("map", "map with a single key"));
    }
    [[gnu::noinline, gnu::cold]] bool fail_depth() {
        return fail(std::string(kRecursionLimitError));
    }

    class Level {
    public:
        // Counts one nesting level while it lives, and the destructor gives it back on every
        // return path, failures included. The first level is depth 1, so with a bound of N the
        // N-th nested level still passes and the one after it fails with the recursion-limit text.
        explicit Level(Reader& r) : r_(r) { ++r_.depth_; }
        ~Level() { --r_.depth_; }
        // A thread whose stack runs low before the bound fails as the bound does.
        bool ok() { return (r_.depth_ <= kMaxReadDepth && !r_.headroom_.low()) || r_.fail_depth(); }

    private:
        Reader& r_;
    };

    // Reads the fields of one record from `obj` (already known to be an object).
    template <class Rule, std::size_t N, class F>
    bool read_record(const Json& obj, const std::array<Rule, N>& fields, F&& read_field) {
        // seen[i] marks the fields whose keys turned up. A required field still left false after
        // the loop is the missing one.
        std::array<bool, N> seen{};
        for (auto it = obj.cbegin(); it != obj.cend(); ++it) {
            const std::string& key = it.key();
            for (std::size_t i = 0; i < N; ++i) {
                // A linear search through the record's rules. The break stops at the first rule
                // with this key, so each key reads at most one field.
                if (fields[i].key == key) {
                    seen[i] = true;
                    // The field counts as seen before its value is read. A bad value ends the
                    // record, and the caller, at once.
                    if (!read_field(i, *it)) return false;
                    break;
                }
            }
        }
        // This runs only after every present key has been read, so a bad value anywhere wins over
        // a missing field. Of several missing fields, the one earliest in the rules is named.
        // Example: rules (a required, b required) and an object holding only c gives the
        // missing-field text for a.
        for (std::size_t i = 0; i < N; ++i)
            if (fields[i].required && !seen[i]) return fail_missing(fields[i].key);
        return true;
    }

    // --- scalars --------------------------------------------------------------------------------

    bool read_string(const Json& v, std::string& out) {
        // Anything but a JSON string is a type error. Numbers are not turned into text.
        if (!v.is_string()) return fail_type(v, "a string");
        out = v.get_ref<const std::string&>();
        return true;
    }
    bool read_string(const Json& v, std::optional<std::string>& out) {
        // Null means absent and empties the optional. Any other value must be a string.
        if (v.is_null()) {
            out.reset();
            return true;
        }
        if (!v.is_string()) return fail_type(v, "a string");
        out = v.get_ref<const std::string&>();
        return true;
    }
    bool read_bool(const Json& v, bool& out) {
        if (!v.is_boolean()) return fail_type(v, "a boolean");
        // Only true or false is accepted; 0 and 1 are type errors.
        out = v.get<bool>();
        return true;
    }
    bool read_bool(const Json& v, std::optional<bool>& out) {
        if (v.is_null()) {
            out.reset();
            return true;
        }
        bool b = false;
        if (!read_bool(v, b)) return false;
        out = b;
        return true;
    }
    // The unsigned test comes first because the JSON library also reports unsigned numbers as
    // integers. A negative integer is a value error, and a float or a non-number is a type error,
    // each naming `expected`. Examples with max 255: 300 and -1 are value errors "u8", and 2.0 is
    // a type error.
    [[gnu::noinline]] bool read_uint(const Json& v, std::uint64_t max, std::string_view expected,
                                     std::uint64_t& out) {
        if (v.is_number_unsigned()) {
            out = v.get<std::uint64_t>();
        } else if (v.is_number_integer()) {
            const std::int64_t i = v.get<std::int64_t>();
            if (i < 0) return fail_value(v, expected);
            out = static_cast<std::uint64_t>(i);
        } else {
            return fail_type(v, expected);
        }
        // The bound applies to both integer paths. The unsigned path can only fail here.
        if (out > max) return fail_value(v, expected);
        return true;
    }

    // --- records ------------------------------------------------------------------------------

    // The fields of record R from `v` (already known to be an object), each by its type.
    template <class R>
    bool read_fields(const Json& v, R& r) {
        // read_record gives the index of each matched rule. with_field<R> turns that index into
        // the field's member pointer, and the read_value overload for the member's type reads it
        // in place.
        return read_record(v, fields::kKeyRules<R>, [&](std::size_t i, const Json& f) {
            return fields::with_field<R>(
                i, [&](const auto& field) { return read_value(f, r.*field.member); });
        });
    }

    // A record that is not a kind of a union (a position, a point, a citation key, ...).
    template <class R>
    [[gnu::noinline]] bool read_struct(const Json& v, R& out) {
        // The expected text comes from the record's own description in fields::Of<R>.
        if (!v.is_object()) return fail_type(v, fields::Of<R>::expected);
        return read_fields(v, out);
    }

    // A sequence of such records, each read into a fresh one.
    template <class R>
    [[gnu::noinline]] bool read_struct_list(const Json& v, std::vector<R>& out) {
        if (!v.is_array()) return fail_type(v, "a sequence");
        // Each element is read into a fresh default R and appended only if it reads. The first
        // element that is not an object of R ends the read.
        out.reserve(v.size());
        for (const Json& e : v) {
            R item{};
            if (!read_struct(e, item)) return false;
            out.push_back(std::move(item));
        }
        return true;
    }

    // --- document tree --------------------------------------------------------------------------

    bool read_children(const Json& v, std::vector<Node>& out) {
        // The array check comes before the level, so a value of the wrong type costs no depth.
        if (!v.is_array()) return fail_type(v, "a sequence");
        // The list takes one level and each node in it another. A node nested n lists below the
        // top thus sits about 2n levels deep.
        Level level(*this);
        if (!level.ok()) return false;
        // Whatever `out` held before is dropped, so the field ends up holding only this list's
        // nodes.
        out.clear();
        out.reserve(v.size());
        for (const Json& e : v) {
            // Each node is read in place in its slot. On failure the partly filled vector stays,
            // but the reading has failed anyway.
            out.emplace_back();
            if (!read_node(e, out.back())) return false;
        }
        return true;
    }

    // One field's value, by the field's type.
    bool read_value(const Json& v, std::string& out) { return read_string(v, out); }
    bool read_value(const Json& v, std::optional<std::string>& out) { return read_string(v, out); }
    bool read_value(const Json& v, bool& out) { return read_bool(v, out); }
    bool read_value(const Json& v, std::optional<bool>& out) { return read_bool(v, out); }
    // Null empties the optional. Otherwise the value must be an integer from 0 to 255.
    bool read_value(const Json& v, std::optional<std::uint8_t>& out) {
        if (v.is_null()) {
            out.reset();
            return true;
        }
        std::uint64_t d = 0;
        if (!read_uint(v, 255, "u8", d)) return false;
        out = static_cast<std::uint8_t>(d);
        return true;
    }
    bool read_value(const Json& v, std::optional<std::vector<std::uint32_t>>& out) {
        // Highlighted lines have a reader of their own, out of line.
        return read_highlight(v, out);
    }
    bool read_value(const Json& v, std::vector<Node>& out) { return read_children(v, out); }
    bool read_value(const Json& v, std::vector<CitationKey>& out) {
        return read_struct_list(v, out);
    }
    bool read_value(const Json& v, std::vector<AttributeNode>& out) {
        return read_struct_list(v, out);
    }
    // This never fails: every JSON value maps to some attribute value.
    bool read_value(const Json& v, AttributeValue& out) {
        out = read_attribute_value(v);
        return true;
    }
    bool read_value(const Json& v, MathExpr& out) { return read_math(v, out); }
    bool read_value(const Json& v, Position& out) { return read_struct(v, out); }
    bool read_value(const Json& v, Point& out) { return read_struct(v, out); }
    // The bound is the whole u64 range, so only negative or non-integer values fail.
    bool read_value(const Json& v, std::uint64_t& out) {  // a point's line, column and offset
        return read_uint(v, std::numeric_limits<std::uint64_t>::max(), "usize", out);
    }
    // The field holds no data. Only the form of the value is checked, and the argument is left as
    // it is.
    bool read_value(const Json& v, RootType&) { return read_root_type(v); }
    // Null means absent. Any other value is copied whole, with no check of its content.
    bool read_value(const Json& v, OptionalJson& out) {
        if (v.is_null())
            out.reset();
        else
            out = copy_json(v);
        return true;
    }

    // One node kind's record, in a frame of its own: the recursion through children passes only
    // through the record being read, which keeps each level's stack use small.
    template <class R>
    [[gnu::noinline]] bool read_node_record(const Json& v, NodeKind k, Node& out) {
        // Fields whose keys are absent keep R's default values.
        R r{};
        if (!read_fields(v, r)) return false;
        // The node is built only after every field has read, so on failure `out` keeps the default
        // Node it started as.
        out = fields::make_node(k, std::move(r));
        return true;
    }

    bool read_node(const Json& v, Node& out) {
        // The object check comes before the level, as in read_children.
        if (!v.is_object()) return fail_type(v, kNodeExpected);
        Level level(*this);
        if (!level.ok()) return false;
        // "type" is looked up by name instead of in key order, so it selects the record whatever
        // its position among the keys.
        auto t = v.find("type");
        if (t == v.end()) return fail_missing("type");
        // A "type" that is present but not a string is a type error, not an unknown variant.
        if (!t->is_string()) return fail_type(*t, "variant identifier");
        const std::string& name = t->get_ref<const std::string&>();
        std::optional<NodeKind> kind = node_kind_from_name(name);
        // An unknown name gets the unknown-variant text, which lists every node kind name.
        if (!kind) return fail_variant(name, kNodeKindNames);
        // with_record_type turns the runtime kind into its record type R, so each kind reads
        // through its own read_node_record<R>.
        return fields::with_record_type(*kind, [&]<class R>(std::type_identity<R>) {
            return read_node_record<R>(v, *kind, out);
        });
    }

    // Null empties the optional. Otherwise each element must be an integer from 0 to 2^32-1. The
    // lines are collected in a local vector, so `out` changes only on success.
    [[gnu::noinline]] bool read_highlight(const Json& v,
                                          std::optional<std::vector<std::uint32_t>>& out) {
        if (v.is_null()) {
            out.reset();
            return true;
        }
        if (!v.is_array()) return fail_type(v, "a sequence");
        std::vector<std::uint32_t> lines;
        lines.reserve(v.size());
        for (const Json& e : v) {
            std::uint64_t n = 0;
            if (!read_uint(e, std::numeric_limits<std::uint32_t>::max(), "u32", n)) return false;
            lines.push_back(static_cast<std::uint32_t>(n));
        }
        out = std::move(lines);
        return true;
    }

    // Every JSON value is some attribute value; an object that reads as a VariableNode is one.
    [[gnu::noinline]] AttributeValue read_attribute_value(const Json& v) {
        // Each case returns at once. The switch covers every value type, so no input fails here.
        switch (v.type()) {
            case Json::value_t::boolean: return AttributeValue::boolean(v.get<bool>());
            case Json::value_t::number_unsigned:
            case Json::value_t::number_float: return AttributeValue::number(v);
            // A non-negative signed integer is rebuilt as an unsigned one, so 5 stored either way
            // becomes the same unsigned number. Negative integers stay signed.
            case Json::value_t::number_integer: {
                const std::int64_t i = v.get<std::int64_t>();
                return i >= 0 ? AttributeValue::number(Json(static_cast<std::uint64_t>(i)))
                              : AttributeValue::number(v);
            }
            case Json::value_t::string: return AttributeValue::string(v.get<std::string>());
            case Json::value_t::array: return AttributeValue::array(copy_json(v));
            // An object with a string "path" and some "position" is tried as a variable. Any other
            // object is kept as a plain copy.
            case Json::value_t::object: {
                auto path = v.find("path");
                auto pos = v.find("position");
                if (path != v.end() && path->is_string() && pos != v.end()) {
                    VariableNode var;
                    var.path = path->get<std::string>();
                    // Probing "position" goes through read_struct, which may call fail. The text
                    // saved here is put back afterwards, so a failed probe leaves error untouched,
                    // and the object simply falls back to being a plain object. Example:
                    // {"path":"a","position":3} becomes an object value.
                    std::string saved = std::move(error);
                    const bool is_position = read_struct(*pos, var.position);
                    error = std::move(saved);
                    if (is_position) return AttributeValue::variable(std::move(var));
                }
                return AttributeValue::object(copy_json(v));
            }
            // Null, and any value type not listed above, becomes the null attribute value.
            default: return AttributeValue::null();
        }
    }

    // --- math tree ------------------------------------------------------------------------------

    template <class E>
    [[gnu::noinline]] bool read_enum(const Json& v, E& out) {
        const auto& names = EnumNames<E>::names;
        // String form: the value is the variant's name itself.
        if (v.is_string()) {
            const std::string& s = v.get_ref<const std::string&>();
            std::optional<E> e = enum_from_name<E>(s);
            if (!e) return fail_variant(s, names);
            out = *e;
            return true;
        }
        // Map form: exactly one key, which names the variant and whose value carries nothing.
        if (v.is_object()) {
            if (v.size() != 1) return fail_single_key();
            auto it = v.cbegin();
            std::optional<E> e = enum_from_name<E>(it.key());
            if (!e) return fail_variant(it.key(), names);
            // The key's value must be null or an empty object. Anything else is a type error, even
            // when the name is valid.
            if (!is_unit(*it)) return fail_type(*it, "unit");
            out = *e;
            return true;
        }
        return fail_type(v, "string or map");
    }

    // The two forms a payload-free variant's value may take: null or {}.
    static bool is_unit(const Json& v) { return v.is_null() || (v.is_object() && v.empty()); }

    // A fresh expression is allocated before it is read, so on failure the box holds a partly read
    // expression while the reading fails.
    bool read_box(const Json& v, MathExpr::Box& out) {
        out = std::make_unique<MathExpr>();
        return read_math(v, *out);
    }
    bool read_opt_box(const Json& v, MathExpr::Box& out) {
        if (v.is_null()) {
            out.reset();
            return true;
        }
        return read_box(v, out);
    }

    // Like read_children, for math expressions: one level for the list and one more per element
    // inside read_math.
    bool read_math_list(const Json& v, std::vector<MathExpr>& out) {
        if (!v.is_array()) return fail_type(v, "a sequence");
        Level level(*this);
        if (!level.ok()) return false;
        out.clear();
        out.reserve(v.size());
        for (const Json& e : v) {
            out.emplace_back();
            if (!read_math(e, out.back())) return false;
        }
        return true;
    }

    // A grid adds one level itself, one per row through read_math_list, and one per cell through
    // read_math.
    bool read_grid(const Json& v, std::vector<std::vector<MathExpr>>& out) {
        if (!v.is_array()) return fail_type(v, "a sequence");
        Level level(*this);
        if (!level.ok()) return false;
        out.clear();
        out.reserve(v.size());
        for (const Json& row : v) {
            out.emplace_back();
            if (!read_math_list(row, out.back())) return false;
        }
        return true;
    }

    // Rows of cases or of align: each an object of its record.
    template <class R>
    bool read_rows(const Json& v, std::vector<R>& out) {
        // Each row must be an object of its record and is read with the math field rules. The list
        // adds one level.
        if (!v.is_array()) return fail_type(v, "a sequence");
        Level level(*this);
        if (!level.ok()) return false;
        out.reserve(v.size());
        for (const Json& e : v) {
            if (!e.is_object()) return fail_type(e, fields::Of<R>::expected);
            R row{};
            if (!read_math_fields(e, row)) return false;
            out.push_back(std::move(row));
        }
        return true;
    }

    // One field of a math kind or of a record inside one, by the field's type.
    template <class T>
    bool read_math_value(const Json& v, T& out, bool required) {
        // The field type picks the reader at compile time. The static_assert in the last branch
        // makes any field type not listed here a compile error.
        if constexpr (std::is_same_v<T, std::string> ||
                      std::is_same_v<T, std::optional<std::string>>) {
            return read_string(v, out);
        } else if constexpr (std::is_same_v<T, bool>) {
            return read_bool(v, out);
        } else if constexpr (std::is_enum_v<T>) {
            return read_enum(v, out);
        } else if constexpr (std::is_same_v<T, MathExpr::Box>) {
            // For a required box, null is a type error, because read_math needs an object. For an
            // optional box, null empties it.
            return required ? read_box(v, out) : read_opt_box(v, out);
        } else if constexpr (std::is_same_v<T, MathExpr>) {
            return read_math(v, out);
        } else if constexpr (std::is_same_v<T, std::optional<MathExpr>>) {
            // Null empties the optional. Otherwise the expression is read into a newly emplaced
            // value.
            if (v.is_null()) {
                out.reset();
                return true;
            }
            return read_math(v, out.emplace());
        } else if constexpr (std::is_same_v<T, MathExpr::List>) {
            return read_math_list(v, out);
        } else if constexpr (std::is_same_v<T, MathExpr::Grid>) {
            return read_grid(v, out);
        } else if constexpr (std::is_same_v<T, std::vector<ColumnAlign>>) {
            // Each column alignment is an enum name, in either the string or the map form.
            if (!v.is_array()) return fail_type(v, "a sequence");
            out.reserve(v.size());
            for (const Json& c : v) {
                ColumnAlign a{};
                if (!read_enum(c, a)) return false;
                out.push_back(a);
            }
            return true;
        } else if constexpr (std::is_same_v<T, MathOperator>) {
            // The operator is a nested record, read with the same math field rules.
            if (!v.is_object()) return fail_type(v, fields::Of<MathOperator>::expected);
            return read_math_fields(v, out);
        } else if constexpr (std::is_same_v<T, std::vector<CaseRow>>) {
            return read_rows(v, out);
        } else {
            static_assert(std::is_same_v<T, std::vector<AlignRow>>);
            return read_rows(v, out);
        }
    }

    template <class R>
    bool read_math_fields(const Json& v, R& r) {
        // The same as read_fields, but each value goes through read_math_value, which is also told
        // whether the field is required.
        return read_record(v, fields::kKeyRules<R>, [&](std::size_t i, const Json& f) {
            return fields::with_field<R>(i, [&](const auto& field) {
                return read_math_value(f, r.*field.member, field.required());
            });
        });
    }

    // One kind's fields, in a frame of its own: the recursion through a math tree passes only
    // through the kind being read, which keeps each level's stack use small.
    template <class K>
    [[gnu::noinline]] bool read_math_kind(const Json& v, MathExpr& out) {
        // A space has no field record. Its amount is carried as a key of its own, read by
        // read_space.
        if constexpr (std::is_same_v<K, MathSpace>) {
            return read_space_kind(v, out);
        } else {
            // The kind is built with its defaults, filled from the fields, and moved into `out`
            // only if every field has read.
            K k{};
            if (!read_math_fields(v, k)) return false;
            out = MathExpr(std::move(k));
            return true;
        }
    }

    [[gnu::noinline]] bool read_space_kind(const Json& v, MathExpr& out) {
        MathSpace s;
        if (!read_space(v, s)) return false;
        out = MathExpr(std::move(s));
        return true;
    }

    [[gnu::noinline]] bool read_space(const Json& v, MathSpace& out) {
        // Every key except "type" counts, and exactly one must remain. Its name is the amount, and
        // its value is either unit or, for a custom amount, a string. Zero or two amount keys give
        // the single-key text.
        std::size_t count = 0;
        Json::const_iterator found = v.cend();
        for (auto it = v.cbegin(); it != v.cend(); ++it) {
            if (it.key() == "type") continue;
            ++count;
            found = it;
        }
        if (count != 1) return fail_single_key();
        const std::string& key = found.key();
        // The index starts one past the last name, meaning not found.
        std::size_t index = kMathSpaceNames.size();
        for (std::size_t i = 0; i < kMathSpaceNames.size(); ++i)
            if (kMathSpaceNames[i] == key) index = i;
        if (index == kMathSpaceNames.size()) return fail_variant(key, kMathSpaceNames);
        out.kind = static_cast<MathSpace::Kind>(index);
        // Only a custom amount carries a value, read as its string. Every other amount must hold
        // unit.
        if (out.kind == MathSpace::Custom) return read_string(*found, out.custom);
        if (!is_unit(*found)) return fail_type(*found, "unit");
        return true;
    }

    bool read_math(const Json& v, MathExpr& out) {
        // The object check comes before the level, as in read_node.
        if (!v.is_object()) return fail_type(v, kMathExpected);
        Level level(*this);
        if (!level.ok()) return false;
        // As with nodes, "type" is found by name and decides which kind's fields are read.
        auto t = v.find("type");
        if (t == v.end()) return fail_missing("type");
        if (!t->is_string()) return fail_type(*t, "variant identifier");
        const std::string& name = t->get_ref<const std::string&>();
        std::optional<MathKind> kind = math_kind_from_name(name);
        if (!kind) return fail_variant(name, kMathKindNames);
        // The kind's index is its alternative's index in MathExpr::Data.
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            // The || fold tests each alternative index in turn and stops at the one equal to the
            // kind. The comma makes the matched term true whatever the read returned, so the
            // read's own outcome is carried in ok.
            bool ok = false;
            (void)((static_cast<std::size_t>(*kind) == I
                        ? (ok = read_math_kind<std::variant_alternative_t<I, MathExpr::Data>>(v,
                                                                                              out),
                           true)
                        : false) ||
                   ...);
            return ok;
        }
        (std::make_index_sequence<std::variant_size_v<MathExpr::Data>>{});
    }

    // --- root -----------------------------------------------------------------------------------

    bool read_root_type(const Json& v) {
        // The same two forms read_enum accepts: "root" as a string, or {"root": unit}.
        static constexpr std::array<std::string_view, 1> names{"root"};
        if (v.is_string()) {
            const std::string& s = v.get_ref<const std::string&>();
            if (s != "root") return fail_variant(s, names);
            return true;
        }
        if (v.is_object()) {
            if (v.size() != 1) return fail_single_key();
            auto it = v.cbegin();
            if (it.key() != "root") return fail_variant(it.key(), names);
            if (!is_unit(*it)) return fail_type(*it, "unit");
            return true;
        }
        return fail_type(v, "string or map");
    }

    bool read_root(const Json& v, Root& out) {
        // The root record counts as the first level, so its children's list starts at depth 2.
        if (!v.is_object()) return fail_type(v, fields::Of<Root>::expected);
        Level level(*this);
        if (!level.ok()) return false;
        return read_fields(v, out);
    }

private:
    std::size_t depth_ = 0;
    ovra_base::StackHeadroom headroom_;
};

}  // namespace

namespace {

// One guard for the three entry points: the reader reports faults of the value as texts. A failed
// allocation is no fault of the value and goes on to the caller: a text in its place would pass
// for one.
template <class T, class Step>
ReadResult<T> run_reader(Step step) {
    try {
        // A new Reader for each call, so depth and error always start from zero.
        Reader r;
        T out;
        // On failure the partial value is dropped, and only the text is returned.
        if (!step(r, out)) return ReadError{std::move(r.error)};
        return out;
    } catch (const std::bad_alloc&) {
        // Rethrown, not turned into text, so running out of memory never reads as a fault of the
        // input.
        throw;
    } catch (const std::exception& e) {
        // Any other standard exception is reported as a text with this prefix instead of escaping.
        return ReadError{std::string("internal error: ") + e.what()};
    }
}

}  // namespace

// Entry point for a whole document: an object with the root's fields.
ReadResult<Root> read_root(const Json& value) {
    return run_reader<Root>([&](Reader& r, Root& out) { return r.read_root(value, out); });
}

// Entry point for one node object tagged by its "type".
ReadResult<Node> read_node(const Json& value) {
    return run_reader<Node>([&](Reader& r, Node& out) { return r.read_node(value, out); });
}

// Entry point for one math expression object tagged by its "type".
ReadResult<MathExpr> read_math(const Json& value) {
    return run_reader<MathExpr>([&](Reader& r, MathExpr& out) { return r.read_math(value, out); });
}

AttributeValue read_attribute_value(const Json& value) {
    // Called directly, not through run_reader: this read never fails, and any exception from it
    // goes to the caller.
    return Reader().read_attribute_value(value);
}

}  // namespace ovra_ast
