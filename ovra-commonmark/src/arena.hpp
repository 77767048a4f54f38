#pragma once

#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "ovra_commonmark/parser.hpp"

namespace ovra_commonmark {

// Append-only byte storage whose contents never move, so string_views into it stay valid
// when more is added and when the owning Events object is moved.
struct Events::Storage {
    std::vector<std::unique_ptr<char[]>> chunks;
    char* cur = nullptr;
    std::size_t left = 0;
    std::vector<std::unique_ptr<Alignment[]>> alignment_lists;

    std::string_view save(std::string_view s) {
        if (s.empty()) return {};
        if (s.size() > left) {
            std::size_t n = s.size() > 16384 ? s.size() : 65536;
            chunks.push_back(std::make_unique<char[]>(n));
            cur = chunks.back().get();
            left = n;
        }
        char* p = cur;
        std::memcpy(p, s.data(), s.size());
        cur += s.size();
        left -= s.size();
        return {p, s.size()};
    }

    std::span<const Alignment> save(const std::vector<Alignment>& a) {
        alignment_lists.push_back(std::make_unique<Alignment[]>(a.size() ? a.size() : 1));
        Alignment* p = alignment_lists.back().get();
        for (std::size_t i = 0; i < a.size(); ++i) p[i] = a[i];
        return {p, a.size()};
    }
};

}  // namespace ovra_commonmark
