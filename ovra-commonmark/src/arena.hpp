// The storage an Events object owns: its event vector and the texts and alignments its events point to.
#pragma once

#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "ovra_commonmark/parser.hpp"
#include "pod_vector.hpp"

namespace ovra_commonmark {

// The event vector, and append-only byte storage whose contents never move, so string_views
// into it stay valid when more is added and when the owning Events object is moved.
struct Events::Storage {
    detail::PodVector<Event> events;
    std::vector<std::unique_ptr<char[]>> chunks;
    char* cur = nullptr;
    std::size_t left = 0;
    std::vector<std::unique_ptr<Alignment[]>> alignment_lists;

    std::size_t next_chunk = 512;

    std::string_view save(std::string_view s) {
        if (s.empty()) return {};
        if (s.size() > left) {
            // Chunks double from small: most texts (one per Markdown region of a document) save
            // a few hundred bytes, and a large chunk would cost more to set up than the parse.
            // Fresh chunk bytes are left uninitialised; only written bytes are ever read.
            std::size_t n = next_chunk;
            if (next_chunk < 65536) next_chunk *= 2;
            if (s.size() > n) n = s.size();
            chunks.push_back(std::make_unique_for_overwrite<char[]>(n));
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
