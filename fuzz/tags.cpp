// The tag and attribute reader on arbitrary bytes, entered at every '<' as the HTML chunk handler
// does: nothing may crash, hang or throw, and every result must agree with the text it came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include <ovra_base/ascii.hpp>

#include "attributes.hpp"
#include "source_map.hpp"
#include "tags.hpp"

namespace {

// Aborts on a false condition, which the fuzzer reports as a crash together with the input that
// caused it.
void check(bool ok) {
    if (!ok) std::abort();
}

// Each failing call copies the rest of the text into its error, so only so many entry points
// are tried per input to keep the fuzzer fast.
constexpr int kMaxEntries = 64;

// A position must lie within [lo, hi], with start no later than end, and its line and column count
// from 1. Callers pass the previous attribute's end as lo, so attributes must come in source order
// and must not overlap.
void check_position(const ovra_ast::Position& p, std::uint64_t lo, std::uint64_t hi) {
    check(p.start.offset >= lo && p.start.offset <= p.end.offset && p.end.offset <= hi);
    check(p.start.line >= 1 && p.start.column >= 1);
}

// Values of different kinds are unequal. Otherwise the first accessor that yields a value on a
// decides, and it is compared with the same accessor's value on b. A variable must match on both
// path and position. A value that none of the accessors yield compares equal.
bool same_value(const ovra_ast::AttributeValue& a, const ovra_ast::AttributeValue& b) {
    if (a.kind() != b.kind()) return false;
    if (a.as_bool()) return *a.as_bool() == *b.as_bool();
    if (a.as_string()) return *a.as_string() == *b.as_string();
    if (a.as_variable())
        return a.as_variable()->path == b.as_variable()->path &&
               a.as_variable()->position == b.as_variable()->position;
    // The number, array and object accessors are tried in turn through member pointers, and the
    // held JSON values are compared with ==.
    for (auto get : {&ovra_ast::AttributeValue::as_number, &ovra_ast::AttributeValue::as_array,
                     &ovra_ast::AttributeValue::as_object})
        if ((a.*get)()) return *(a.*get)() == *(b.*get)();
    return true;
}

bool same(const ovra_parser::tags::OpenTagResult& a, const ovra_parser::tags::OpenTagResult& b) {
    using namespace ovra_parser::tags;
    // The alternative index is compared first, so the std::get calls on b below cannot throw.
    if (a.index() != b.index()) return false;
    if (const auto* e = std::get_if<TagError>(&a)) {
        const auto& f = std::get<TagError>(b);
        return e->message == f.message && e->raw == f.raw && e->start == f.start && e->end == f.end;
    }
    if (const auto* t = std::get_if<OpenTag>(&a)) {
        const auto& u = std::get<OpenTag>(b);
        if (t->end_local != u.end_local || t->tag.name != u.tag.name ||
            t->tag.self_closing != u.tag.self_closing ||
            t->tag.attributes.size() != u.tag.attributes.size())
            return false;
        for (std::size_t k = 0; k < t->tag.attributes.size(); ++k) {
            const auto& x = t->tag.attributes[k];
            const auto& y = u.tag.attributes[k];
            if (x.name != y.name || !(x.position == y.position) || !same_value(x.value, y.value))
                return false;
        }
    }
    return true;
}

}  // namespace

// Each '<' in the text is an entry point and is parsed twice, without and with the cache. The
// result must match in both cases and must agree with the bytes it covers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte picks a base, so that absolute offsets are exercised too.
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // For example, a first byte of 0x0B gives base 3. The text then starts at input[3], every
    // absolute offset must be the local one plus 3, and the source map still covers the whole
    // input.
    const std::uint64_t base = static_cast<unsigned char>(input[0]) % 8;
    // When the input is no longer than base, the text is empty and no entry point is tried.
    const std::string_view text = input.substr(base < size ? base : size);
    const ovra_parser::SourceMap map(input);

    // A cache that answers every far search from its tables must not change any result.
    ovra_parser::attributes::ReadCache cache(text, static_cast<unsigned char>(input[0]) % 3);

    int entries = 0;
    // At most kMaxEntries '<' bytes are tried per input. Other bytes are skipped without being
    // counted.
    for (std::size_t pos = 0; pos < text.size() && entries < kMaxEntries; ++pos) {
        if (text[pos] != '<') continue;
        ++entries;
        using namespace ovra_parser::tags;
        const OpenTagResult r = try_parse_open_tag(text, pos, base, map);
        check(same(r, try_parse_open_tag(text, pos, base, map, &cache)));
        const bool no_tag = pos + 1 >= text.size() || !ovra_base::is_ascii_upper(text[pos + 1]);
        // There is no result exactly when the '<' is not followed by an ASCII upper-case letter.
        // Every other case must yield either a tag or an error.
        check(std::holds_alternative<std::monostate>(r) == no_tag);
        if (const auto* t = std::get_if<OpenTag>(&r)) {
            check(t->end_local > pos && t->end_local <= text.size());
            // Since text[pos] is '<', this forces end_local - 2 >= pos, so the self-closing test
            // below reads within text.
            check(text[t->end_local - 1] == '>');
            check(t->tag.self_closing == (text[t->end_local - 2] == '/'));
            check(t->tag.start == base + pos && t->tag.end == base + t->end_local);
            check(!t->tag.name.empty() && ovra_base::is_ascii_upper(t->tag.name[0]));
            // last starts at the tag's start and moves to each attribute's end, so each attribute
            // is bounded by the one before it and by the tag's end.
            std::uint64_t last = t->tag.start;
            for (const auto& a : t->tag.attributes) {
                check_position(a.position, last, t->tag.end);
                last = a.position.end.offset;
                // The attribute's start, made local by subtracting base, must point at its name
                // exactly as written.
                check(text.substr(a.position.start.offset - base, a.name.size()) == a.name);
                if (const auto* v = a.value.as_variable()) {
                    check(ovra_parser::is_valid_variable_path(v->path));
                    check_position(v->position, a.position.start.offset, a.position.end.offset);
                }
                if (const auto* n = a.value.as_number()) check(n->is_number());
                if (const auto* arr = a.value.as_array()) check(arr->is_array());
                if (const auto* obj = a.value.as_object()) check(obj->is_object());
                // Arrays and objects read from attribute text must stay within the reader's
                // nesting bound.
                for (const auto* j : {a.value.as_array(), a.value.as_object()})
                    if (j)
                        check(ovra_ast::json_depth(*j) <= ovra_parser::attributes::kMaxJsonDepth);
            }
        } else if (const auto* e = std::get_if<TagError>(&r)) {
            // An error lies between its '<' and the end of the text, and its raw text is exactly
            // the source slice it covers.
            check(e->start >= base + pos && e->start <= e->end && e->end <= base + text.size());
            check(text.substr(e->start - base, e->end - e->start) == e->raw);
            check(!e->message.empty());
        }

        // Closing tags are tried at the same entries. A match spans at least '</' and a final '>',
        // and its name follows '</' verbatim.
        const auto c = try_parse_close_tag(text, pos);
        if (c) {
            check(c->end_local > pos + 2 && c->end_local <= text.size());
            check(text[c->end_local - 1] == '>');
            check(text.substr(pos + 2, c->name.size()) == c->name);
        }
    }
    return 0;
}
