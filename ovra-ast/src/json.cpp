// Texts built from JSON values: compact printing, value descriptions and reader error texts.
#include "ovra_ast/json.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <utility>
#include <vector>

namespace ovra_ast {

namespace {

// Shortest round-trip digits of a finite, non-zero |d|: the digit string and the decimal exponent
// of its first digit (d = 0.D1D2... * 10^(point)), i.e. `point` digits stand before the point.
struct Digits {
    std::string digits;
    int point = 0;
};

// Lets std::to_chars in scientific form pick the shortest digits that read back as |d|, then
// splits its text: every character before the 'e' except the point is a digit, and the number
// after the 'e' is the power of the first digit. For 1.5e-7 the text is "1.5e-07", giving digits
// "15" and point -7 + 1 = -6.
Digits shortest_digits(double d) {
    std::array<char, 64> buf{};
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(d),
                             std::chars_format::scientific);
    std::string_view s(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));
    Digits out;
    std::size_t e = s.find('e');
    for (std::size_t i = 0; i < e; ++i)
        if (s[i] != '.') out.digits.push_back(s[i]);
    int exp = 0;
    // std::from_chars accepts no leading plus sign, so a '+' after the 'e' is stepped over;
    // "1e+100" yields 100.
    std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exp);
    while (out.digits.size() > 1 && out.digits.back() == '0') out.digits.pop_back();
    out.point = exp + 1;
    return out;
}

// Writes the decimal form of v straight into out; 24 bytes hold the 20 characters of the longest
// signed 64-bit value.
void append_int(std::string& out, std::int64_t v) {
    std::array<char, 24> buf{};
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    out.append(buf.data(), r.ptr);
}

// As append_int, for unsigned values of up to 20 digits.
void append_uint(std::string& out, std::uint64_t v) {
    std::array<char, 24> buf{};
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    out.append(buf.data(), r.ptr);
}

// Doubles as JSON text: positional up to 16 integer digits and down to 0.0000x, otherwise
// scientific with a bare exponent ("1e100", "1.5e-7").
void append_json_double(std::string& out, double d) {
    // NaN and the infinities have no JSON form and print as null.
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    // The sign is written before the zero test, so -0.0 prints as "-0.0".
    if (std::signbit(d)) out.push_back('-');
    if (d == 0) {
        out += "0.0";
        return;
    }
    Digits dg = shortest_digits(d);
    const int length = static_cast<int>(dg.digits.size());
    const int kk = dg.point;
    // k is the count of zeros needed after the digits to reach the point; when it is negative the
    // point falls inside the digits.
    const int k = kk - length;
    // Whole numbers of at most 16 digits: 1200 has digits "12", kk 4 and k 2, and prints "1200.0".
    if (k >= 0 && kk <= 16) {
        out += dg.digits;
        out.append(static_cast<std::size_t>(k), '0');
        out += ".0";
    } else if (kk > 0 && kk <= 16) {
        out.append(dg.digits, 0, static_cast<std::size_t>(kk));
        out.push_back('.');
        out.append(dg.digits, static_cast<std::size_t>(kk));
    } else if (kk > -5 && kk <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-kk), '0');
        out += dg.digits;
    } else {
        out.push_back(dg.digits[0]);
        if (length > 1) {
            out.push_back('.');
            out.append(dg.digits, 1);
        }
        out.push_back('e');
        append_int(out, kk - 1);
    }
}

// 0: copy as is; otherwise the escape letter, or 'u' for \u00XX.
constexpr std::array<char, 256> kJsonEscape = [] {
    // All control bytes start as 'u'; the five with a short escape are then overwritten, and the
    // quote and backslash are added. Bytes from 0x7f up stay 0 and pass through unchanged, so
    // multi-byte UTF-8 sequences are copied byte for byte.
    std::array<char, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[static_cast<std::size_t>(c)] = 'u';
    t['\b'] = 'b';
    t['\f'] = 'f';
    t['\n'] = 'n';
    t['\r'] = 'r';
    t['\t'] = 't';
    t['"'] = '"';
    t['\\'] = '\\';
    return t;
}();

void append_json_string(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    // run marks the first byte not yet copied; plain bytes are appended in one piece when the next
    // escape or the end of s is reached.
    std::size_t run = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const char esc = kJsonEscape[c];
        if (esc == 0) continue;
        out.append(s.data() + run, i - run);
        run = i + 1;
        out.push_back('\\');
        if (esc == 'u') {
            out += "u00";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        } else {
            out.push_back(esc);
        }
    }
    out.append(s.data() + run, s.size() - run);
    out.push_back('"');
}

// Writes only scalars; arrays and objects fall to the default and write nothing, since
// append_compact_json handles them. Discarded and binary values print as null.
void append_scalar(std::string& out, const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded: out += "null"; break;
        case Json::value_t::boolean:
            out += v.get_ref<const Json::boolean_t&>() ? "true" : "false";
            break;
        case Json::value_t::number_integer:
            append_int(out, v.get_ref<const Json::number_integer_t&>());
            break;
        case Json::value_t::number_unsigned:
            append_uint(out, v.get_ref<const Json::number_unsigned_t&>());
            break;
        case Json::value_t::number_float:
            append_json_double(out, v.get_ref<const Json::number_float_t&>());
            break;
        case Json::value_t::string:
            append_json_string(out, v.get_ref<const Json::string_t&>());
            break;
        case Json::value_t::binary: out += "null"; break;
        default: break;
    }
}

}  // namespace

// Walks nested arrays and objects with an explicit stack of (container, next member) frames
// instead of recursion, so deep input costs heap memory rather than machine stack. Members are
// written in the container's iteration order with no whitespace, e.g. [1,{"a":null}].
void append_compact_json(std::string& out, const Json& value) {
    if (!value.is_array() && !value.is_object()) {
        append_scalar(out, value);
        return;
    }
    struct Frame {
        const Json* container;
        Json::const_iterator it;
    };
    std::vector<Frame> stack;
    auto open = [&](const Json& c) {
        out.push_back(c.is_array() ? '[' : '{');
        stack.push_back(Frame{&c, c.cbegin()});
    };
    open(value);
    while (!stack.empty()) {
        Frame& f = stack.back();
        // A frame whose iterator reached the end closes its bracket and hands control back to its
        // parent's frame.
        if (f.it == f.container->cend()) {
            out.push_back(f.container->is_array() ? ']' : '}');
            stack.pop_back();
            continue;
        }
        // The iterator is advanced right after each member is taken, so any position other than
        // cbegin means a member was already written and needs a comma.
        if (f.it != f.container->cbegin()) out.push_back(',');
        const bool is_object = f.container->is_object();
        if (is_object) {
            append_json_string(out, f.it.key());
            out.push_back(':');
        }
        const Json& child = *f.it;
        ++f.it;  // `f` may dangle once a frame is pushed
        // A nested container is opened and written out on the following turns of the loop before
        // its parent resumes.
        if (child.is_array() || child.is_object())
            open(child);
        else
            append_scalar(out, child);
    }
}

std::string to_compact_json(const Json& value) {
    std::string out;
    append_compact_json(out, value);
    return out;
}

namespace {

void append_debug_string(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    for (char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\0': out += "\\0"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += "\\u{";
                    if (c >= 16) out.push_back(kHex[c >> 4]);
                    out.push_back(kHex[c & 15]);
                    out.push_back('}');
                } else {
                    out.push_back(ch);
                }
        }
    }
    out.push_back('"');
}

}  // namespace

// Names a value's kind, with its content for scalars, e.g. integer `5` or string "a\n", and only
// sequence or map for containers; invalid_type_error uses it for the found side.
std::string describe_value(const Json& value) {
    std::string out;
    switch (value.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded: return "null";
        case Json::value_t::boolean:
            return value.get_ref<const Json::boolean_t&>() ? "boolean `true`" : "boolean `false`";
        case Json::value_t::number_integer:
            out = "integer `";
            append_int(out, value.get_ref<const Json::number_integer_t&>());
            out.push_back('`');
            return out;
        case Json::value_t::number_unsigned:
            out = "integer `";
            append_uint(out, value.get_ref<const Json::number_unsigned_t&>());
            out.push_back('`');
            return out;
        case Json::value_t::number_float: {
            // The number as JSON text shows it ("1.5", "1e21"), so the caller recognises what it sent;
            // the three values that JSON text cannot hold keep a name of their own.
            const double d = value.get_ref<const Json::number_float_t&>();
            out = "floating point `";
            if (std::isfinite(d))
                append_json_double(out, d);
            else
                out += std::isnan(d) ? "NaN" : d < 0 ? "-inf" : "inf";
            out.push_back('`');
            return out;
        }
        case Json::value_t::string:
            out = "string ";
            append_debug_string(out, value.get_ref<const Json::string_t&>());
            return out;
        case Json::value_t::array:
        // Binary values are reported as a sequence, like arrays.
        case Json::value_t::binary: return "sequence";
        case Json::value_t::object: return "map";
    }
    // Reached only for a type value outside the cases listed.
    return "null";
}

// Lists names in backticks: one gives `a`, two give `a` or `b`, three or more give one of `a`,
// `b`, `c`. An empty span takes the last branch and gives "one of " alone.
std::string expected_names(std::span<const std::string_view> names) {
    std::string out;
    auto quoted = [&out](std::string_view n) {
        out.push_back('`');
        out.append(n);
        out.push_back('`');
    };
    if (names.size() == 1) {
        quoted(names[0]);
    } else if (names.size() == 2) {
        quoted(names[0]);
        out += " or ";
        quoted(names[1]);
    } else {
        out = "one of ";
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i > 0) out += ", ";
            quoted(names[i]);
        }
    }
    return out;
}

// For found 5 and expected "a string" the text is "invalid type: integer `5`, expected a string".
std::string invalid_type_error(const Json& found, std::string_view expected) {
    std::string out = "invalid type: ";
    out += describe_value(found);
    out += ", expected ";
    out.append(expected);
    return out;
}

// Unlike invalid_type_error, the found side is text the caller has already worded.
std::string invalid_value_error(std::string_view found_description, std::string_view expected) {
    std::string out = "invalid value: ";
    out.append(found_description);
    out += ", expected ";
    out.append(expected);
    return out;
}

std::string missing_field_error(std::string_view field) {
    std::string out = "missing field `";
    out.append(field);
    out.push_back('`');
    return out;
}

// For variant "x" and names a and b the text is "unknown variant `x`, expected `a` or `b`".
std::string unknown_variant_error(std::string_view variant,
                                  std::span<const std::string_view> names) {
    std::string out = "unknown variant `";
    out.append(variant);
    out += "`, expected ";
    out += expected_names(names);
    return out;
}

namespace {

// Only a non-empty array or object has members; every scalar, strings included, gives false.
bool has_members(const Json& v) noexcept {
    if (const auto* a = v.get_ptr<const Json::array_t*>()) return !a->empty();
    if (const auto* o = v.get_ptr<const Json::object_t*>()) return !o->empty();
    return false;
}

// The last member of a value that has members.
Json& last_member(Json& v) noexcept {
    if (auto* a = v.get_ptr<Json::array_t*>()) return a->back();
    // For an object this is the member last in iteration order, the same one drop_last_member
    // removes.
    return std::prev(v.get_ptr<Json::object_t*>()->end())->second;
}

// Needs a value with members, and removes exactly the member last_member returns, which
// release_json relies on.
void drop_last_member(Json& v) noexcept {
    if (auto* a = v.get_ptr<Json::array_t*>()) {
        a->pop_back();
    } else {
        auto* o = v.get_ptr<Json::object_t*>();
        o->erase(std::prev(o->end()));
    }
}

}  // namespace

void release_json(Json& value) noexcept {
    // Members without members of their own die at once. To go down into a member that has some,
    // its slot in the parent takes the way back up: the chain of parents lives in the slots that
    // were emptied on the way down, so the walk needs no memory of its own. Moving a value only
    // moves a pointer, and a value dies only once it holds no members.
    Json current = std::move(value);
    Json up;  // the parent of `current`; its last member holds the parent's own parent
    std::size_t depth = 0;
    for (;;) {
        if (has_members(current)) {
            Json& last = last_member(current);
            // A last member with no members of its own is destroyed at once, and its destructor
            // reaches no deeper.
            if (!has_members(last)) {
                drop_last_member(current);
                continue;
            }
            // The four moves rotate three values: the deep member leaves its slot, the slot takes
            // the parent chain, current becomes the new parent, and the member becomes current.
            Json down = std::move(last);
            last = std::move(up);
            up = std::move(current);
            current = std::move(down);
            ++depth;
            continue;
        }
        // At depth zero current is the original value, now emptied, and it dies on return.
        if (depth == 0) return;
        // current is empty; the last member of up is the slot it came from, which holds the link
        // to up's own parent. Taking that link and dropping the slot climbs one level, and the
        // assignment to current destroys the empty value.
        Json parent = std::move(last_member(up));
        drop_last_member(up);
        current = std::move(up);
        up = std::move(parent);
        --depth;
    }
}

// Copies without recursion through a stack of (source, destination) pairs: each container gets its
// shape at once and its scalar members copied, while nested containers are queued and filled later
// through pointers into the new tree.
Json copy_json(const Json& value) {
    if (!value.is_array() && !value.is_object()) return value;
    OwnedJson result;
    struct Task {
        const Json* src;
        Json* dst;
    };
    std::vector<Task> work{{&value, &*result}};
    while (!work.empty()) {
        Task t = work.back();
        work.pop_back();
        if (t.src->is_array()) {
            *t.dst = Json::array();
            auto& arr = t.dst->get_ref<Json::array_t&>();
            // Every element is created here before any pointer to it is queued, so later pushes
            // onto work cannot move them.
            arr.resize(t.src->size());  // never resized again: element addresses stay valid
            std::size_t i = 0;
            for (const Json& e : *t.src) {
                if (e.is_array() || e.is_object())
                    work.push_back({&e, &arr[i]});
                else
                    arr[i] = e;
                ++i;
            }
        } else if (t.src->is_object()) {
            *t.dst = Json::object();
            auto& obj = t.dst->get_ref<Json::object_t&>();
            for (auto it = t.src->cbegin(); it != t.src->cend(); ++it) {
                Json& slot = obj[it.key()];  // std::map: node addresses are stable
                if (it->is_array() || it->is_object())
                    work.push_back({&*it, &slot});
                else
                    slot = *it;
            }
        } else {
            *t.dst = *t.src;
        }
    }
    return result.take();
}

// Counts the containers on the deepest path with a stack of (value, depth) pairs: a scalar gives
// 0, [] gives 1, and {"a":[1,[2]]} gives 3.
std::size_t json_depth(const Json& value) {
    if (!value.is_array() && !value.is_object()) return 0;
    struct Item {
        const Json* v;
        std::size_t depth;
    };
    std::size_t max_depth = 0;
    std::vector<Item> work{{&value, 1}};
    while (!work.empty()) {
        Item it = work.back();
        work.pop_back();
        if (it.depth > max_depth) max_depth = it.depth;
        for (const Json& e : *it.v)
            if (e.is_array() || e.is_object()) work.push_back({&e, it.depth + 1});
    }
    return max_depth;
}

}  // namespace ovra_ast
