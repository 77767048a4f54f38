// Parses files with the C++ parser alone and prints the time per pass: a quick way to profile the
// parser (perf, callgrind) without Python in the picture.
//   ovra_parse_file [--commonmark] [--repeat N] FILE...
// Besides the mean wall time it prints the best thread CPU time of the N passes: on a loaded
// machine that is the steadiest of the figures.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "ovra_commonmark/parser.hpp"
#include "ovra_parser/parser.hpp"

namespace {

double thread_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

int usage(const char* self) {
    std::fprintf(stderr, "usage: %s [--commonmark] [--repeat N] FILE...\n", self);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool commonmark = false;
    long repeat = 1;
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return usage(argv[0]);
        if (std::strcmp(argv[i], "--commonmark") == 0) {
            commonmark = true;
            continue;
        }
        if (std::strcmp(argv[i], "--repeat") == 0) {
            if (i + 1 >= argc) return usage(argv[0]);
            repeat = std::max(1L, std::atol(argv[++i]));
            continue;
        }
        if (argv[i][0] == '-') return usage(argv[0]);  // an option we do not know, not a file
        ++files;
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string text = ss.str();
        std::size_t sink = 0;
        double best_cpu = std::numeric_limits<double>::infinity();
        auto t0 = std::chrono::steady_clock::now();
        for (long r = 0; r < repeat; ++r) {
            const double c0 = thread_cpu_seconds();
            if (commonmark)
                sink += ovra_commonmark::parse(text).size();
            else
                sink += ovra_parser::parse(text).children.size();
            best_cpu = std::min(best_cpu, thread_cpu_seconds() - c0);
        }
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                   double(repeat);
        std::printf(
            "%s: %zu bytes, %.3f ms per pass, %.1f MB/s; best CPU %.3f ms, %.1f MB/s (%zu)\n",
            argv[i], text.size(), s * 1e3, double(text.size()) / s / 1e6, best_cpu * 1e3,
            double(text.size()) / best_cpu / 1e6, sink);
    }
    return files == 0 ? usage(argv[0]) : 0;
}
