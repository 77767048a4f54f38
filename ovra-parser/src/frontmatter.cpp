// Finding the frontmatter block at the very start of the input and reading its YAML.
#include "frontmatter.hpp"

#include <cstring>
#include <string_view>

#include "ovra_base/white_space.hpp"

namespace ovra_parser::frontmatter {

namespace {

// A line (without its LF) closes the block when, after dropping trailing CRs and leading white
// space, exactly "---" is left.
bool is_closing_line(const unsigned char* begin, const unsigned char* end) {
    while (end > begin && end[-1] == '\r') --end;
    if (end - begin < 3) return false;
    const unsigned char* p = begin;
    // Only the last three bytes can be the dashes, so white space must fill everything before them.
    const unsigned char* dashes = end - 3;
    if (dashes[0] != '-' || dashes[1] != '-' || dashes[2] != '-') return false;
    while (p < dashes) {
        const std::size_t n =
            ovra_base::white_space_length(std::string_view(reinterpret_cast<const char*>(p),
                                                           static_cast<std::size_t>(dashes - p)),
                                          0);
        if (n == 0) return false;
        p += n;
    }
    return p == dashes;
}

}  // namespace

Extracted extract_frontmatter(std::string_view input) {
    Extracted result;
    std::size_t open = 0;
    if (input.size() > 4 && input.compare(0, 4, "---\n") == 0) {
        open = 4;
    } else if (input.size() > 5 && input.compare(0, 5, "---\r\n") == 0) {
        open = 5;
    } else {
        return result;  // no opening line, or nothing after it
    }

    const auto* const base = reinterpret_cast<const unsigned char*>(input.data());
    const auto* const end = base + input.size();
    const unsigned char* line = base + open;
    while (line < end) {
        const auto* lf = static_cast<const unsigned char*>(
            std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
        const unsigned char* line_end = lf != nullptr ? lf : end;
        if (is_closing_line(line, line_end)) {
            const std::string_view yaml(input.data() + open,
                                        static_cast<std::size_t>(line - (base + open)));
            result.body_start =
                lf != nullptr ? static_cast<std::uint64_t>(lf + 1 - base) : input.size();
            if (!yaml.empty()) {
                YamlRead read = read_yaml(yaml);
                if (read.value && !read.value->is_null())
                    result.frontmatter = std::move(read.value);
            }
            return result;
        }
        if (lf == nullptr) break;
        line = lf + 1;
    }
    return result;  // never closed: the opening line stays in the body
}

}  // namespace ovra_parser::frontmatter
