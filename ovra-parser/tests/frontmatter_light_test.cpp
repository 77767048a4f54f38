// Ordinary block YAML is read without libyaml; whatever path a text takes, its value must be the one
// libyaml's events give. A tab in a comment line is something only libyaml reads, so appending such a
// line (which changes no value) gives the reference for every text below.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frontmatter.hpp"

using ovra_parser::frontmatter::read_yaml;

namespace {

std::string outcome(std::string_view text) {
    const auto read = read_yaml(text);
    // Only that it fails: the reference text, one line longer, may fail at another place.
    if (!read.value) return "error";
    // The dump tells 1 from 1.0 and from "1"; the signedness of integers is checked apart.
    std::string out = read.value->dump();
    if (read.value->is_object())
        for (const auto& [k, v] : read.value->items())
            if (v.is_number_integer()) out += v.is_number_unsigned() ? " u" : " s";
    return out;
}

std::string through_libyaml(const std::string& text) {
    return outcome(text + (text.empty() || text.back() == '\n' ? "" : "\n") + "#\t\n");
}

void expect_same(const std::string& text) {
    ASSERT_EQ(outcome(text), through_libyaml(text)) << "YAML text:\n" << text;
}

}  // namespace

TEST(ReadYamlLight, HandPickedTextsMatchLibyaml) {
    const std::vector<std::string> texts = {
        // The usual frontmatter shape.
        "title: \"Model buffer merges café\"\n"
        "description: tensor follower record eager leaf\n"
        "authors:\n  - name: Milner\n    affiliation: Shard Lab\n  - name: Hopper\n"
        "date: 2024-03-12\nversion: 1.1.6\ndraft: false\ntags: [crate, encoder, file, callback]\n"
        "sidebar:\n  position: 16\n  label: Span\nbibliography: refs.bib\n",
        // Typing of plain values, which stays with the shared typing rules.
        "a: ~\nb: null\nc: Yes\nd: off\ne: -12\nf: 0x1F\ng: 1e3\nh: -.inf\ni: .NaN\nj: "
        "18446744073709551616\n",
        "a: 'yes'\nb: \"12\"\nc: ''\nd: \"\"\ne: 'say \"hi\"'\nf: \"it's\"\n",
        // Empty values, at the end, before a sibling and before a shallower line.
        "a:\n",
        "a:\nb: 1\n",
        "a:\n  b:\nc:\n",
        "- a:\n  b: 1\n",
        "a:   # nothing\nb: 2\n",
        // Comments, trailing spaces, blank lines between entries, no final line feed.
        "# head\na: 1 # one\n\n  # indented comment\nb: x#y   \n",
        "a: 1",
        "a: b c  d\n",
        // Nesting through sequences and mappings.
        "a:\n  - 1\n  - [x, y z]\n  - k: v\n    l:\n      - m\nb: []\n",
        "- a\n- b: 1\n  c: 2\n-   d: 3\n    e: 4\n",
        "a:\n    b:\n        c: 1\n    d: 2\ne: 3\n",
        // Texts that libyaml must read: each leaves the light shape somewhere.
        "a:\n- 1\n- 2\n",
        "a: b\n  c\n",
        "a: x\n\n  y\n",
        "a: |\n  text\n",
        "a: >\n  x\n  y\n",
        "a: &x 1\nb: *x\n",
        "<<: {a: 1}\nb: 2\n",
        "a: !!str 1\n",
        "a: {b: 1}\n",
        "a: \"x\\ty\"\n",
        "a: 'it''s'\n",
        "a: \"multi\n  line\"\n",
        "a: [x,\n  y]\n",
        "? a\n: b\n",
        "a: - b\n",
        "- - a\n",
        "a: b: c\n",
        "a: b:\n",
        "a:b\n",
        "a : b\n",
        "\"a\": 1\n",
        "a: 1\n---\nb: 2\n",
        "a: 1\n...\n",
        "%YAML 1.1\n---\na: 1\n",
        "  a: 1\n  b: 2\n",
        "a: 1\n b: 2\n",
        "a:\n  b: 1\n c: 2\n",
        "a: [x, ]\n",
        "a: [x]y\n",
        "a: \"x\" y\n",
        "a: 'x'#c\n",
        "a: 1\na: 2\n",
        "a: @x\n",
        "a: `x`\n",
        "a: x\rb: y\n",
        "a: x\xC2\x85y\n",
        "a: \xEF\xBB\xBFx\n",
        "a: \xC3\n",
        "a: \x01\n",
        "a: http://x.y/z\n",
        "a:\n  - b\n  c: 1\n",
        "- a\nb: 1\n",
        "a: 1\n- b\n",
        "-\n  a: 1\n",
        "a: -\n",
        "a: -x\n",
        "a: - \n",
        "a: ,x\n",
        "a: %x\n",
        "a: ?x\n",
        "a: :x\n",
        "a: #x\n",
        "a: 'x\n",
        "a: [\n",
        "a: ]\n",
    };
    for (const auto& text : texts) expect_same(text);
}

TEST(ReadYamlLight, GeneratedTextsMatchLibyaml) {
    // Lines near the light shape, in every arrangement a small random walk finds; most documents
    // are valid YAML, many are not, and both must come out as libyaml has them.
    const std::vector<std::string> keys = {"a",    "b", "key", "k-1",   "_x", "v1.2",
                                           "true", "1", "<<",  "\"q\"", "a b"};
    const std::vector<std::string> values = {
        "",         "x",        "x y",     "a: b",   "a:",        "a #c",     "a#b",
        "\"q\"",    "\"q\\n\"", "'it''s'", "'x'",    "[a, b]",    "[a b, c]", "[]",
        "[a,]",     "[a",       "~",       "null",   "-5",        "-.inf",    ".nan",
        "0x1F",     "1e3",      "yes",     "café",   "\"café\"",  "|",        ">",
        "&a x",     "*a",       "!!str 1", "{a: 1}", "- x",       "-x",       "?",
        "http://x", "a ,b",     "\"a\" b", "'a'#c",  "\"a\" #c",  "10:30",    "x  ",
        "[x] # c",  "(1)",      "$v",      "+1",     "/p",        "_u",       ".5",
        "1_000",    "0o17",     "-0",      "1.",     "2024-01-02"};
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&](std::uint64_t n) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::size_t>(state % n);
    };
    int valid = 0;
    for (int doc = 0; doc < 20000; ++doc) {
        std::string text;
        const std::size_t lines = 1 + next(8);
        for (std::size_t l = 0; l < lines; ++l) {
            text.append(next(4) == 0 ? 0 : 2 * next(3) + next(5) / 4, ' ');
            const std::string& key = keys[next(keys.size())];
            const std::string& value = values[next(values.size())];
            switch (next(7)) {
                case 0: text += key + ":"; break;
                case 1: text += "- " + value; break;
                case 2: text += "- " + key + ": " + value; break;
                case 3: text += next(2) ? "# note" : ""; break;
                default: text += key + ": " + value; break;
            }
            text += '\n';
        }
        expect_same(text);
        if (read_yaml(text).value) ++valid;
    }
    EXPECT_GT(valid, 2000);
}
