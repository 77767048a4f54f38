// Attribute lists: names, bare flags and the five value forms (quoted, variable, JSON, primitive).
#include "ovra_parser/attributes.hpp"

#include <algorithm>  // lower_bound
#include <charconv>   // from_chars for integers and doubles, locale-independent
#include <cmath>      // isfinite
#include <cstring>    // memchr
#include <iterator>   // input_iterator_tag
#include <new>        // bad_alloc
#include <utility>

#include "ovra_base/ascii.hpp"
#include "ovra_base/decimal_float.hpp"
#include "text_unicode.hpp"

namespace ovra_parser {

bool is_valid_variable_path(std::string_view path) noexcept {
    if (path.empty()) return false;
    bool segment_start = true;
    for (char c : path) {
        if (segment_start) {
            if (!(tags::is_letter(c) || c == '_')) return false;
            segment_start = false;
        } else if (c == '.') {
            segment_start = true;
        } else if (!tags::is_tag_name_char(c)) {
            return false;
        }
    }
    return !segment_start;  // a trailing '.' leaves an empty last segment
}

}  // namespace ovra_parser

namespace ovra_parser::attributes {
namespace {

using ovra_ast::AttributeValue;
using ovra_ast::Json;
using tags::TagError;

constexpr std::size_t npos = std::string_view::npos;

bool is_attr_name_start(char c) { return tags::is_letter(c) || c == '_'; }
bool is_attr_name_char(char c) { return tags::is_tag_name_char(c) || c == '-'; }

std::size_t find_byte(std::string_view s, char c, std::size_t from) {
    if (from >= s.size()) return npos;
    const void* hit = std::memchr(s.data() + from, c, s.size() - from);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - s.data()) : npos;
}

// Builds nlohmann's DOM through its SAX interface while counting nesting, so that depth is
// refused before the value grows, and refuses numerals too large for a double: they would
// become infinities, which a JSON value (and so an attribute number) never holds.
class LimitedSax {
public:
    LimitedSax(Json& out, std::size_t max_depth) : dom_(out, false), max_depth_(max_depth) {}

    bool null() { return dom_.null(); }
    bool boolean(bool v) { return dom_.boolean(v); }
    bool number_integer(Json::number_integer_t v) {
        // Only "-0" arrives here as a non-negative integer; an integer cannot keep its sign,
        // so it becomes the double -0.0.
        if (v == 0) return dom_.number_float(-0.0, "-0");
        return dom_.number_integer(v);
    }
    bool number_unsigned(Json::number_unsigned_t v) { return dom_.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t& s) {
        if (!std::isfinite(v)) return false;
        return dom_.number_float(v, s);
    }
    bool string(Json::string_t& v) { return dom_.string(v); }
    bool binary(Json::binary_t&) { return false; }
    bool start_object(std::size_t n) {
        if (++depth_ > max_depth_) return false;
        return dom_.start_object(n);
    }
    bool key(Json::string_t& k) { return dom_.key(k); }
    bool end_object() {
        --depth_;
        return dom_.end_object();
    }
    bool start_array(std::size_t n) {
        if (++depth_ > max_depth_) return false;
        return dom_.start_array(n);
    }
    bool end_array() {
        --depth_;
        return dom_.end_array();
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

private:
    nlohmann::detail::json_sax_dom_parser<Json> dom_;
    std::size_t max_depth_;
    std::size_t depth_ = 0;
};

// What a bounded scan returns when its window ended before the answer was known.
constexpr std::size_t kWindow = npos - 1;

// Where the "}}" that closes a JSON value starts, scanning from `from` (just after "{{") up to
// `stop`: braces nest outside strings, and a '}' at nesting zero closes only when another '}'
// follows.
std::size_t scan_json_end(std::string_view t, std::size_t from, std::size_t stop) {
    std::size_t nesting = 0;
    bool in_string = false;
    std::size_t k = from;
    for (; k < stop; ++k) {
        const char c = t[k];
        if (in_string) {
            if (c == '\\')
                ++k;
            else if (c == '"')
                in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '{') {
            ++nesting;
        } else if (c == '}') {
            if (nesting > 0)
                --nesting;
            else if (k + 1 < t.size() && t[k + 1] == '}')
                return k;
        }
    }
    return k >= t.size() ? npos : kWindow;
}

// The quote that closes a quoted value whose content starts at `from`, scanning up to `stop`.
std::size_t scan_quote_end(std::string_view t, char q, std::size_t from, std::size_t stop) {
    std::size_t k = from;
    while (k < stop) {
        const char c = t[k];
        if (c == q) return k;
        if (c == '\\' && k + 1 < t.size() && (t[k + 1] == q || t[k + 1] == '\\'))
            k += 2;
        else
            ++k;
    }
    return k >= t.size() ? npos : kWindow;
}

// The value of a quoted attribute between its quotes: a backslash before the quote or before a
// backslash gives that character; any other backslash stays.
std::string unescape_quoted(std::string_view content, char q) {
    std::string out;
    out.reserve(content.size());
    std::size_t k = 0;
    while (k < content.size()) {
        const std::size_t stop = content.find('\\', k);
        if (stop == npos) {
            out.append(content.substr(k));
            break;
        }
        out.append(content.substr(k, stop - k));
        if (stop + 1 < content.size() && (content[stop + 1] == q || content[stop + 1] == '\\')) {
            out.push_back(content[stop + 1]);
            k = stop + 2;
        } else {
            out.push_back('\\');
            k = stop + 1;
        }
    }
    return out;
}

std::size_t window_end(std::string_view t, std::size_t from, std::size_t direct) {
    return (from < t.size() && t.size() - from > direct) ? from + direct : t.size();
}

enum class FloatForm { Invalid, NonFinite, Finite };

// The decimal float grammar, or inf, infinity, nan in any case (which an attribute cannot hold).
FloatForm read_float(std::string_view s, double& out) {
    const std::string_view body = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? s.substr(1) : s;
    if (ovra_base::equals_ignore_ascii_case(body, "inf") ||
        ovra_base::equals_ignore_ascii_case(body, "infinity") ||
        ovra_base::equals_ignore_ascii_case(body, "nan"))
        return FloatForm::NonFinite;
    switch (ovra_base::read_decimal_float(s, out)) {
        case ovra_base::DecimalFloat::Finite: return FloatForm::Finite;
        case ovra_base::DecimalFloat::TooLarge: return FloatForm::NonFinite;
        case ovra_base::DecimalFloat::Invalid: break;
    }
    return FloatForm::Invalid;
}

enum class PrimitiveFault { Invalid, NonFinite };

// The value of a "{...}" primitive from its trimmed text, or why it has none.
std::variant<AttributeValue, PrimitiveFault> read_primitive(std::string_view t) {
    if (t == "true") return AttributeValue::boolean(true);
    if (t == "false") return AttributeValue::boolean(false);
    if (t == "null") return AttributeValue::null();

    std::size_t k = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
    bool all_digits = k < t.size();
    for (std::size_t p = k; p < t.size(); ++p)
        if (!tags::is_digit(t[p])) {
            all_digits = false;
            break;
        }
    if (all_digits) {
        const std::size_t first = (t[0] == '+') ? 1 : 0;
        std::int64_t v = 0;
        const auto res = std::from_chars(t.data() + first, t.data() + t.size(), v);
        if (res.ec == std::errc() && res.ptr == t.data() + t.size()) {
            if (v >= 0) return AttributeValue::number(Json(static_cast<std::uint64_t>(v)));
            return AttributeValue::number(Json(v));
        }
        // Beyond the signed 64-bit range: read as a double below.
    }
    double d = 0;
    switch (read_float(t, d)) {
        case FloatForm::Finite: return AttributeValue::number(Json(d));
        case FloatForm::NonFinite: return PrimitiveFault::NonFinite;
        case FloatForm::Invalid: break;
    }
    return PrimitiveFault::Invalid;
}

// The bytes of "{" + text + "}" one by one, without building that string: the members of an object
// written without its braces are read in place, so reading a long faulty value costs only as far
// as the JSON reader gets before it fails.
class BracedText {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    BracedText(std::string_view text, std::size_t index) : text_(text), index_(index) {}
    char operator*() const {
        if (index_ == 0) return '{';
        return index_ <= text_.size() ? text_[index_ - 1] : '}';
    }
    BracedText& operator++() {
        ++index_;
        return *this;
    }
    BracedText operator++(int) {
        BracedText before = *this;
        ++index_;
        return before;
    }
    bool operator==(const BracedText& other) const { return index_ == other.index_; }
    bool operator!=(const BracedText& other) const { return index_ != other.index_; }

private:
    std::string_view text_;
    std::size_t index_;
};

template <typename Iterator>
bool parse_json_range(Iterator first, Iterator last, Json& out, std::size_t max_depth) {
    try {
        // Whatever part of the value was built when the text turns out malformed, or memory runs
        // out, is taken apart without allocating.
        ovra_ast::OwnedJson value;
        LimitedSax sax(*value, max_depth);
        if (!Json::sax_parse(first, last, &sax, nlohmann::detail::input_format_t::json, true,
                             false))
            return false;
        ovra_ast::release_json(out);
        out = value.take();
        return true;
    } catch (const std::bad_alloc&) {
        throw;  // not a fault of the value: the whole parse fails
    } catch (...) {
        return false;
    }
}

// What the content of a "{{...}}" value reads as.
struct JsonContent {
    enum Outcome { Container, Scalar, Malformed };
    Outcome outcome;
    ovra_ast::OwnedJson value;  // the array or object, or the scalar
    std::string_view trimmed;   // the content without the white space around it
};

JsonContent read_json_content(std::string_view content) {
    const std::string_view trimmed = text_unicode::trim(content);
    ovra_ast::OwnedJson value;
    if (parse_json_text(trimmed, *value)) {
        const bool container = value->is_array() || value->is_object();
        return {container ? JsonContent::Container : JsonContent::Scalar, std::move(value),
                trimmed};
    }
    // The members of an object may be written without its outer braces.
    if (parse_json_range(BracedText(trimmed, 0), BracedText(trimmed, trimmed.size() + 2), *value,
                         kMaxJsonDepth) &&
        value->is_object())
        return {JsonContent::Container, std::move(value), trimmed};
    return {JsonContent::Malformed, {}, trimmed};
}

constexpr std::string_view kNotContainer = "JSON attribute must be an object or array, got: ";
constexpr std::string_view kMalformed = "Malformed JSON in attribute: ";

class RestReader {
public:
    RestReader(std::string_view text, std::uint64_t base, const SourceMap& map,
               std::size_t tag_start, ReadCache* cache, tags::Quote quote)
        : t_(text),
          base_(base),
          map_(map),
          tag_start_(tag_start),
          cache_(cache != nullptr && cache->serves(text) ? cache : nullptr),
          quote_(quote) {}

    std::variant<TagRest, TagError> run(std::size_t pos);

private:
    TagError error(std::string message, std::size_t start, std::size_t end) const {
        std::string raw;
        if (cache_ == nullptr || cache_->copy_error_raw) raw.assign(t_.substr(start, end - start));
        return TagError{std::move(message), std::move(raw), base_ + start, base_ + end};
    }
    std::size_t quote_end(char q, std::size_t from) const {
        return cache_ ? cache_->quote_end(q, from) : scan_quote_end(t_, q, from, t_.size());
    }
    std::size_t brace(std::size_t from) const {
        return cache_ ? cache_->brace(from) : find_byte(t_, '}', from);
    }
    std::size_t json_end(std::size_t from) const {
        return cache_ ? cache_->json_end(from) : scan_json_end(t_, from, t_.size());
    }
    TagError error_to_end(std::string message, std::size_t start) const {
        return error(std::move(message), start, t_.size());
    }
    // The part of `value` (a view into the text) that the message of an error starting at
    // `error_start` quotes.
    std::string_view quoted(std::string_view value, std::size_t error_start) const {
        switch (quote_) {
            case tags::Quote::Whole: return value;
            case tags::Quote::Omitted: return {};
            case tags::Quote::ToLineEnd: break;
        }
        const std::size_t from = static_cast<std::size_t>(value.data() - t_.data());
        const std::size_t to = from + value.size();
        // Only the stretch up to the value's end can hold the line feed that matters.
        const void* lf = error_start < to
                             ? std::memchr(t_.data() + error_start, '\n', to - error_start)
                             : nullptr;
        if (lf == nullptr) return value;
        const std::size_t cut = static_cast<std::size_t>(static_cast<const char*>(lf) - t_.data());
        return cut <= from ? std::string_view() : t_.substr(from, cut - from);
    }
    std::string message(std::string_view words, std::string_view value,
                        std::size_t error_start) const {
        const std::string_view q = quoted(value, error_start);
        std::string out;
        out.reserve(words.size() + q.size());
        out.append(words).append(q);
        return out;
    }

    std::string_view t_;
    std::uint64_t base_;
    const SourceMap& map_;
    std::size_t tag_start_;
    ReadCache* cache_;
    tags::Quote quote_;
};

std::variant<TagRest, TagError> RestReader::run(std::size_t i) {
    TagRest rest;
    const std::size_t n = t_.size();
    for (;;) {
        while (i < n && tags::is_tag_blank(t_[i])) ++i;
        if (i >= n) return error_to_end("Unexpected end of input in tag", tag_start_);
        const char c = t_[i];
        if (c == '/') {
            if (i + 1 < n && t_[i + 1] == '>') {
                rest.self_closing = true;
                rest.end_local = i + 2;
                return rest;
            }
            return error_to_end("Invalid attribute name character '/'", tag_start_);
        }
        if (c == '>') {
            rest.end_local = i + 1;
            return rest;
        }
        if (!is_attr_name_start(c)) {
            const std::size_t len = text_unicode::char_len(t_, i);
            return error_to_end(
                "Invalid attribute name character '" + std::string(t_.substr(i, len)) + "'",
                tag_start_);
        }
        const std::size_t name_start = i;
        while (i < n && is_attr_name_char(t_[i])) ++i;
        std::string name(t_.substr(name_start, i - name_start));

        if (i >= n || t_[i] != '=') {
            rest.attributes.push_back(
                ovra_ast::AttributeNode{std::move(name), AttributeValue::boolean(true),
                                        map_.position(base_ + name_start, base_ + i)});
            continue;
        }
        const std::size_t v = i + 1;
        if (v >= n) return error_to_end("Unexpected end of input after '='", tag_start_);

        AttributeValue value;
        std::size_t value_end = 0;
        const char q = t_[v];
        if (q == '"' || q == '\'') {
            const std::size_t close = quote_end(q, v + 1);
            if (close == npos) return error_to_end("Unclosed string attribute", name_start);
            value_end = close + 1;
            std::string out = unescape_quoted(t_.substr(v + 1, close - v - 1), q);
            value = AttributeValue::string(std::move(out));
        } else if (q == '{' && v + 1 < n && t_[v + 1] == '$') {
            const std::size_t close = brace(v + 2);
            if (close == npos) return error_to_end("Unclosed variable attribute", v);
            const std::string_view path = t_.substr(v + 2, close - (v + 2));
            if (!is_valid_variable_path(path))
                return error(message("Invalid variable path: ", path, v), v, close + 1);
            value_end = close + 1;
            value = AttributeValue::variable(ovra_ast::VariableNode{
                std::string(path), map_.position(base_ + v, base_ + value_end)});
        } else if (q == '{' && v + 1 < n && t_[v + 1] == '{') {
            const std::size_t close = json_end(v + 2);
            if (close == npos) return error_to_end("Unclosed JSON attribute '{{...}}'", v);
            value_end = close + 2;
            JsonContent read = read_json_content(t_.substr(v + 2, close - (v + 2)));
            if (read.outcome == JsonContent::Malformed)
                return error(message(kMalformed, read.trimmed, v), v, value_end);
            if (read.outcome == JsonContent::Scalar) {
                // The printed scalar stands for its source, which a JSON scalar keeps on one line.
                const bool quote = quote_ == tags::Quote::Whole ||
                                   (quote_ == tags::Quote::ToLineEnd &&
                                    quoted(read.trimmed, v).size() == read.trimmed.size());
                std::string text(kNotContainer);
                if (quote) ovra_ast::append_compact_json(text, *read.value);
                return error(std::move(text), v, value_end);
            }
            value = read.value->is_array() ? AttributeValue::array(std::move(read.value))
                                           : AttributeValue::object(std::move(read.value));
        } else if (q == '{') {
            const std::size_t close = brace(v + 1);
            if (close == npos) return error_to_end("Unclosed primitive attribute", name_start);
            const std::string_view text = text_unicode::trim(t_.substr(v + 1, close - (v + 1)));
            auto read = read_primitive(text);
            if (auto* fault = std::get_if<PrimitiveFault>(&read))
                return error_to_end(
                    message(*fault == PrimitiveFault::NonFinite ? "Non-finite float value: "
                                                                : "Invalid primitive value: ",
                            text, name_start),
                    name_start);
            value = std::move(std::get<AttributeValue>(read));
            value_end = close + 1;
        } else {
            return error_to_end("Invalid attribute value after '=' for '" + name + "'", name_start);
        }
        rest.attributes.push_back(
            ovra_ast::AttributeNode{std::move(name), std::move(value),
                                    map_.position(base_ + name_start, base_ + value_end)});
        i = value_end;
    }
}

}  // namespace

ReadCache::ReadCache(std::string_view text, std::size_t direct_scan) noexcept
    : text_(text), direct_scan_(direct_scan), tables_ok_(text.size() < kNone) {}

std::size_t ReadCache::from_table(const std::vector<std::uint32_t>& table, std::size_t from) const {
    if (from >= table.size()) return npos;
    return table[from] == kNone ? npos : table[from];
}

// Right to left: where a quoted value starting at p closes follows from the answers at p + 1 and
// p + 2, so one pass answers every start.
void ReadCache::build_quote_table(char q, std::vector<std::uint32_t>& table) const {
    const std::size_t n = text_.size();
    table.assign(n + 1, kNone);
    for (std::size_t p = n; p-- > 0;) {
        const char c = text_[p];
        if (c == q)
            table[p] = static_cast<std::uint32_t>(p);
        else if (c == '\\' && p + 1 < n && (text_[p + 1] == q || text_[p + 1] == '\\'))
            table[p] = table[p + 2];
        else
            table[p] = table[p + 1];
    }
}

// Right to left over three answers per start p: where a JSON string whose content starts at p
// closes (only the next two are ever needed), the first '}' met at nesting zero (close0), and the
// "}}" that ends a value (end). A '{' is skipped together with everything up to its matching
// '}', which close0 of the next byte already knows; a '"' skips its string.
void ReadCache::build_json_table() {
    const std::size_t n = text_.size();
    std::vector<std::uint32_t> close0(n + 1, kNone);
    json_end_.assign(n + 1, kNone);
    std::uint32_t str1 = kNone, str2 = kNone;  // string ends for contents at p + 1 and p + 2
    for (std::size_t p = n; p-- > 0;) {
        const char c = text_[p];
        std::uint32_t skip_to = static_cast<std::uint32_t>(p + 1);  // where the scan goes on
        if (c == '{') {
            const std::uint32_t m = close0[p + 1];
            skip_to = m == kNone ? kNone : m + 1;
        } else if (c == '"') {
            skip_to = str1 == kNone ? kNone : str1 + 1;
        }
        if (c == '}') {
            close0[p] = static_cast<std::uint32_t>(p);
            json_end_[p] = (p + 1 < n && text_[p + 1] == '}') ? static_cast<std::uint32_t>(p)
                                                              : json_end_[p + 1];
        } else if (skip_to == kNone) {
            close0[p] = kNone;
            json_end_[p] = kNone;
        } else {
            close0[p] = close0[skip_to];
            json_end_[p] = json_end_[skip_to];
        }
        const std::uint32_t str0 = c == '"'    ? static_cast<std::uint32_t>(p)
                                   : c == '\\' ? (p + 1 < n ? str2 : kNone)
                                               : str1;
        str2 = str1;
        str1 = str0;
    }
}

std::size_t ReadCache::quote_end(char q, std::size_t from) {
    const std::size_t r = scan_quote_end(text_, q, from, window_end(text_, from, direct_scan_));
    if (r != kWindow) return r;
    if (!tables_ok_) return scan_quote_end(text_, q, from, text_.size());
    auto& table = q == '"' ? double_quote_end_ : single_quote_end_;
    if (table.empty()) build_quote_table(q, table);
    return from_table(table, from);
}

std::size_t ReadCache::brace(std::size_t from) {
    const std::size_t stop = window_end(text_, from, direct_scan_);
    if (from < stop) {
        const void* hit = std::memchr(text_.data() + from, '}', stop - from);
        if (hit) return static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data());
    }
    if (stop >= text_.size()) return npos;
    if (!tables_ok_) return find_byte(text_, '}', stop);
    if (!braces_built_) {
        for (std::size_t k = find_byte(text_, '}', 0); k != npos; k = find_byte(text_, '}', k + 1))
            braces_.push_back(static_cast<std::uint32_t>(k));
        braces_built_ = true;
    }
    const auto it =
        std::lower_bound(braces_.begin(), braces_.end(), static_cast<std::uint32_t>(stop));
    return it == braces_.end() ? npos : *it;
}

std::size_t ReadCache::json_end(std::size_t from) {
    const std::size_t r = scan_json_end(text_, from, window_end(text_, from, direct_scan_));
    if (r != kWindow) return r;
    if (!tables_ok_) return scan_json_end(text_, from, text_.size());
    if (json_end_.empty()) build_json_table();
    return from_table(json_end_, from);
}

bool parse_json_text(std::string_view text, Json& out, std::size_t max_depth) {
    // nlohmann skips a leading byte-order mark; standard JSON text has none.
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        return false;
    return parse_json_range(text.begin(), text.end(), out, max_depth);
}

std::variant<TagRest, TagError> parse_tag_rest(std::string_view text, std::size_t pos,
                                               std::uint64_t base, const SourceMap& source_map,
                                               std::size_t tag_start, ReadCache* cache,
                                               tags::Quote quote) {
    return RestReader(text, base, source_map, tag_start, cache, quote).run(pos);
}

}  // namespace ovra_parser::attributes
