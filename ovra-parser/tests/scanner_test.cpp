// Block scanner: segments of small bodies, described as short strings, and growth on hostile ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanner.hpp"

#include "timing.hpp"

using ovra_parser::SourceMap;
using ovra_parser::scanner::Segment;

namespace {

// One line per segment: "md:<text>", "comp:<Name>|<body>|<start>-<end>", "self:<Name>|<start>-<end>",
// "math:<label or ->|<content>|<start>-<end>", "err:<message>|<raw>|<start>-<end>".
std::vector<std::string> describe(std::string_view doc, const std::vector<Segment>& segs) {
    // One description line is built per segment, in the order scan_segments returned them, so
    // every expected vector below is compared in order as well as in content.
    std::vector<std::string> out;
    // Offsets are taken as positions in doc itself; substr(a, b - a) needs a <= b and a within
    // doc, so doc must be the very text the offsets point into, which is why OffsetsAreAbsolute
    // hands describe the whole document rather than the body.
    auto slice = [&](std::uint64_t a, std::uint64_t b) {
        return std::string(doc.substr(a, b - a));
    };
    // Two numbers joined by a dash. In "para\n<Note>\n</Note>\n" the tag starts at 5 and the
    // closing tag's '>' ends at 19, one before its line feed, so the component reads 5-19.
    auto span = [](std::uint64_t a, std::uint64_t b) {
        return std::to_string(a) + "-" + std::to_string(b);
    };
    // Each variant alternative is tried in turn with get_if, which yields null when the segment
    // holds another alternative.
    for (const Segment& s : segs) {
        // A markdown run is shown as its own text sliced from doc, so blank lines and line feeds
        // stay visible in the expected strings.
        if (auto* m = std::get_if<Segment::Markdown>(&s.data)) {
            out.push_back("md:" + slice(m->start, m->end));
        } else if (auto* c = std::get_if<Segment::Component>(&s.data)) {
            out.push_back("comp:" + c->tag.name + "|" + slice(c->body_start, c->body_end) + "|" +
                          span(c->tag.start, c->end));
        } else if (auto* sc = std::get_if<Segment::SelfClosing>(&s.data)) {
            out.push_back("self:" + sc->tag.name + "|" + span(sc->tag.start, sc->tag.end));
        } else if (auto* ma = std::get_if<Segment::Math>(&s.data)) {
            out.push_back("math:" + ma->label.value_or("-") + "|" +
                          slice(ma->content_start, ma->content_end) + "|" +
                          span(ma->start, ma->end));
        } else {
            // Every alternative not matched above falls here; std::get throws
            // std::bad_variant_access if the segment holds anything other than an Error.
            auto& e = std::get<Segment::Error>(s.data);
            // The raw text is printed as the segment stores it rather than sliced from doc, so a
            // test sees exactly what the scanner kept, which may be cut shorter than the span's
            // source text.
            out.push_back("err:" + e.message + "|" + e.raw + "|" + span(e.start, e.end));
        }
    }
    return out;
}

// The body is scanned as a whole document at base offset 0, so every printed offset is a position
// in body.
std::vector<std::string> scan(std::string_view body) {
    // The source map is built over the same text that is scanned.
    SourceMap sm(body);
    return describe(body, ovra_parser::scanner::scan_segments(body, 0, sm));
}

using V = std::vector<std::string>;

// One table row: a name used only in the failure message, the body to scan, and the expected
// description lines.
struct Case {
    const char* name;
    std::string body;
    V expected;
};

// Table-driven checks of how single blocks, tags and formulas are split into segments.
TEST(Scanner, Segments) {
    // For example, "unclosed on the last line" gives "a\n" as markdown and an error for "<Note>"
    // spanning 2-8, the whole rest of the body.
    const std::vector<Case> cases = {
        {"empty body", "", {}},
        {"blank lines are one run", "\n  \n\n", {"md:\n  \n\n"}},
        {"component with empty body", "para\n<Note>\n</Note>\n", {"md:para\n", "comp:Note||5-19"}},
        {"component body then markdown",
         "<Note>\ntext\n</Note>\nmore",
         {"comp:Note|text\n|0-19", "md:more"}},
        {"same-name nesting is bracket matched",
         "<Box>\n<Box>\n</Box>\n</Box>\n",
         {"comp:Box|<Box>\n</Box>\n|0-25"}},
        {"closing search ignores fences",
         "<Box>\n```\n</Box>\n```\n</Box>\n",
         {"comp:Box|```\n|0-16", "md:```\n</Box>\n"}},
        {"one-line component", "<Badge>new</Badge>\n", {"comp:Badge|new|0-18"}},
        {"one-line component with blanks after",
         "<Badge k='v'>new</Badge> \t\r\n",
         {"comp:Badge|new|0-24"}},
        {"text after one-line component",
         "<Badge>new</Badge> today\n",
         {"md:<Badge>new</Badge> today\n"}},
        {"text after self-closing", "<Badge/> today\n", {"md:<Badge/> today\n"}},
        {"self-closing alone", "  <Badge a='1' />  \nx\n", {"self:Badge|2-17", "md:x\n"}},
        {"self-closing over two lines", "<Img\n  src='a' />\nx", {"self:Img|0-17", "md:x"}},
        {"unclosed on the last line",
         "a\n<Note>",
         {"md:a\n", "err:Unclosed tag <Note>|<Note>|2-8"}},
        {"unclosed stops scanning",
         "<Note>\n<X/>\n$$\nx\n$$\n",
         {"err:Unclosed tag <Note>|<Note>\n<X/>\n$$\nx\n$$\n|0-20"}},
        {"stray closing tag",
         "</Note>\nx\n",
         {"err:Unexpected closing tag </Note>|</Note>|0-7", "md:x\n"}},
        {"stray closing tag over two lines",
         "</Note\n>\nx\n",
         {"err:Unexpected closing tag </Note>|</Note\n>|0-8", "md:x\n"}},
        {"closing tag after text", "text </Note>\n", {"md:text </Note>\n"}},
        {"tag error, next line scanned",
         "<Card a=1>\n<X/>\n",
         {"err:Invalid attribute value after '=' for 'a'|a=1>\n<X/>\n|6-16", "self:X|11-15"}},
        {"display math", "$$\nx^2\n$$", {"math:-|x^2\n|0-9"}},
        {"display math with label",
         "  $$ {#eq:1}\nx\n  $$  \nafter",
         {"math:eq:1|x\n|2-19", "md:after"}},
        {"empty display math", "$$\n$$\n", {"math:-||0-5"}},
        {"malformed labels", "$$ {#1}\nx\n$$\n", {"md:$$ {#1}\nx\n$$\n"}},
        {"text after $$", "$$ x\ny\n$$\n", {"md:$$ x\ny\n$$\n"}},
        {"label without brace",
         "$$ {#a\nx\n$$ {#b}\ny\n$$\n",
         {"md:$$ {#a\nx\n", "math:b|y\n|9-21"}},
        {"opening line must end with a line feed", "$$", {"md:$$"}},
        {"unclosed math is markdown", "$$\nx\n<X/>\n", {"md:$$\nx\n", "self:X|5-9"}},
        {"closing $$ ignores fences", "$$\n```\n$$\n```\n", {"math:-|```\n|0-9", "md:```\n"}},
        {"tilde fences",
         "~~~~\n<X/>\n~~~\n<X/>\n````\n<X/>\n~~~~ x\n<X/>\n~~~~~\n<X/>\n",
         {"md:~~~~\n<X/>\n~~~\n<X/>\n````\n<X/>\n~~~~ x\n<X/>\n~~~~~\n", "self:X|47-51"}},
        {"fence opened with info string",
         "```js title='<X/>'\n<X/>\n```\n<X/>",
         {"md:```js title='<X/>'\n<X/>\n```\n", "self:X|28-32"}},
        {"CRLF lines",
         "<Note>\r\nx\r\n</Note>\r\n$$\r\ny\r\n$$\r\n",
         {"comp:Note|x\r\n|0-18", "math:-|y\r\n|20-29"}},
        {"indented tags with tabs", "\t<Note>\n  x\n \t</Note>\n", {"comp:Note|  x\n|1-21"}},
        {"attributes over two lines",
         "<Note\n  a='1'>\nbody\n</Note>\n",
         {"comp:Note|body\n|0-27"}},
        {"closing line with text after it",
         "<Note>\n</Note> x\n</Note>\n",
         {"comp:Note|</Note> x\n|0-24"}},
        {"closing tag with blanks inside",
         "<Note>\nx\n</Note \n>\ny\n",
         {"comp:Note|x\n|0-18", "md:y\n"}},
        {"nested different names",
         "<Tabs>\n<Tab>\na\n</Tab>\n</Tabs>\n",
         {"comp:Tabs|<Tab>\na\n</Tab>\n|0-29"}},
        {"self-closing same name does not nest",
         "<A>\n<A/>\n</A>\n</A>\n",
         {"comp:A|<A/>\n|0-13", "err:Unexpected closing tag </A>|</A>|14-18"}},
        {"same name with text after does not nest",
         "<A>\n<A> x\n</A>\n</A>\n",
         {"comp:A|<A> x\n|0-14", "err:Unexpected closing tag </A>|</A>|15-19"}},
        {"longer name is another name", "<A>\n<AB>\n</A>\n", {"comp:A|<AB>\n|0-13"}},
        {"closing line inside a multi-line opening tag is not counted",
         "<A\nk='\n</A>\n'>\nx\n</A>\n",
         {"comp:A|x\n|0-21"}},
        {"lowercase and non-tags are markdown", "<div>\n< A>\n<_X>\n", {"md:<div>\n< A>\n<_X>\n"}},
        {"one-line form only on the line where the tag ends",
         "<B\nk='v'>x</B>\n",
         {"comp:B|x|0-14"}},
        {"one-line closing text must be exact", "<B>x</B >\n", {"md:<B>x</B >\n"}},
    };
    // EXPECT rather than ASSERT, so every case runs and each failure is tagged with its case name.
    for (const Case& c : cases) EXPECT_EQ(scan(c.body), c.expected) << c.name;
}

// Fences inside list items, definitions and footnote definitions, and fence lines that the
// CommonMark parser does not take for fences: no tag inside a code block may be read as one, and
// the fence state must not be left upside down for the rest of the body.
TEST(Scanner, FencesInsideContainers) {
    // Each case puts a tag after or inside a fenced block within a container; a self-closing
    // segment after the markdown run shows exactly where the scanner thinks the code block ended.
    const std::vector<Case> cases = {
        {"fence on a bullet's line",
         "- ```\n  <Card/>\n  ```\n\n<Note>\nhello\n</Note>\n",
         {"md:- ```\n  <Card/>\n  ```\n\n", "comp:Note|hello\n|23-43"}},
        {"fence on an ordinal's line",
         "1. ```sh\n   <X/>\n   ```\n<X/>\n",
         {"md:1. ```sh\n   <X/>\n   ```\n", "self:X|24-28"}},
        {"nested markers",
         "- 1. ```\n     <X/>\n     ```\n<X/>\n",
         {"md:- 1. ```\n     <X/>\n     ```\n", "self:X|28-32"}},
        {"unclosed fence ends with its item",
         "* ```\n  <X/>\n<X/>\n",
         {"md:* ```\n  <X/>\n", "self:X|13-17"}},
        {"blank lines stay in the item",
         "1) ~~~\n   <X/>\n\n   <X/>\n   ~~~\n<X/>",
         {"md:1) ~~~\n   <X/>\n\n   <X/>\n   ~~~\n", "self:X|31-35"}},
        {"the line that ends the item opens a fence of its own",
         "- ```\n  a\n```\n<X/>\n```\n<X/>\n",
         {"md:- ```\n  a\n```\n<X/>\n```\n", "self:X|23-27"}},
        {"closing line four columns past the content is code",
         "- ```\n      ```\n  <X/>\n  ```\n<X/>\n",
         {"md:- ```\n      ```\n  <X/>\n  ```\n", "self:X|29-33"}},
        {"fence opened on a later line of an item ends with it",
         "- a\n\n  ```\n  <X/>\n- b\n<X/>\n",
         {"md:- a\n\n  ```\n  <X/>\n- b\n", "self:X|22-26"}},
        {"fence in a definition",
         "Term\n: ```\n  <X/>\n  ```\n<X/>\n",
         {"md:Term\n: ```\n  <X/>\n  ```\n", "self:X|24-28"}},
        {"fence right after a definition's colon",
         "Term\n:```\n <X/>\n<X/>\n",
         {"md:Term\n:```\n <X/>\n", "self:X|16-20"}},
        {"fence in a footnote definition",
         "[^1]: ```\n    <X/>\n    ```\n<X/>\n",
         {"md:[^1]: ```\n    <X/>\n    ```\n", "self:X|27-31"}},
        {"CRLF lines",
         "- ```\r\n  <X/>\r\n  ```\r\n<X/>\r\n",
         {"md:- ```\r\n  <X/>\r\n  ```\r\n", "self:X|22-26"}},
        {"fence in an item that begins with an empty line",
         "-\n    ```\n    <X/>\n    ```\n<X/>\n",
         {"md:-\n    ```\n    <X/>\n    ```\n", "self:X|27-31"}},
        {"five blanks after a marker make indented code",
         "-      ```\n<X/>\n",
         {"md:-      ```\n", "self:X|11-15"}},
        {"a marker needs a blank after it", "-```\n<X/>\n", {"md:-```\n", "self:X|5-9"}},
        {"fence line indented four columns is code",
         "    ```\n<X/>\n",
         {"md:    ```\n", "self:X|8-12"}},
        {"backtick in a backtick fence's info string",
         "``` a`b\n<X/>\n",
         {"md:``` a`b\n", "self:X|8-12"}},
        {"tab after a closing fence keeps it open",
         "~~~\n~~~\t\n<X/>\n~~~\n<X/>\n",
         {"md:~~~\n~~~\t\n<X/>\n~~~\n", "self:X|18-22"}},
        {"fence lines inside a fence are not markers",
         "```\n- ```\n<X/>\n```\n<X/>\n",
         {"md:```\n- ```\n<X/>\n```\n", "self:X|19-23"}},
    };
    // Same comparison as in Segments, one failure message per failing case.
    for (const Case& c : cases) EXPECT_EQ(scan(c.body), c.expected) << c.name;
}

// Where a fence opens and ends is CommonMark's to say, through every kind of container: task
// markers, lazy lines, thematic breaks of marker characters, HTML blocks, definitions with and
// without a term, footnote definitions, setext underlines and block quotes.
TEST(Scanner, FencesFollowCommonMarkContainers) {
    // Each expected run ends where CommonMark would close the fence or the container. In "HTML
    // block swallows the fence line", the line "```" belongs to the HTML block, so the "<X/>"
    // after it is read as a tag.
    const std::vector<Case> cases = {
        {"fence after a task marker",
         "- [ ] ```html\n  <Widget/>\n  ```\n",
         {"md:- [ ] ```html\n  <Widget/>\n  ```\n"}},
        {"fence after a lazy paragraph line in an item",
         "- a\nb\n  ```\nplain\n  ```\n<Y/>\n",
         {"md:- a\nb\n  ```\nplain\n  ```\n<Y/>\n"}},
        {"thematic break of list-marker characters",
         "* * *\n  ```\n<X/>\n  ```\n",
         {"md:* * *\n  ```\n<X/>\n  ```\n"}},
        {"fence ends with its item at an unindented line",
         "- a\n\n- b\nlazy\n  ```python\n  x = 1\n$$\nz\n$$\n",
         {"md:- a\n\n- b\nlazy\n  ```python\n  x = 1\n", "math:-|z\n|34-41"}},
        {"checked task markers, tabs and ordinals",
         "1. [x] ~~~\n   <X/>\n   ~~~\n+ [X]\t```\n  $$\n  x\n  $$\n  ```\n",
         {"md:1. [x] ~~~\n   <X/>\n   ~~~\n+ [X]\t```\n  $$\n  x\n  $$\n  ```\n"}},
        {"thematic break without blanks",
         "* **\n  ~~~\n<X/>\n  ~~~\n",
         {"md:* **\n  ~~~\n<X/>\n  ~~~\n"}},
        {"HTML block swallows the fence line",
         "<div>\n```\n<X/>\n```\n",
         {"md:<div>\n```\n", "self:X|10-14", "md:```\n"}},
        {"HTML block inside an item",
         "2) <div>\n   ~~~\n\t<X/>\n",
         {"md:2) <div>\n   ~~~\n", "self:X|17-21"}},
        {"colon with no term before it is text", ":```\n <X/>\n", {"md::```\n", "self:X|6-10"}},
        {"empty definition with no term", ":\n  ```\n<X/>\n", {"md::\n  ```\n<X/>\n"}},
        {"definition after a term",
         "Term\n:```\n <X/>\n :```\n",
         {"md:Term\n:```\n <X/>\n :```\n"}},
        {"footnote definition indented by a tab",
         "\t[^n]:```\n\t<X/>\n",
         {"md:\t[^n]:```\n", "self:X|11-15"}},
        {"footnote definition indented four columns is code",
         "    [^1]:```\n    <X/>\n",
         {"md:    [^1]:```\n", "self:X|17-21"}},
        {"lazy line after an item's open bracket",
         "- [\nm\n    ```\n\t<X/>\n",
         {"md:- [\nm\n    ```\n\t<X/>\n"}},
        {"a cut tag line leaves its item open: the fence after it ends with the item",
         "*\n  </N>\n  ```\n<X/>\n",
         {"md:*\n", "err:Unexpected closing tag </N>|</N>|4-8", "md:  ```\n", "self:X|15-19"}},
        {"fence in an item after a cut tag line",
         "1.  a\n    <X/>\n    ```\n    <Y/>\n    ```\n",
         {"md:1.  a\n", "self:X|10-14", "md:    ```\n    <Y/>\n    ```\n"}},
        {"fence in an item after a cut math block",
         "1.  a\n    $$\n    x\n    $$\n    ```\n    <Y/>\n    ```\n",
         {"md:1.  a\n", "math:-|    x\n|10-25", "md:    ```\n    <Y/>\n    ```\n"}},
        {"fence ends with its item after a cut tag line",
         "- a\n  <X/>\n  ```\n<Y/>\n",
         {"md:- a\n", "self:X|6-10", "md:  ```\n", "self:Y|17-21"}},
        {"a tag not whole on its line begins a paragraph that takes a lazy line",
         "- a\n\n  <Y\n  k='v'/>\nlazy\n  ```\n<X/>\n",
         {"md:- a\n\n", "self:Y|7-19", "md:lazy\n  ```\n", "self:X|31-35"}},
        {"a display formula after a blank line begins a paragraph that takes a lazy line",
         "- a\n\n  $$\n  x\n  $$\nlazy\n  ```\n<X/>\n",
         {"md:- a\n\n", "math:-|  x\n|7-18", "md:lazy\n  ```\n", "self:X|30-34"}},
        {"a comment open over a blank line takes the cut line and the fence line after it",
         "<!--\n\n<X/>\n```\n<Y/>\n-->\n",
         {"md:<!--\n\n", "self:X|6-10", "md:```\n", "self:Y|15-19", "md:-->\n"}},
        {"fence ends with its item after a cut math block",
         "- a\n  $$\n  x\n  $$\n  ```\n<Y/>\n",
         {"md:- a\n", "math:-|  x\n|6-17", "md:  ```\n", "self:Y|24-28"}},
        {"setext underline inside an item",
         "- a\n  ---\n  ```\n  <X/>\n  ```\n<X/>\n",
         {"md:- a\n  ---\n  ```\n  <X/>\n  ```\n", "self:X|29-33"}},
        {"block quote fence ends at a line without marker",
         "> ```\n<X/>\n> <X/>\n",
         {"md:> ```\n", "self:X|6-10", "md:> <X/>\n"}},
        {"fence in a quote in an item", "- > ```\n  <X/>\n", {"md:- > ```\n", "self:X|10-14"}},
    };
    // Same comparison loop as the tests above.
    for (const Case& c : cases) EXPECT_EQ(scan(c.body), c.expected) << c.name;
}

// The body starts ten characters into the document, and every offset must come back as a document
// position.
TEST(Scanner, OffsetsAreAbsolute) {
    const std::string doc = "0123456789<Note>\nx\n</Note>\n$$ {#e}\ny\n$$\n";
    // The source map covers the whole document, not just the body.
    SourceMap sm(doc);
    // Drops "0123456789", so the body begins at "<Note>".
    const std::string_view body = std::string_view(doc).substr(10);
    // The base offset 10 tells the scanner where the body sits in the document.
    const auto segs = ovra_parser::scanner::scan_segments(body, 10, sm);
    // Traced: "<Note>\n" (7) plus "x\n" (2) puts "</Note>" at 19, and its '>' ends at 26; "$$
    // {#e}\n" starts at 27, "y\n" follows at 35, and the closing $$ ends at 39.
    EXPECT_EQ(describe(doc, segs), (V{"comp:Note|x\n|10-26", "math:e|y\n|27-39"}));
}

// An error span must stop at the end of the body handed to the scanner, even when the document
// goes on.
TEST(Scanner, TagErrorSpansEndAtBodyEnd) {
    // The body of an enclosing component ends before the document does.
    const std::string doc = "<Card t='x\nmore\n";
    // The map covers all 16 characters, while only the first 11 are scanned.
    SourceMap sm(doc);
    // The first 11 characters are "<Card t='x\n", so the body ends just after the first line feed.
    const auto segs =
        ovra_parser::scanner::scan_segments(std::string_view(doc).substr(0, 11), 0, sm);
    // The unclosed string starts at 't' (6) and its span stops at the body's end (11), not at 16
    // where the document ends.
    EXPECT_EQ(describe(doc, segs), (V{"err:Unclosed string attribute|t='x\n|6-11"}));
}

// Past the error budget faulty tags are read over as few lines as their outcome needs; the
// segments must be those of a full reading, with error raw texts cut at their line end.
TEST(Scanner, ExhaustedBudgetReadsTagsAlike) {
    // Offsets: the Img tag covers 0-19, "<A" starts at 20, "<B" at 27, "<P" at 34, "<Q" at 52,
    // "<R" at 72, and the body is 80 characters long.
    const std::string body =
        "<Img\n  src='a\nb'\n/>\n"  // a tag over three lines
        "<A a='\n<B b='\n"          // each error is decided on a later line
        "<P p={\n1}>\nx\n</P>\n"    // a value over two lines, then a block
        "<Q q={{\"k\":\n[1]}}/>\n"  // JSON over two lines
        "<R r='x\n";                // runs out at the end of the text
    // One map serves both scans, so the two results differ only through the budget.
    SourceMap sm(body);
    // A budget far larger than anything this body's errors can use, so this scan gives the full
    // reading.
    auto roomy = ovra_parser::ErrorBudget::with_limit(1'000'000);
    const V full = describe(body, ovra_parser::scanner::scan_segments(body, 0, sm, roomy));
    // A budget of 1000 that the next line uses up before the scan starts.
    auto tight = ovra_parser::ErrorBudget::with_limit(1000);
    // The assertion expects admit to count all 1001 characters, one more than the limit; after
    // this, lines_only must be true.
    ASSERT_EQ(tight.admit(std::string(1001, 'x')),
              1001u);  // from now on raw texts end at their line end
    ASSERT_TRUE(tight.lines_only());
    // The same body and map, scanned with the exhausted budget.
    const V cut = describe(body, ovra_parser::scanner::scan_segments(body, 0, sm, tight));
    // Everything from "<A" to the end of the body, the raw text of the first error in the full
    // reading.
    const std::string rest_a = body.substr(20);
    // Everything from "<B" to the end of the body.
    const std::string rest_b = body.substr(27);
    // In the full reading, the errors for A and B are decided on later lines, so their raw texts
    // and spans run to the body's end at 80, while the tags between them are still read as
    // segments of their own.
    EXPECT_EQ(full,
              (V{"self:Img|0-19", "err:Invalid attribute name character '<'|" + rest_a + "|20-80",
                 "err:Unexpected end of input in tag|" + rest_b + "|27-80", "comp:P|x\n|34-51",
                 "self:Q|52-71", "err:Unclosed string attribute|r='x\n|75-80"}));
    // In the cut reading, every non-error segment matches the full one, and each error keeps its
    // message but ends at its line end: "<A a='" spans 20-26, and the last error drops its line
    // feed, 75-79 instead of 75-80.
    EXPECT_EQ(cut, (V{"self:Img|0-19", "err:Invalid attribute name character '<'|<A a='|20-26",
                      "err:Unexpected end of input in tag|<B b='|27-33", "comp:P|x\n|34-51",
                      "self:Q|52-71", "err:Unclosed string attribute|r='x|75-79"}));
}

// Time of one scan of `body`, in seconds.
double time_scan(const std::string& body) {
    // The map is built before the timed region, so only the scan itself is measured.
    SourceMap sm(body);
    // Declared outside the timed lambda, so the segments are freed after timing ends, not inside
    // the measurement.
    std::vector<Segment> segs;
    // The time reported by timing::seconds for running the lambda once.
    const double took =
        timing::seconds([&] { segs = ovra_parser::scanner::scan_segments(body, 0, sm); });
    // Every hostile body below yields at least one segment; an empty result would mean the scan
    // did not read the body.
    EXPECT_FALSE(segs.empty());
    // The time in seconds, as reported by timing::seconds.
    return took;
}

// Returns n copies of unit, or an empty string when n is 0.
std::string repeat(std::string_view unit, std::size_t n) {
    std::string s;
    // Reserving the final size up front keeps building large inputs linear, although building
    // happens outside the timed scan.
    s.reserve(unit.size() * n);
    // Appends unit once per count, so the result has unit.size() * n characters.
    for (std::size_t i = 0; i < n; ++i) s.append(unit);
    return s;
}

// Lines that each start a search to the end of the body must not make the scan quadratic.
TEST(ScannerTiming, HostileBodiesScanInLinearTime) {
    // An input family: a label for the failure message and a generator whose body grows in
    // proportion to n.
    struct Growth {
        const char* name;
        std::string (*make)(std::size_t n);
    };
    // Each generator repeats a pattern that could make a search run to the end of the body once
    // per line if the scanner did not carry its state forward.
    const std::vector<Growth> inputs = {
        {"unclosed math openings", [](std::size_t n) { return repeat("$$ {#a}\nx\n", n); }},
        {"math openings only", [](std::size_t n) { return repeat("$$ {#a}\n", n); }},
        {"opening tags, none closed but the last",
         [](std::size_t n) { return "<B>\n" + repeat("<A>\n</C>\n", n) + "</B>\n"; }},
        {"many names, each closed",
         [](std::size_t n) {
             // Distinct names N0, N1, ... mean no closing search can reuse a match found for an
             // earlier name.
             std::string s;
             for (std::size_t i = 0; i < n; ++i)
                 s += "<N" + std::to_string(i) + ">\nx\n</N" + std::to_string(i) + ">\n";
             // n components, each three lines long.
             return s;
         }},
        {"same name nested then closed",
         [](std::size_t n) {
             // n openings of the same name followed by n closings, so bracket matching must track
             // depth n before the outer W closes.
             return "<W>\n" + repeat("<A>\n", n) + repeat("</A>\n", n) + "</W>\n";
         }},
        {"fences on item lines, each ended by the next item",
         [](std::size_t n) { return repeat("- ```\n  <X/>\n", n); }},
        {"unclosed fences in nested items",
         [](std::size_t n) { return repeat("1. - ```sh\n     $$\n", n); }},
        {"footnote and definition fences",
         [](std::size_t n) { return repeat("[^a]: [^b]: ```\n    x\nTerm\n: ~~~\n", n); }},
        {"items nested deeper line by line, then all ended",
         [](std::size_t n) {
             // Item indents that climb and then fall back.
             std::string s;
             for (std::size_t i = 0; i < n; ++i)
                 s += std::string(2 * (i % 200), ' ') + "- ~~~\n<X/>\n";
             // n lines, each an item with an unclosed tilde fence followed by an unindented tag
             // line.
             return s;
         }},
        {"many markers on each line",
         [](std::size_t n) { return repeat("- - - - - - - - * + ```\nx\n", n); }},
        // Lines that would open something after a fence run: each asks the CommonMark block pass
        // about the run before it.
        {"tag lines held in one long fence",
         [](std::size_t n) { return "```\n" + repeat("<X/>\n$$\nx\n$$\n", n); }},
        {"a closed fence before every tag line",
         [](std::size_t n) { return repeat("```\n```\n<X/>\n", n); }},
        {"fences after task markers, lazy lines held in the item",
         [](std::size_t n) { return repeat("- [ ] ```\n  <X/>\nlazy\n", n); }},
        {"thematic breaks of marker characters before fences",
         [](std::size_t n) { return repeat("* * *\n  ```\n<X/>\n  ```\n", n); }},
        {"HTML blocks that swallow fence lines",
         [](std::size_t n) { return repeat("<div>\n```\n<X/>\n", n); }},
        {"items ended by display math",
         [](std::size_t n) { return repeat("- b\nlazy\n  ~~~\n$$\nz\n$$\n", n); }},
        {"definitions and footnotes before held lines",
         [](std::size_t n) { return repeat("Term\n: ```\n  <X/>\n[^1]: ~~~\n    $$\n", n); }},
        {"inline code runs before every tag line",
         [](std::size_t n) { return repeat("`a` ``b`` ```c```\n<X/>\n", n); }},
        // Cuts inside one long item: every question is read with the item around it, and one
        // reading holds for every cut that it reaches.
        {"cut tag lines in one item, each before a held line",
         [](std::size_t n) { return "- a\n" + repeat("  <X/>\n  ```\n  <Y/>\n  ```\n", n); }},
        {"cut tag lines in one item, each after a closed fence",
         [](std::size_t n) { return "- a\n" + repeat("  ```\n  ```\n  <X/>\n", n); }},
        {"display math cut in one item before fences",
         [](std::size_t n) {
             // One item that opens at "1.  a" and holds every repeated block, indented four
             // columns to match its content.
             return "1.  a\n" + repeat("    $$\n    x\n    $$\n    ```\n    <Y/>\n    ```\n", n);
         }},
        {"component bodies with fence lines passed over in one item",
         [](std::size_t n) {
             // Inside a single item, each component body contains a fence line that the closing
             // search has to step over.
             return "- a\n" + repeat("  <B>\n  ```\n  </B>\n  ```\n  <X/>\n  ```\n", n);
         }},
        {"a comment never closed, with cuts after blank lines and fences",
         [](std::size_t n) { return "<!--\n" + repeat("\n<X/>\n```\n<Y/>\n", n); }},
        {"held tag lines that would each swallow the rest",
         [](std::size_t n) { return repeat("```\n<A>\n```\n", n) + "</A>\n<X/>\n"; }},
    };
    // Every family must pass; a failure is labelled with the family's name.
    for (const Growth& g : inputs) {
        // The starting size handed to scales_linearly is 10,000. The body is built as the argument
        // to time_scan, so building it happens before time_scan starts its clock.
        EXPECT_TRUE(timing::scales_linearly(std::size_t{10'000}, [&](std::size_t n) {
            // Only the scan of the freshly built body is timed.
            return time_scan(g.make(n));
        })) << g.name;
    }
}

}  // namespace
