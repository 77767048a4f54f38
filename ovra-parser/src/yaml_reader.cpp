// YAML text to a JSON value, on top of libyaml's event parser.
//
// Reading runs in two passes. The first pulls every event from libyaml into a flat list, enforcing
// all resource limits as the events arrive; for each anchored node it also works out what an alias
// to it would cost once expanded (events, scalar bytes, nesting depth, alias nesting), so an alias
// is priced before anything is copied and an alias bomb fails within a few thousand events. The
// second pass builds the value from the list with an explicit stack, replaying the recorded events
// of an anchored node for each alias; nothing recurses, whatever the nesting.

#include <yaml.h>

#include <algorithm>
#include <new>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ovra_base/ascii.hpp"
#include "ovra_base/decimal_float.hpp"
#include "frontmatter.hpp"

namespace ovra_parser::frontmatter {

namespace {

using ovra_ast::Json;

// ---------------------------------------------------------------------------------------------
// Typing of plain scalars

// Optional sign, then decimal digits or a 0x/0o/0b prefix and digits. Empty when the text is not
// such an integer or does not fit: a non-negative value must fit in unsigned 64 bits, a negative one
// in signed 64 bits.
std::optional<Json> parse_integer(std::string_view s) {
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    unsigned radix = 10;
    if (s.size() - i >= 2 && s[i] == '0') {
        switch (s[i + 1]) {
            case 'x':
            case 'X': radix = 16; break;
            case 'o':
            case 'O': radix = 8; break;
            case 'b':
            case 'B': radix = 2; break;
            default: break;
        }
        if (radix != 10) i += 2;
    }
    if (i == s.size()) return std::nullopt;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (; i < s.size(); ++i) {
        // Any byte that is no hexadecimal digit gives -1, which no radix admits.
        const auto d = static_cast<unsigned>(ovra_base::ascii_hex_value(s[i]));
        if (d >= radix) return std::nullopt;
        if (value > (max - d) / radix) return std::nullopt;
        value = value * radix + d;
    }
    if (!negative || value == 0) return Json(value);
    constexpr std::uint64_t min_magnitude = std::uint64_t{1} << 63;
    if (value > min_magnitude) return std::nullopt;
    return Json(-static_cast<std::int64_t>(value - 1) - 1);
}

// YAML's float forms: [sign] (digits [. digits] | . digits) [e [sign] digits], plus .inf and .nan.
// A value that is infinite or not a number becomes the string ".inf", "-.inf" or ".nan".
std::optional<Json> parse_float(std::string_view s) {
    if (s == ".nan" || s == ".NaN" || s == ".NAN") return Json(".nan");
    bool negative = false;
    std::string_view body = s;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    if (body == ".inf" || body == ".Inf" || body == ".INF")
        return Json(negative ? "-.inf" : ".inf");

    double value = 0;
    switch (ovra_base::read_decimal_float(s, value)) {
        case ovra_base::DecimalFloat::Finite: return Json(value);
        case ovra_base::DecimalFloat::TooLarge: return Json(negative ? "-.inf" : ".inf");
        case ovra_base::DecimalFloat::Invalid: break;
    }
    return std::nullopt;
}

Json type_plain_scalar(std::string_view s) {
    if (s.empty() || s == "~" || ovra_base::equals_ignore_ascii_case(s, "null"))
        return Json(nullptr);
    for (std::string_view t : {"y", "yes", "on", "true"})
        if (ovra_base::equals_ignore_ascii_case(s, t)) return Json(true);
    for (std::string_view f : {"n", "no", "off", "false"})
        if (ovra_base::equals_ignore_ascii_case(s, f)) return Json(false);
    if (auto integer = parse_integer(s)) return std::move(*integer);
    if (auto number = parse_float(s)) return std::move(*number);
    return Json(std::string(s));
}

// ---------------------------------------------------------------------------------------------
// The light reader
//
// Frontmatter is nearly always a few lines of "key: value", short lists and one or two nested
// mappings. For that shape libyaml spends far more on its token queue, per-token copies and setup
// than the text is worth, so such text is read here instead, into the very events libyaml would
// report. Anything outside the narrow shape below (tabs, CRs, anchors, tags, block or multi-line
// scalars, escapes, flow mappings, explicit keys, document markers, odd indentation...) makes the
// light reader give up, and libyaml then reads the whole text from its start.

struct LightEvent {
    yaml_event_type_t type;
    yaml_scalar_style_t style = YAML_ANY_SCALAR_STYLE;
    std::string_view text;

    LightEvent(yaml_event_type_t t, yaml_scalar_style_t s = YAML_ANY_SCALAR_STYLE,
               std::string_view x = {})
        : type(t), style(s), text(x) {}
};

// Every character libyaml would accept, minus tabs, CRs and the Unicode line breaks, whose handling
// the light reader does not copy. Malformed UTF-8 is refused too: libyaml would reject it.
bool light_characters_ok(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            if ((c < 0x20 && c != '\n') || c == 0x7F) return false;
            ++p;
            continue;
        }
        std::uint32_t cp = 0;
        std::size_t n = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            cp = c & 0x1Fu;
            n = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            cp = c & 0x0Fu;
            n = 2;
        } else if (c >= 0xF0 && c <= 0xF4) {
            cp = c & 0x07u;
            n = 3;
        } else
            return false;
        if (static_cast<std::size_t>(end - p) <= n) return false;
        for (std::size_t i = 1; i <= n; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3Fu);
        }
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
        if (cp < 0xA0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0x2028 || cp == 0x2029 ||
            cp == 0xFEFF || cp == 0xFFFE || cp == 0xFFFF)
            return false;
        p += n + 1;
    }
    return true;
}

bool is_word_start(char c) { return ovra_base::is_ascii_alnum(c) || c == '_'; }
bool is_word_char(char c) { return is_word_start(c) || c == '.' || c == '-' || c == '+'; }

class LightReader {
public:
    explicit LightReader(std::vector<LightEvent>& out) : out_(out) {}

    bool run(std::string_view text) {
        if (!light_characters_ok(text)) return false;
        out_.emplace_back(YAML_STREAM_START_EVENT);
        out_.emplace_back(YAML_DOCUMENT_START_EVENT);
        bool started = false;
        std::size_t pos = 0;
        while (pos < text.size()) {
            const std::size_t lf = text.find('\n', pos);
            const std::size_t line_end = lf == std::string_view::npos ? text.size() : lf;
            const std::string_view line = text.substr(pos, line_end - pos);
            pos = line_end + 1;
            std::size_t indent = 0;
            while (indent < line.size() && line[indent] == ' ') ++indent;
            const std::string_view rest = line.substr(indent);
            if (rest.empty() || rest[0] == '#') continue;
            const bool item = rest[0] == '-' && (rest.size() == 1 || rest[1] == ' ');
            if (pending_) {
                pending_ = false;
                if (indent > open_.back().indent) {
                    if (!open_node(item, indent)) return false;
                    if (!entry(rest, indent, item)) return false;
                    continue;
                }
                if (item) return false;  // a sequence under a key at the key's own indent
                scalar(YAML_PLAIN_SCALAR_STYLE, "");
            }
            if (open_.empty()) {
                if (started || indent != 0) return false;
                started = true;
                if (!open_node(item, indent)) return false;
            }
            while (open_.back().indent > indent) close_node();
            if (open_.back().indent != indent || open_.back().mapping == item) return false;
            if (!entry(rest, indent, item)) return false;
        }
        if (!started) return false;
        if (pending_) scalar(YAML_PLAIN_SCALAR_STYLE, "");
        while (!open_.empty()) close_node();
        out_.emplace_back(YAML_DOCUMENT_END_EVENT);
        out_.emplace_back(YAML_STREAM_END_EVENT);
        return true;
    }

private:
    struct Open {
        bool mapping;
        std::size_t indent;
    };

    bool open_node(bool sequence, std::size_t indent) {
        if (open_.size() >= 64) return false;
        out_.emplace_back(sequence ? YAML_SEQUENCE_START_EVENT : YAML_MAPPING_START_EVENT);
        open_.push_back({!sequence, indent});
        return true;
    }

    void close_node() {
        out_.emplace_back(open_.back().mapping ? YAML_MAPPING_END_EVENT : YAML_SEQUENCE_END_EVENT);
        open_.pop_back();
    }

    void scalar(yaml_scalar_style_t style, std::string_view text) {
        out_.emplace_back(YAML_SCALAR_EVENT, style, text);
    }

    // One "- ..." or "key: ..." line; `rest` starts at `column`.
    bool entry(std::string_view rest, std::size_t column, bool item) {
        if (!item) return key_entry(rest);
        std::size_t skip = 1;
        while (skip < rest.size() && rest[skip] == ' ') ++skip;
        const std::string_view after = rest.substr(skip);
        if (after.empty() || after[0] == '#' || after[0] == '-') return false;
        if (is_word_start(after[0])) {
            std::size_t k = 1;
            while (k < after.size() && is_word_char(after[k])) ++k;
            if (k < after.size() && after[k] == ':') {
                // "- key: value" opens a mapping whose keys line up with this one.
                if (!open_node(false, column + skip)) return false;
                return key_entry(after);
            }
        }
        return value(after);
    }

    bool key_entry(std::string_view rest) {
        if (rest.empty() || !is_word_start(rest[0])) return false;
        std::size_t k = 1;
        while (k < rest.size() && is_word_char(rest[k])) ++k;
        if (k > 1000 || k >= rest.size() || rest[k] != ':') return false;
        if (k + 1 < rest.size() && rest[k + 1] != ' ') return false;
        scalar(YAML_PLAIN_SCALAR_STYLE, rest.substr(0, k));
        std::size_t v = k + 1;
        while (v < rest.size() && rest[v] == ' ') ++v;
        if (v == rest.size() || rest[v] == '#') {
            pending_ = true;  // the value is on the lines below, or empty
            return true;
        }
        return value(rest.substr(v));
    }

    // Whatever follows a value on its line: spaces, then the end or a comment.
    static bool only_comment(std::string_view tail) {
        std::size_t i = 0;
        while (i < tail.size() && tail[i] == ' ') ++i;
        return i == tail.size() || (i > 0 && tail[i] == '#');
    }

    bool value(std::string_view s) {
        const char first = s[0];
        if (first == '"' || first == '\'') {
            const std::size_t close = s.find(first, 1);
            if (close == std::string_view::npos) return false;
            const std::string_view body = s.substr(1, close - 1);
            if (first == '"' && body.find('\\') != std::string_view::npos) return false;
            if (!only_comment(s.substr(close + 1))) return false;
            scalar(first == '"' ? YAML_DOUBLE_QUOTED_SCALAR_STYLE : YAML_SINGLE_QUOTED_SCALAR_STYLE,
                   body);
            return true;
        }
        if (first == '[') return flow_sequence(s);
        const bool starts_ok =
            ovra_base::is_ascii_alnum(first) || first == '_' || first == '.' || first == '~' ||
            first == '/' || first == '(' || first == '+' || first == '$' ||
            (first == '-' && s.size() > 1 && (ovra_base::is_ascii_digit(s[1]) || s[1] == '.'));
        if (!starts_ok) return false;
        std::size_t end = s.size();
        const std::size_t comment = s.find(" #");
        if (comment != std::string_view::npos) end = comment;
        while (end > 0 && s[end - 1] == ' ') --end;
        const std::string_view text = s.substr(0, end);
        if (text.back() == ':' || text.find(": ") != std::string_view::npos) return false;
        scalar(YAML_PLAIN_SCALAR_STYLE, text);
        return true;
    }

    // "[a, b c, d]" on one line, of plain words only.
    bool flow_sequence(std::string_view s) {
        out_.emplace_back(YAML_SEQUENCE_START_EVENT);
        std::size_t i = 1;
        auto skip_spaces = [&] {
            while (i < s.size() && s[i] == ' ') ++i;
        };
        skip_spaces();
        if (i < s.size() && s[i] == ']') {
            ++i;
        } else {
            for (;;) {
                if (i >= s.size() || !is_word_start(s[i])) return false;
                const std::size_t start = i;
                std::size_t last = i;
                for (;;) {
                    while (i < s.size() && is_word_char(s[i])) ++i;
                    last = i;
                    skip_spaces();
                    if (i < s.size() && is_word_start(s[i])) continue;
                    break;
                }
                scalar(YAML_PLAIN_SCALAR_STYLE, s.substr(start, last - start));
                if (i >= s.size()) return false;
                if (s[i] == ']') {
                    ++i;
                    break;
                }
                if (s[i] != ',') return false;
                ++i;
                skip_spaces();
            }
        }
        out_.emplace_back(YAML_SEQUENCE_END_EVENT);
        return only_comment(s.substr(i));
    }

    std::vector<LightEvent>& out_;
    std::vector<Open> open_;
    bool pending_ = false;  // a "key:" whose value has not been seen yet
};

// ---------------------------------------------------------------------------------------------
// Pass 1: events

enum class Kind : std::uint8_t {
    Scalar,
    SequenceStart,
    SequenceEnd,
    MappingStart,
    MappingEnd,
    Alias
};

struct Event {
    Kind kind;
    bool typed = false;       // a plain scalar without a string tag: its type comes from its text
    std::uint32_t first = 0;  // alias: the events of the anchored node, [first, last]
    std::uint32_t last = 0;
    std::uint64_t text_offset = 0;  // scalar: its text in the arena
    std::uint64_t text_length = 0;
};

// What one node costs once every alias inside it is expanded.
struct Cost {
    std::uint64_t events = 0;
    std::uint64_t scalar_bytes = 0;
    std::uint64_t alias_depth = 0;  // how deeply replays nest inside it
    std::uint64_t depth = 0;        // collection nesting of its value (0 for a scalar)
};

struct Anchor {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    Cost cost;
    bool complete = false;  // false while the anchored node is still open
};

struct OpenNode {
    std::uint32_t first;
    bool mapping;
    bool expect_key;
    std::string anchor;
    Cost cost;  // events and bytes so far; `depth` is the deepest child so far
};

class EventReader {
public:
    const char* error = nullptr;
    std::vector<Event> events;
    std::string arena;

    bool run(std::string_view text);
    bool replay(const std::vector<LightEvent>& light, std::size_t text_bytes);

private:
    bool fail(const char* message) {
        error = message;
        return false;
    }
    bool on_event(const yaml_event_t& e);
    bool begin_node(const yaml_char_t* anchor);
    bool open_collection(bool mapping, const yaml_char_t* anchor);
    bool close_collection();
    bool finish_node(const Cost& cost, bool is_plain_merge_key);
    bool define_anchor(std::string name, std::uint32_t first, std::uint32_t last, const Cost& cost);

    std::vector<OpenNode> open_;
    std::unordered_map<std::string, Anchor> anchors_;
    std::uint64_t event_count_ = 0;
    std::uint64_t documents_ = 0;
    std::uint64_t nodes_ = 0;
    std::uint64_t anchor_count_ = 0;
    std::uint64_t alias_count_ = 0;
    std::uint64_t merge_keys_ = 0;
    std::uint64_t scalar_bytes_ = 0;  // as read plus as replayed by aliases
    std::uint64_t replayed_events_ = 0;
};

// RAII for libyaml's C objects, so nothing leaks if an allocation of ours throws midway.
struct ParserGuard {
    yaml_parser_t parser;
    bool ready;
    ParserGuard() { ready = yaml_parser_initialize(&parser) != 0; }
    ~ParserGuard() {
        if (ready) yaml_parser_delete(&parser);
    }
    ParserGuard(const ParserGuard&) = delete;
    ParserGuard& operator=(const ParserGuard&) = delete;
};

struct EventGuard {
    yaml_event_t event;
    bool live = false;
    ~EventGuard() {
        if (live) yaml_event_delete(&event);
    }
};

bool EventReader::run(std::string_view text) {
    ParserGuard guard;
    // A parser that libyaml cannot set up, or a parse that it stops for want of memory, ends the
    // call as any failed allocation does: a frontmatter dropped for want of memory would pass for
    // an unreadable one.
    if (!guard.ready) throw std::bad_alloc();
    yaml_parser_set_input_string(&guard.parser, reinterpret_cast<const unsigned char*>(text.data()),
                                 text.size());
    yaml_parser_set_encoding(&guard.parser, YAML_UTF8_ENCODING);
    for (;;) {
        EventGuard e;
        if (yaml_parser_parse(&guard.parser, &e.event) == 0) {
            if (guard.parser.error == YAML_MEMORY_ERROR) throw std::bad_alloc();
            return fail(guard.parser.problem != nullptr ? guard.parser.problem : "invalid YAML");
        }
        e.live = true;
        if (!on_event(e.event)) return false;
        if (e.event.type == YAML_STREAM_END_EVENT) return true;
    }
}

bool EventReader::replay(const std::vector<LightEvent>& light, std::size_t text_bytes) {
    // The scalars are pieces of the text, so neither list ever grows past these.
    events.reserve(light.size());
    arena.reserve(text_bytes);
    for (const LightEvent& l : light) {
        yaml_event_t e;
        std::memset(&e, 0, sizeof e);
        e.type = l.type;
        if (l.type == YAML_SCALAR_EVENT) {
            e.data.scalar.value = reinterpret_cast<yaml_char_t*>(const_cast<char*>(l.text.data()));
            e.data.scalar.length = l.text.size();
            e.data.scalar.style = l.style;
            e.data.scalar.plain_implicit = l.style == YAML_PLAIN_SCALAR_STYLE;
            e.data.scalar.quoted_implicit = l.style != YAML_PLAIN_SCALAR_STYLE;
        }
        if (!on_event(e)) return false;
    }
    return true;
}

bool EventReader::on_event(const yaml_event_t& e) {
    if (++event_count_ > kMaxYamlEvents) return fail("too many YAML events");
    switch (e.type) {
        case YAML_DOCUMENT_START_EVENT:
            if (++documents_ > 1) return fail("more than one YAML document");
            return true;
        case YAML_SCALAR_EVENT: {
            if (!begin_node(e.data.scalar.anchor)) return false;
            const std::uint64_t length = e.data.scalar.length;
            scalar_bytes_ += length;
            if (scalar_bytes_ > kMaxYamlScalarBytes) return fail("too much scalar text");
            const char* tag = reinterpret_cast<const char*>(e.data.scalar.tag);
            const bool string_tag =
                tag != nullptr &&
                (std::strcmp(tag, "!") == 0 || std::strcmp(tag, "tag:yaml.org,2002:str") == 0);
            Event ev{Kind::Scalar};
            ev.typed = e.data.scalar.style == YAML_PLAIN_SCALAR_STYLE && !string_tag;
            ev.text_offset = arena.size();
            ev.text_length = length;
            arena.append(reinterpret_cast<const char*>(e.data.scalar.value), length);
            const auto index = static_cast<std::uint32_t>(events.size());
            events.push_back(ev);
            const Cost cost{1, length, 0, 0};
            if (e.data.scalar.anchor != nullptr &&
                !define_anchor(reinterpret_cast<const char*>(e.data.scalar.anchor), index, index,
                               cost))
                return false;
            const bool merge_key =
                ev.typed && length == 2 && std::memcmp(e.data.scalar.value, "<<", 2) == 0;
            return finish_node(cost, merge_key);
        }
        case YAML_SEQUENCE_START_EVENT: return open_collection(false, e.data.sequence_start.anchor);
        case YAML_MAPPING_START_EVENT: return open_collection(true, e.data.mapping_start.anchor);
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT: return close_collection();
        case YAML_ALIAS_EVENT: {
            if (++alias_count_ > kMaxYamlAliases) return fail("too many YAML aliases");
            if (++nodes_ > kMaxYamlNodes) return fail("too many YAML nodes");
            auto it = anchors_.find(reinterpret_cast<const char*>(e.data.alias.anchor));
            if (it == anchors_.end()) return fail("alias to an unknown anchor");
            const Anchor& target = it->second;
            if (!target.complete) return fail("alias to an enclosing node");
            // Price the expansion before anything is copied.
            if (target.cost.alias_depth + 1 > kMaxYamlReplayDepth)
                return fail("aliases nest too deeply");
            replayed_events_ += target.cost.events;
            if (replayed_events_ > kMaxYamlReplayEvents) return fail("aliases expand too far");
            scalar_bytes_ += target.cost.scalar_bytes;
            if (scalar_bytes_ > kMaxYamlScalarBytes) return fail("too much scalar text");
            if (open_.size() + target.cost.depth > kMaxYamlDepth)
                return fail("YAML nesting too deep");
            Event ev{Kind::Alias};
            ev.first = target.first;
            ev.last = target.last;
            Cost cost = target.cost;
            cost.alias_depth += 1;
            events.push_back(ev);
            return finish_node(cost, false);
        }
        default: return true;  // stream and document boundaries, no data
    }
}

bool EventReader::begin_node(const yaml_char_t* anchor) {
    if (++nodes_ > kMaxYamlNodes) return fail("too many YAML nodes");
    if (anchor != nullptr && ++anchor_count_ > kMaxYamlAnchors)
        return fail("too many YAML anchors");
    if (events.size() >= std::numeric_limits<std::uint32_t>::max())
        return fail("too many YAML events");
    return true;
}

bool EventReader::open_collection(bool mapping, const yaml_char_t* anchor) {
    if (!begin_node(anchor)) return false;
    if (open_.size() + 1 > kMaxYamlDepth) return fail("YAML nesting too deep");
    OpenNode node{static_cast<std::uint32_t>(events.size()), mapping, true, {}, Cost{1, 0, 0, 0}};
    if (anchor != nullptr) {
        node.anchor = reinterpret_cast<const char*>(anchor);
        // Until the node closes, an alias to this name would be an alias to its own ancestor.
        anchors_[node.anchor].complete = false;
    }
    events.push_back(Event{mapping ? Kind::MappingStart : Kind::SequenceStart});
    open_.push_back(std::move(node));
    return true;
}

bool EventReader::close_collection() {
    if (open_.empty()) return fail("unbalanced YAML events");
    OpenNode node = std::move(open_.back());
    open_.pop_back();
    const auto index = static_cast<std::uint32_t>(events.size());
    events.push_back(Event{node.mapping ? Kind::MappingEnd : Kind::SequenceEnd});
    Cost cost = node.cost;
    cost.events += 1;
    cost.depth += 1;
    if (!node.anchor.empty() && !define_anchor(std::move(node.anchor), node.first, index, cost))
        return false;
    return finish_node(cost, false);
}

bool EventReader::define_anchor(std::string name, std::uint32_t first, std::uint32_t last,
                                const Cost& cost) {
    Anchor& anchor = anchors_[std::move(name)];
    anchor.first = first;
    anchor.last = last;
    anchor.cost = cost;
    anchor.complete = true;
    return true;
}

// Adds a finished node to its parent's running cost, and counts merge keys.
bool EventReader::finish_node(const Cost& cost, bool is_plain_merge_key) {
    if (open_.empty()) return true;
    OpenNode& parent = open_.back();
    if (parent.mapping) {
        if (parent.expect_key && is_plain_merge_key && ++merge_keys_ > kMaxYamlMergeKeys)
            return fail("too many YAML merge keys");
        parent.expect_key = !parent.expect_key;
    }
    parent.cost.events += cost.events;
    parent.cost.scalar_bytes += cost.scalar_bytes;
    parent.cost.alias_depth = std::max(parent.cost.alias_depth, cost.alias_depth);
    parent.cost.depth = std::max(parent.cost.depth, cost.depth);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Pass 2: building the value

// The values under construction are owners that take them apart without allocating: a reader that
// stops at a fault, or unwinds from a failed allocation, drops what it has built.
struct Frame {
    ovra_ast::OwnedJson value;
    bool mapping = false;
    bool has_key = false;
    bool merge_next = false;  // the pending key is "<<"
    std::string key;
    ovra_ast::OwnedJson merged;  // entries brought in by merge keys; explicit keys win over them
};

class Builder {
public:
    Builder(const std::vector<Event>& events, const std::string& arena)
        : events_(events), arena_(arena) {}

    const char* error = nullptr;

    ovra_ast::OptionalJson run() {
        struct Range {
            std::uint32_t next;
            std::uint32_t end;
        };
        std::vector<Range> replay;
        if (!events_.empty()) replay.push_back({0, static_cast<std::uint32_t>(events_.size())});
        while (!replay.empty() && error == nullptr) {
            Range& range = replay.back();
            if (range.next == range.end) {
                replay.pop_back();
                continue;
            }
            const Event& ev = events_[range.next++];
            switch (ev.kind) {
                case Kind::Alias: replay.push_back({ev.first, ev.last + 1}); break;
                case Kind::Scalar: on_scalar(ev); break;
                case Kind::SequenceStart:
                case Kind::MappingStart: open(ev.kind == Kind::MappingStart); break;
                case Kind::SequenceEnd:
                case Kind::MappingEnd: close(); break;
            }
        }
        if (error != nullptr) return std::nullopt;
        return root_.take();
    }

private:
    std::string_view text(const Event& ev) const {
        return std::string_view(arena_).substr(ev.text_offset, ev.text_length);
    }

    void fail(const char* message) {
        if (error == nullptr) error = message;
    }

    bool at_key() const {
        return !stack_.empty() && stack_.back().mapping && !stack_.back().has_key;
    }

    void on_scalar(const Event& ev) {
        const std::string_view s = text(ev);
        if (at_key()) {
            Frame& f = stack_.back();
            f.has_key = true;
            f.merge_next = ev.typed && s == "<<";
            if (!f.merge_next) f.key.assign(s);
            return;
        }
        attach(ev.typed ? type_plain_scalar(s) : Json(std::string(s)));
    }

    void open(bool mapping) {
        if (at_key()) return fail("YAML mapping key is not a scalar");
        Frame f;
        f.mapping = mapping;
        f.value = mapping ? Json::object() : Json::array();
        stack_.push_back(std::move(f));
    }

    void close() {
        Frame f = std::move(stack_.back());
        stack_.pop_back();
        if (f.mapping && f.merged->is_object()) {
            auto& into = f.value->get_ref<Json::object_t&>();
            // try_emplace leaves a value whose key is taken where it is, with its owner.
            for (auto& [k, v] : f.merged->get_ref<Json::object_t&>())
                into.try_emplace(k, std::move(v));
        }
        attach(f.value.take());
    }

    void merge_from(Frame& f, Json& source) {
        if (!f.merged->is_object()) f.merged = Json::object();
        auto& into = f.merged->get_ref<Json::object_t&>();
        // The first entry stays: earlier merged mappings win over later ones.
        for (auto& [k, v] : source.get_ref<Json::object_t&>()) into.try_emplace(k, std::move(v));
    }

    void attach(Json&& made) {
        ovra_ast::OwnedJson value(std::move(made));
        if (stack_.empty()) {
            root_ = value.take();
            return;
        }
        Frame& f = stack_.back();
        if (!f.mapping) {
            // Moved from its owner only once it has a place: a failed push leaves it there.
            f.value->get_ref<Json::array_t&>().push_back(std::move(*value));
            return;
        }
        f.has_key = false;
        if (f.merge_next) {
            f.merge_next = false;
            if (value->is_object()) return merge_from(f, *value);
            if (!value->is_array()) return fail("YAML merge value is not a mapping");
            for (Json& item : value->get_ref<Json::array_t&>())
                if (!item.is_object()) return fail("YAML merge value is not a mapping");
            for (Json& item : value->get_ref<Json::array_t&>()) merge_from(f, item);
            return;
        }
        auto& object = f.value->get_ref<Json::object_t&>();
        if (!object.try_emplace(std::move(f.key), std::move(*value)).second)
            fail("duplicate YAML mapping key");
        f.key.clear();
    }

    const std::vector<Event>& events_;
    const std::string& arena_;
    std::vector<Frame> stack_;
    ovra_ast::OwnedJson root_;
};

}  // namespace

YamlRead read_yaml(std::string_view text) {
    YamlRead result;
    try {
        EventReader reader;
        std::vector<LightEvent> light;
        // A line gives a few events at most, unless it holds a flow list.
        light.reserve(std::min<std::size_t>(text.size() / 4 + 16, 4096));
        const bool ok =
            LightReader(light).run(text) ? reader.replay(light, text.size()) : reader.run(text);
        if (!ok) {
            result.error = reader.error;
            return result;
        }
        Builder builder(reader.events, reader.arena);
        auto value = builder.run();
        if (!value) {
            result.error = builder.error;
            return result;
        }
        result.value = std::move(value);
    } catch (const std::bad_alloc&) {
        // The caller reports it: a frontmatter dropped for want of memory would pass for an
        // unreadable one.
        throw;
    } catch (...) {
        // Only allocation can throw here: a size past what a container can hold, which is memory
        // that cannot be had all the same.
        throw std::bad_alloc();
    }
    return result;
}

}  // namespace ovra_parser::frontmatter
