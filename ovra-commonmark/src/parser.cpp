#include "ovra_commonmark/parser.hpp"

#include "internal.hpp"

namespace ovra_commonmark {

Events::Events() : storage(std::make_unique<Storage>()) {}
Events::~Events() = default;
Events::Events(Events&&) noexcept = default;
Events& Events::operator=(Events&&) noexcept = default;

Events parse(std::string_view text) {
    Events result;
    detail::Document doc;
    doc.text = text;
    doc.bytes = detail::Bytes{reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
    doc.store = result.storage.get();
    // about one tree node per 12 bytes of typical prose; reserving avoids copying the tree
    doc.tree.nodes.reserve(text.size() / 12 + 64);
    detail::run_block_pass(doc);
    detail::emit_events(doc, result.events);
    return result;
}

}  // namespace ovra_commonmark
