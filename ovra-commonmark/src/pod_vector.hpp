// A growable array of trivially copyable elements whose storage grows with realloc. A large block
// then moves by remapping its pages instead of being copied into fresh ones, which for inputs that
// make a node or an event per byte saves writing (and faulting in) the whole array again at every
// doubling.
#pragma once

#include <cstddef>
#include <cstdint>  // PTRDIFF_MAX
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

namespace ovra_commonmark::detail {

template <class T>
class PodVector {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    PodVector() = default;
    PodVector(const PodVector&) = delete;
    PodVector& operator=(const PodVector&) = delete;
    PodVector(PodVector&& o) noexcept
        : first_(std::exchange(o.first_, nullptr)),
          last_(std::exchange(o.last_, nullptr)),
          limit_(std::exchange(o.limit_, nullptr)) {}
    PodVector& operator=(PodVector&& o) noexcept {
        if (this != &o) {
            std::free(first_);
            first_ = std::exchange(o.first_, nullptr);
            last_ = std::exchange(o.last_, nullptr);
            limit_ = std::exchange(o.limit_, nullptr);
        }
        return *this;
    }
    ~PodVector() { std::free(first_); }

    std::size_t size() const { return static_cast<std::size_t>(last_ - first_); }
    std::size_t capacity() const { return static_cast<std::size_t>(limit_ - first_); }
    bool empty() const { return last_ == first_; }
    T* data() { return first_; }
    const T* data() const { return first_; }
    T* begin() { return first_; }
    T* end() { return last_; }
    const T* begin() const { return first_; }
    const T* end() const { return last_; }
    T& operator[](std::size_t i) { return first_[i]; }
    const T& operator[](std::size_t i) const { return first_[i]; }
    T& back() { return last_[-1]; }
    const T& back() const { return last_[-1]; }
    void clear() { last_ = first_; }

    void reserve(std::size_t n) {
        if (n > capacity()) grow_to(n);
    }
    // Pointers, not counts, are kept (as std::vector does): a count of type size_t could alias
    // the size_t fields of the element just written, and every append would reload it.
    template <class... Args>
    T& emplace_back(Args&&... args) {
        if (last_ == limit_) {
            // The arguments may refer to an element, which growing frees: build the value first.
            const T value(std::forward<Args>(args)...);
            grow_to(capacity() < 8 ? 16 : capacity() * 2);
            return *::new (static_cast<void*>(last_++)) T(value);
        }
        return *::new (static_cast<void*>(last_++)) T(std::forward<Args>(args)...);
    }
    void push_back(const T& v) { emplace_back(v); }

private:
    // Out of line: the growth path is rare, and where realloc is inlined into a caller gcc 12 under
    // the sanitizers takes a later read of the new pointer for a use of the freed one.
    [[gnu::noinline]] void grow_to(std::size_t n) {
        if (n > static_cast<std::size_t>(PTRDIFF_MAX) / sizeof(T)) throw std::bad_alloc();
        const std::size_t count = size();
        void* p = std::realloc(first_, n * sizeof(T));
        if (p == nullptr) throw std::bad_alloc();
        first_ = static_cast<T*>(p);
        last_ = first_ + count;
        limit_ = first_ + n;
    }

    T* first_ = nullptr;
    T* last_ = nullptr;
    T* limit_ = nullptr;
};

}  // namespace ovra_commonmark::detail
