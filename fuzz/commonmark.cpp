// Any byte string parses; start and end events pair up, every range lies in the input and
// text events agree with the source they cover.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "ovra_commonmark/parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    ovra_commonmark::Events evs = ovra_commonmark::parse(text);
    std::vector<ovra_commonmark::Tag> open;
    std::size_t checksum = 0;
    for (const auto& e : evs) {
        if (e.start > size || e.end > size) std::abort();
        for (std::string_view s : {e.text, e.title, e.id})
            for (char c : s) checksum += static_cast<unsigned char>(c);
        // Readers take running text again from the input by range: a text event is its
        // source slice, decodes a character reference written there, or is the backslash of a
        // line break that ended a link text (the range keeps the line ending).
        if (e.kind == ovra_commonmark::EventKind::Text && e.start < e.end && e.end <= size) {
            std::string_view slice = text.substr(e.start, e.end - e.start);
            bool backslash_break = e.text == "\\" && slice.size() > 1 && slice[0] == '\\' &&
                                   (slice[1] == '\n' || slice[1] == '\r');
            if (slice != e.text && slice.front() != '&' && !backslash_break) std::abort();
        }
        if (e.kind == ovra_commonmark::EventKind::Start) open.push_back(e.tag);
        if (e.kind == ovra_commonmark::EventKind::End) {
            if (open.empty() || open.back() != e.tag) std::abort();
            open.pop_back();
        }
    }
    if (!open.empty()) std::abort();
    return checksum == 1 ? 1 : 0;
}
