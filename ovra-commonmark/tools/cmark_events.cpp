// Prints the CommonMark events of Markdown input as JSON in the shared vectors' format, for
// comparing this parser with the reference side by side.
//
//   ovra-cmark-events [FILE]   events of FILE (or stdin) as one JSON array line
//   ovra-cmark-events --jsonl  reads {"id","markdown",...} lines, prints {"id","events"} per line
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "event_json.hpp"

namespace {

using ovra_commonmark::vectors::json;

// Files on disk need not be UTF-8; invalid bytes in event texts become U+FFFD instead of aborting.
std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

int run_jsonl() {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty()) continue;
        json out = json::object();
        try {
            json in = json::parse(line);
            out["id"] = in.at("id");
            out["events"] = ovra_commonmark::vectors::to_json(
                ovra_commonmark::parse(in.at("markdown").get_ref<const std::string&>()));
        } catch (const std::exception& e) {
            out["error"] = e.what();
        }
        std::cout << dump(out) << '\n' << std::flush;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    std::string arg = argc > 1 ? argv[1] : "";
    if (arg == "--jsonl") return run_jsonl();
    if (arg == "-h" || arg == "--help" || argc > 2) {
        std::fprintf(stderr, "usage: ovra-cmark-events [FILE | --jsonl]\n");
        return arg.empty() || argc > 2 ? 2 : 0;
    }
    std::string text;
    if (arg.empty() || arg == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), {});
    } else {
        std::ifstream f(arg, std::ios::binary);
        if (!f) {
            std::fprintf(stderr, "ovra-cmark-events: cannot read %s\n", arg.c_str());
            return 1;
        }
        text.assign(std::istreambuf_iterator<char>(f), {});
    }
    std::cout << dump(ovra_commonmark::vectors::to_json(ovra_commonmark::parse(text))) << '\n';
    return 0;
}
