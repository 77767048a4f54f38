// Prints the CommonMark events of Markdown input as JSON in the shared vectors' format, for
// comparing this parser with the reference side by side.
//
//   ovra-cmark-events [FILE]   events of FILE (or stdin) as one JSON array line
//   ovra-cmark-events --jsonl  reads {"id","markdown",...} lines, prints {"id","events"} per line
#include <string>

#include "event_json.hpp"
#include "markdown_tool.hpp"

int main(int argc, char** argv) {
    return ovra_tools::run_markdown_tool(
        argc, argv, "ovra-cmark-events", "events", [](const std::string& markdown) {
            return ovra_commonmark::vectors::to_json(ovra_commonmark::parse(markdown));
        });
}
