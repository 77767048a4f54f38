// The inline text scanner: one left-to-right pass, with the searches that can reach far ahead
// ("}", "]", line feed, "$", "@") answered from remembered results so that the pass stays linear.
#include "text.hpp"

#include <array>
#include <tuple>    // tie
#include <cstring>  // memchr
#include <functional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <ovra_base/ascii.hpp>
#include <ovra_math/parser.hpp>  // parse

#include "attributes.hpp"  // is_valid_variable_path
#include "text_unicode.hpp"

namespace ovra_parser::text {
namespace {

using ovra_ast::Node;
constexpr std::size_t npos = std::string_view::npos;

// Next occurrence of one byte at or after a position. The scan asks with positions that almost
// always grow, so the last answer is kept: it stays right for every later start up to it, and a
// missing byte stays missing. Without this, each unclosed "{@", "[" or "$" would search to the
// end again and the pass would be quadratic.
class NextByte {
public:
    NextByte(std::string_view text, char c) : text_(text), c_(c) {}

    std::size_t find(std::size_t from) {
        if (from >= text_.size()) return npos;
        if (known_ && from < from_) {
            // A rare step back (a failed escape re-reads the bytes after its backslash): look
            // at the few bytes before the remembered start, then reuse the remembered answer.
            for (std::size_t k = from; k < from_; ++k)
                if (text_[k] == c_) return k;
            return hit_;
        }
        if (!known_ || (hit_ != npos && hit_ < from)) {
            const void* p = std::memchr(text_.data() + from, c_, text_.size() - from);
            hit_ = p ? static_cast<std::size_t>(static_cast<const char*>(p) - text_.data()) : npos;
            known_ = true;
        }
        from_ = from;
        return hit_;
    }

private:
    std::string_view text_;
    char c_;
    bool known_ = false;
    std::size_t from_ = 0;
    std::size_t hit_ = npos;
};

constexpr std::array<bool, 256> kSpecial = [] {
    std::array<bool, 256> t{};
    t[static_cast<unsigned char>('$')] = true;
    t[static_cast<unsigned char>('[')] = true;
    t[static_cast<unsigned char>('\\')] = true;
    t[static_cast<unsigned char>('{')] = true;
    return t;
}();

// Index of the first byte at or after `from` that may open a construct, or text.size(). Plain
// bytes are nearly all of any text, so they are passed over sixteen at a time.
std::size_t find_special(std::string_view text, std::size_t from) noexcept {
    const std::size_t n = text.size();
    const char* const data = text.data();
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i dollar = _mm_set1_epi8('$'), bracket = _mm_set1_epi8('['),
                  backslash = _mm_set1_epi8('\\'), brace = _mm_set1_epi8('{');
    const auto special_mask = [&](__m128i v) {
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, dollar), _mm_cmpeq_epi8(v, bracket)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, backslash), _mm_cmpeq_epi8(v, brace)));
        return static_cast<unsigned>(_mm_movemask_epi8(hit));
    };
    // Bit k of `mask` stands for byte `at + k`.
    const auto first = [](unsigned mask, std::size_t at, std::size_t none) {
        return mask != 0 ? at + static_cast<std::size_t>(__builtin_ctz(mask)) : none;
    };
    for (; i + 16 <= n; i += 16) {
        if (const unsigned mask =
                special_mask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i))))
            return first(mask, i, n);
    }
    if (i == n) return n;
    // The rest is shorter than a block. Loads never reach outside the text: the last block is read
    // again from its end (overlapping bytes already passed are shifted out), and short texts are
    // read in halves the same way.
    if (n >= 16) {
        const std::size_t at = n - 16;
        return first(
            special_mask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at))) >> (i - at),
            i, n);
    }
    if (n - i >= 8) {
        if (const unsigned mask =
                special_mask(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(data + i))) & 0xFFu)
            return first(mask, i, n);
        i += 8;
        if (i == n) return n;
    }
    if (n >= 8) {
        const std::size_t at = n - 8;
        return first(
            (special_mask(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(data + at))) & 0xFFu) >>
                (i - at),
            i, n);
    }
#endif
    while (i < n && !kSpecial[static_cast<unsigned char>(data[i])]) ++i;
    return i;
}

using ovra_base::is_ascii_letter;

bool is_valid_crossref_target(std::string_view t) {
    if (t.empty() || !(is_ascii_letter(t[0]) || t[0] == '_')) return false;
    for (std::size_t k = 1; k < t.size(); ++k) {
        const char c = t[k];
        if (!(ovra_base::is_ascii_alnum(c) || c == '_' || c == '.' || c == ':' || c == '-'))
            return false;
    }
    return true;
}

std::optional<std::string> non_empty(std::string_view s) {
    if (s.empty()) return std::nullopt;
    return std::string(s);
}

std::vector<ovra_ast::CitationKey> citation_keys(std::string_view content, bool after_at) {
    std::vector<ovra_ast::CitationKey> keys;
    std::size_t piece_start = 0;
    for (std::size_t index = 0;; ++index) {
        std::size_t piece_end = content.find(';', piece_start);
        const bool last = piece_end == npos;
        if (last) piece_end = content.size();
        const std::string_view piece =
            text_unicode::trim(content.substr(piece_start, piece_end - piece_start));
        if (!piece.empty()) {
            ovra_ast::CitationKey key;
            bool take = false;
            if (const std::size_t at = piece.find('@'); at != npos) {
                key.prefix = non_empty(text_unicode::trim(piece.substr(0, at)));
                std::tie(key.id, key.locator) = split_id_locator(piece.substr(at + 1));
                take = true;
            } else if (index == 0 && after_at) {
                std::tie(key.id, key.locator) = split_id_locator(piece);
                take = true;
            }
            if (take && !key.id.empty()) keys.push_back(std::move(key));
        }
        if (last) break;
        piece_start = piece_end + 1;
    }
    return keys;
}

// `Probe`: the scan builds nothing and reports the range of every formula and variable reference
// (well-formed or not) to a callback instead, until the callback returns true. A parameter of the
// type, so that the scan that builds nodes carries no test for it.
template <bool Probe>
class Scanner {
public:
    // `start`: the bytes before it are known to be plain.
    Scanner(std::vector<Node>& out, std::string_view text, std::uint64_t base, const SourceMap* map,
            std::size_t start)
        : t_(text),
          base_(base),
          map_(map),
          out_(out),
          i_(start),
          next_brace_(text, '}'),
          next_bracket_(text, ']'),
          next_lf_(text, '\n'),
          next_dollar_(text, '$'),
          next_at_(text, '@') {}

    void run();

    void probe(const std::function<bool(std::uint64_t, std::uint64_t)>& found) { probe_ = &found; }
    bool stopped() const { return stop_; }

private:
    ovra_ast::Position span(std::size_t a, std::size_t b) const {
        return map_->position(base_ + a, base_ + b);
    }
    void flush(std::size_t upto) {
        if (upto > buf_start_)
            out_.emplace_back(ovra_ast::TextNode{
                std::string(t_.substr(buf_start_, upto - buf_start_)), span(buf_start_, upto)});
    }
    // Appends a construct's node over [i, end) after the pending text, and moves past it.
    void emit(Node node, std::size_t i, std::size_t end) {
        flush(i);
        out_.push_back(std::move(node));
        buf_start_ = end;
        i_ = end;
    }
    void escape(std::string_view value, std::size_t i, std::size_t end) {
        if (skipped(i, end, false)) return;
        emit(Node::text(std::string(value), span(i, end)), i, end);
    }
    // When probing: moves past the construct over [i, end), reporting it if `report`.
    bool skipped(std::size_t i, std::size_t end, bool report) {
        if constexpr (!Probe) {
            return false;
        } else {
            buf_start_ = end;
            i_ = end;
            if (report && (*probe_)(base_ + i, base_ + end)) stop_ = true;
            return true;
        }
    }

    bool try_math(std::size_t i);
    bool try_citation(std::size_t i);
    bool try_brace(std::size_t i);
    bool try_escape(std::size_t i);

    std::string_view t_;
    std::uint64_t base_;
    const SourceMap* map_;  // null only while probing
    std::vector<Node>& out_;
    std::size_t buf_start_ = 0;
    std::size_t i_;
    NextByte next_brace_, next_bracket_, next_lf_, next_dollar_, next_at_;
    const std::function<bool(std::uint64_t, std::uint64_t)>* probe_ = nullptr;
    bool stop_ = false;
};

template <bool Probe>
bool Scanner<Probe>::try_math(std::size_t i) {
    if (i > 0 && t_[i - 1] == '{') return false;
    const std::size_t close = next_dollar_.find(i + 1);
    if (close == npos) return false;
    const std::string_view content = t_.substr(i + 1, close - i - 1);
    if (content.empty() || content.front() == ' ' || content.back() == ' ') return false;
    if (skipped(i, close + 1, true)) return true;
    emit(Node(ovra_ast::MathNode{std::string(content), ovra_math::parse(content),
                                 span(i, close + 1)}),
         i, close + 1);
    return true;
}

template <bool Probe>
bool Scanner<Probe>::try_citation(std::size_t i) {
    const std::size_t bracket = next_bracket_.find(i + 1);
    if (bracket == npos) return false;
    const std::size_t lf = next_lf_.find(i + 1);
    if (lf != npos && lf < bracket) return false;
    const std::size_t at = next_at_.find(i + 1);
    if (at == npos || at > bracket) return false;
    if (bracket + 1 < t_.size() && t_[bracket + 1] == '(') return false;
    if (skipped(i, bracket + 1, false)) return true;
    const bool after_at = t_[i + 1] == '@';
    const std::size_t from = after_at ? i + 2 : i + 1;
    ovra_ast::CitationNode node;
    node.keys = citation_keys(t_.substr(from, bracket - from), after_at);
    node.position = span(i, bracket + 1);
    emit(Node(std::move(node)), i, bracket + 1);
    return true;
}

template <bool Probe>
bool Scanner<Probe>::try_brace(std::size_t i) {
    if (i + 1 >= t_.size()) return false;
    const char kind = t_[i + 1];
    if (kind != '@' && kind != '$') return false;
    const std::size_t close = next_brace_.find(i + 1);
    if (close == npos) return false;
    const std::string_view inner = t_.substr(i + 2, close - i - 2);
    const std::size_t end = close + 1;
    if (skipped(i, end, kind == '$')) return true;
    if (kind == '@') {
        if (is_valid_crossref_target(inner))
            emit(Node(ovra_ast::CrossRefNode{std::string(inner), span(i, end)}), i, end);
        else
            emit(Node(ovra_ast::ErrorNode{"Invalid cross-reference target: " + std::string(inner),
                                          std::string(t_.substr(i, end - i)), span(i, end)}),
                 i, end);
    } else {
        if (is_valid_variable_path(inner))
            emit(Node(ovra_ast::VariableNode{std::string(inner), span(i, end)}), i, end);
        else
            emit(Node(ovra_ast::ErrorNode{"Invalid variable path: " + std::string(inner),
                                          std::string(t_.substr(i, end - i)), span(i, end)}),
                 i, end);
    }
    return true;
}

template <bool Probe>
bool Scanner<Probe>::try_escape(std::size_t i) {
    const std::size_t n = t_.size();
    if (i + 1 >= n) return false;
    const char c = t_[i + 1];
    const char d = i + 2 < n ? t_[i + 2] : '\0';
    const bool has_d = i + 2 < n;
    switch (c) {
        case '$': escape("$", i, i + 2); return true;
        case '\\': escape("\\", i, i + 2); return true;
        case '[':
            if (has_d && d == '@') {
                escape("[@", i, i + 3);
                return true;
            }
            return false;
        case '{':
            if (has_d && d == '$') {
                const std::size_t close = next_brace_.find(i + 3);
                if (close == npos) return false;
                escape(t_.substr(i + 1, close - i), i, close + 1);
                return true;
            }
            if (has_d && d == '@') {
                escape("{@", i, i + 3);
                return true;
            }
            if (has_d && d == '{') {
                escape("{{", i, i + 3);
                return true;
            }
            escape("{", i, i + 2);
            return true;
        case '}':
            if (has_d && d == '}') {
                escape("}}", i, i + 3);
                return true;
            }
            return false;
        default: return false;
    }
}

template <bool Probe>
void Scanner<Probe>::run() {
    const std::size_t n = t_.size();
    const char* const data = t_.data();
    while (i_ < n && !(Probe && stop_)) {
        // Plain bytes are most of any text: step over them without touching the scanner state.
        const std::size_t i = find_special(t_, i_);
        if (i == n) break;
        i_ = i;
        const unsigned char c = static_cast<unsigned char>(data[i]);
        bool taken = false;
        switch (c) {
            case '$': taken = try_math(i); break;
            case '[': taken = try_citation(i); break;
            case '{': taken = try_brace(i); break;
            case '\\': taken = try_escape(i); break;
            default: break;
        }
        // A construct that does not hold leaves only its first byte as text; the bytes after it
        // are read again and may open constructs of their own.
        if (!taken) i_ = i + 1;
    }
    if constexpr (!Probe) flush(n);
}

}  // namespace

void append_processed_text(std::vector<Node>& out, std::string_view text, std::uint64_t base,
                           const SourceMap& source_map) {
    // Most texts hold no byte that can open a construct: they become one text node, built
    // without setting up the scanner.
    const std::size_t k = find_special(text, 0);
    if (k == text.size()) {
        if (!text.empty())
            out.emplace_back(ovra_ast::TextNode{std::string(text),
                                                source_map.position(base, base + text.size())});
        return;
    }
    Scanner<false>(out, text, base, &source_map, k).run();
}

bool find_formula_or_variable(std::string_view text, std::uint64_t base,
                              const std::function<bool(std::uint64_t, std::uint64_t)>& found) {
    const std::size_t k = find_special(text, 0);
    if (k == text.size()) return false;
    std::vector<Node> unused;
    Scanner<true> scan(unused, text, base, nullptr, k);
    scan.probe(found);
    scan.run();
    return scan.stopped();
}

bool makes_only_text(std::string_view text) {
    // Math closes with '$', citations with ']', cross-references and variables with '}'; escapes
    // are text nodes. A construct added to the scanner with another closing byte belongs here.
    return text.find_first_of("$]}") == npos;
}

std::vector<Node> process_text(std::string_view text, std::uint64_t base,
                               const SourceMap& source_map) {
    std::vector<Node> out;
    append_processed_text(out, text, base, source_map);
    return out;
}

std::pair<std::string, std::optional<std::string>> split_id_locator(std::string_view text) {
    const std::size_t comma = text.find(',');
    if (comma == npos) return {std::string(text_unicode::trim(text)), std::nullopt};
    return {std::string(text_unicode::trim(text.substr(0, comma))),
            non_empty(text_unicode::trim(text.substr(comma + 1)))};
}

}  // namespace ovra_parser::text
