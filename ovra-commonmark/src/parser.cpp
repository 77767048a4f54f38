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
    // Node storage is kept per thread between calls (up to a bound), which spares a parse of
    // a large document most of the page faults of a fresh tree.
    thread_local std::vector<detail::Node> spare_nodes;
    doc.tree.reset(std::move(spare_nodes));
    // about one tree node per 12 bytes of typical prose; reserving avoids copying the tree
    doc.tree.nodes.reserve(text.size() / 12 + 64);
    detail::run_block_pass(doc);
    detail::emit_events(doc, result.events);
    constexpr std::size_t kKeepBytes = std::size_t{16} << 20;
    if (doc.tree.nodes.capacity() * sizeof(detail::Node) <= kKeepBytes) {
        doc.tree.nodes.clear();
        spare_nodes = std::move(doc.tree.nodes);
    }
    return result;
}

}  // namespace ovra_commonmark
