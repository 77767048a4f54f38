// The JSON value model shared by the whole system, and the texts built from JSON values.
//
// `Json` is nlohmann::json: objects are std::map, so keys stay unique and in ascending byte order;
// unsigned integers, signed integers and doubles stay distinct number kinds. Code that builds
// values should store integers from 0 up as unsigned (number_unsigned) and negative ones as signed,
// as the parsers of this library do; the functions here accept a non-negative signed integer too.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace ovra_ast {

using Json = nlohmann::json;

// Takes `value` apart and leaves it null, without allocating and without recursion.
//
// nlohmann's destructor of an array or object with members allocates a work list for the members,
// and a destructor that cannot allocate ends the process. Every JSON value that may hold members
// when it dies is therefore held by OwnedJson or OptionalJson below, which take it apart this way
// first: then no destructor, and no unwinding after a failed allocation, needs memory.
void release_json(Json& value) noexcept;

// A deep copy that never recurses (nlohmann's copy constructor does). A copy left unfinished by a
// failed allocation is taken apart as release_json does.
Json copy_json(const Json& value);

// A JSON value that dies without allocating (see release_json). Copies are made by copy_json,
// without recursion.
class OwnedJson {
public:
    OwnedJson() noexcept = default;
    OwnedJson(Json&& value) noexcept : value_(std::move(value)) {}  // takes over any value
    OwnedJson(OwnedJson&& other) noexcept : value_(std::move(other.value_)) {}
    OwnedJson& operator=(OwnedJson&& other) noexcept {
        if (this != &other) {
            release_json(value_);
            value_ = std::move(other.value_);
        }
        return *this;
    }
    OwnedJson& operator=(Json&& value) noexcept {
        release_json(value_);
        value_ = std::move(value);
        return *this;
    }
    OwnedJson(const OwnedJson& other) : value_(copy_json(other.value_)) {}
    OwnedJson& operator=(const OwnedJson& other) {
        if (this != &other) *this = copy_json(other.value_);
        return *this;
    }
    ~OwnedJson() { release_json(value_); }

    Json& operator*() noexcept { return value_; }
    const Json& operator*() const noexcept { return value_; }
    Json* operator->() noexcept { return &value_; }
    const Json* operator->() const noexcept { return &value_; }
    // Hands the value over, leaving null behind; the new owner must see to its teardown.
    Json take() noexcept { return std::move(value_); }

private:
    Json value_;
};

// An optional JSON value that dies, and is replaced, without allocating (see release_json), with
// the interface of std::optional<Json> that its users need.
class OptionalJson {
public:
    OptionalJson() noexcept = default;
    OptionalJson(std::nullopt_t) noexcept {}
    OptionalJson(Json&& value) noexcept : value_(std::move(value)), has_(true) {}
    OptionalJson(std::optional<Json>&& value) noexcept : has_(value.has_value()) {
        if (has_) value_ = std::move(*value);
    }
    OptionalJson(OptionalJson&& other) noexcept
        : value_(std::move(other.value_)), has_(std::exchange(other.has_, false)) {}
    OptionalJson& operator=(OptionalJson&& other) noexcept {
        if (this != &other) {
            release_json(value_);
            value_ = std::move(other.value_);
            has_ = std::exchange(other.has_, false);
        }
        return *this;
    }
    OptionalJson& operator=(Json&& value) noexcept {
        release_json(value_);
        value_ = std::move(value);
        has_ = true;
        return *this;
    }
    OptionalJson& operator=(std::optional<Json>&& value) noexcept {
        release_json(value_);
        has_ = value.has_value();
        if (has_) value_ = std::move(*value);
        return *this;
    }
    OptionalJson& operator=(std::nullopt_t) noexcept {
        reset();
        return *this;
    }
    OptionalJson(const OptionalJson& other)
        : value_(other.has_ ? copy_json(other.value_) : Json()), has_(other.has_) {}
    OptionalJson& operator=(const OptionalJson& other) {
        if (this != &other) {
            if (other.has_)
                *this = copy_json(other.value_);
            else
                reset();
        }
        return *this;
    }
    ~OptionalJson() { release_json(value_); }

    bool has_value() const noexcept { return has_; }
    explicit operator bool() const noexcept { return has_; }
    // Reads null when there is no value.
    Json& operator*() noexcept { return value_; }
    const Json& operator*() const noexcept { return value_; }
    Json* operator->() noexcept { return &value_; }
    const Json* operator->() const noexcept { return &value_; }
    void reset() noexcept {
        release_json(value_);
        has_ = false;
    }

private:
    Json value_;
    bool has_ = false;
};

// Compact JSON text of a value, printed as the system prints JSON inside messages: no blanks,
// object keys in ascending byte order, strings escaped as \" \\ \b \f \n \r \t and \u00XX for the
// other control characters (non-ASCII text stays as it is), doubles in shortest round-trip form
// with a decimal point or an exponent ("1.0", "0.5", "1e100", "1.5e-7"), and non-finite doubles as
// null. Never recurses, so any depth is safe.
std::string to_compact_json(const Json& value);
void append_compact_json(std::string& out, const Json& value);

// The description of a found value in reader error texts: "null", "boolean `true`",
// "integer `-1`", "floating point `1.5`" (the double as compact JSON prints it: "1e21", "1e-7";
// "NaN", "inf", "-inf" for non-finite values), "string \"a\\\"b\"" (backslash before " and \,
// escapes \t \r \n \0, other control characters as \u{..}), "sequence", "map".
std::string describe_value(const Json& value);

// A list of expected names: "`a`" for one, "`a` or `b`" for two, otherwise
// "one of `a`, `b`, `c`".
std::string expected_names(std::span<const std::string_view> names);

// The common error texts of the readers.
std::string invalid_type_error(const Json& found,
                               std::string_view expected);  // invalid type: {}, expected {}
std::string invalid_value_error(std::string_view found_description,
                                std::string_view expected);  // invalid value: {}, expected {}
std::string missing_field_error(std::string_view field);     // missing field `{}`
std::string unknown_variant_error(
    std::string_view variant,
    std::span<const std::string_view> names);  // unknown variant `{}`, expected {}

// The nesting depth of a value: 0 for a scalar, 1 for an empty or flat array or object, and so on.
// Never recurses.
std::size_t json_depth(const Json& value);

}  // namespace ovra_ast
