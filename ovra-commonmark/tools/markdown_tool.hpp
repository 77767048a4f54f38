// The command line that the Markdown inspection tools share: one document from a file or stdin,
// or a stream of {"id","markdown",...} lines, each answered by one JSON line as soon as it is read,
// so that a differential tester can drive a tool as a long-lived child process.
#pragma once

#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

namespace ovra_tools {

// Files on disk need not be UTF-8; invalid bytes in texts become U+FFFD instead of aborting.
inline std::string dump(const nlohmann::json& j) {
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// `result_of(markdown)` is the tool's JSON for one document. With no argument or "-" the document
// is stdin and its result one line; with --jsonl every input line gets {"id", key: result}, or
// {"id", "error"} when the line is no such object.
template <class ResultOf>
int run_markdown_tool(int argc, char** argv, const char* name, const char* key,
                      ResultOf&& result_of) {
    std::ios::sync_with_stdio(false);
    const std::string arg = argc > 1 ? argv[1] : "";
    if (arg == "--jsonl" && argc == 2) {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line.empty()) continue;
            nlohmann::json out = nlohmann::json::object();
            try {
                const nlohmann::json in = nlohmann::json::parse(line);
                out["id"] = in.at("id");
                out[key] = result_of(in.at("markdown").get_ref<const std::string&>());
            } catch (const std::exception& e) {
                out["error"] = e.what();
            }
            std::cout << dump(out) << '\n' << std::flush;
        }
        return 0;
    }
    if (arg == "-h" || arg == "--help" || argc > 2) {
        std::fprintf(stderr, "usage: %s [FILE | --jsonl]\n", name);
        return argc > 2 ? 2 : 0;
    }
    std::string text;
    if (arg.empty() || arg == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), {});
    } else {
        std::ifstream f(arg, std::ios::binary);
        if (!f) {
            std::fprintf(stderr, "%s: cannot read %s\n", name, arg.c_str());
            return 1;
        }
        text.assign(std::istreambuf_iterator<char>(f), {});
    }
    std::cout << dump(result_of(text)) << '\n';
    return 0;
}

}  // namespace ovra_tools
