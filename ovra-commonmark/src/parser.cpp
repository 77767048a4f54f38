#include "ovra_commonmark/parser.hpp"

#include "arena.hpp"

namespace ovra_commonmark {

Events::Events() : storage(std::make_unique<Storage>()) {}
Events::~Events() = default;
Events::Events(Events&&) noexcept = default;
Events& Events::operator=(Events&&) noexcept = default;

Events parse(std::string_view) {
    return Events{};
}

}  // namespace ovra_commonmark
