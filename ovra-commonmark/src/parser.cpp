// The public entry point: runs the passes and keeps spare node and event storage per thread.
#include "ovra_commonmark/parser.hpp"

#include <utility>

#include "internal.hpp"

namespace ovra_commonmark {

namespace {

// Storage kept per thread between calls, up to a bound: a parse of a large document then
// writes into memory that is already mapped instead of faulting in fresh pages. The event
// vector comes back when an Events object dies.
constexpr std::size_t kKeepBytes = std::size_t{16} << 20;

struct SparePool {
    detail::PodVector<detail::Node> nodes;
    detail::PodVector<Event> events;
    ~SparePool();
};
// Trivially destructible, so it can still be read while the thread's objects are destroyed.
thread_local bool spare_pool_gone = false;
thread_local SparePool spare_pool;
SparePool::~SparePool() { spare_pool_gone = true; }

// The line start of the last top-level block, or of the last item of a top-level list that ends
// the text: every block before it had ended there, and what began there read the same when
// nothing came before.
std::size_t fresh_line(const detail::Document& doc) {
    const detail::Tree& tree = doc.tree;
    std::int32_t last = -1;
    for (std::int32_t k = tree[0].child; k >= 0; k = tree[k].next) last = k;
    if (last < 0) return 0;
    if (tree[last].item.kind == detail::NodeKind::List)
        for (std::int32_t k = tree[last].child; k >= 0; k = tree[k].next) last = k;
    std::size_t at = tree[last].item.start;
    while (at > 0 && (doc.text[at - 1] == ' ' || doc.text[at - 1] == '\t')) --at;
    // A block that does not begin its line (after a footnote label, say) gives no fresh start.
    if (at > 0 && doc.text[at - 1] != '\n') return 0;
    return at;
}

}  // namespace

Events::Events() : storage_(std::make_unique<Storage>()) {}
Events::~Events() {
    if (!storage_) return;  // moved from
    detail::PodVector<Event>& events = storage_->events;
    if (!spare_pool_gone && events.capacity() * sizeof(Event) <= kKeepBytes &&
        events.capacity() > spare_pool.events.capacity()) {
        events.clear();
        spare_pool.events = std::move(events);
    }
}
Events::Events(Events&& other) noexcept
    : storage_(std::move(other.storage_)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}
Events& Events::operator=(Events&& other) noexcept {
    if (this != &other) {
        Events old(std::move(*this));  // gives its event vector back as it dies
        storage_ = std::move(other.storage_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

Events parse(std::string_view text) {
    Events result;
    detail::Document doc;
    doc.text = text;
    doc.bytes = detail::Bytes{reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
    doc.store = result.storage_.get();
    detail::PodVector<Event>& events = result.storage_->events;
    if (!spare_pool_gone) {
        doc.tree.reset(std::move(spare_pool.nodes));
        // the caller keeps the event vector: take the spare one only when it is not far larger
        // than this text needs
        std::size_t expected_events = text.size() / 8 + 1024;
        if (spare_pool.events.capacity() <= 4 * expected_events) {
            events = std::move(spare_pool.events);
            events.clear();
        }
    }
    // about one tree node per 12 bytes of typical prose; reserving avoids copying the tree
    doc.tree.nodes.reserve(text.size() / 12 + 64);
    detail::run_block_pass(doc);
    detail::emit_events(doc, events);
    result.data_ = events.data();
    result.size_ = events.size();
    if (!spare_pool_gone && doc.tree.nodes.capacity() * sizeof(detail::Node) <= kKeepBytes) {
        doc.tree.nodes.clear();
        spare_pool.nodes = std::move(doc.tree.nodes);
    }
    return result;
}

void fenced_code_blocks(std::string_view text, std::vector<FencedBlock>& out) {
    fenced_code_blocks(text, {}, out);
}

void fenced_code_blocks(std::string_view text, std::span<const CutLine> cuts,
                        std::vector<FencedBlock>& out, std::size_t* fresh) {
    out.clear();
    // The texts that the block pass decodes (info strings, link labels) die with this call.
    Events::Storage storage;
    detail::Document doc;
    doc.text = text;
    doc.bytes = detail::Bytes{reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
    doc.store = &storage;
    doc.cuts = cuts;
    if (!spare_pool_gone) doc.tree.reset(std::move(spare_pool.nodes));
    doc.tree.nodes.reserve(text.size() / 12 + 64);
    detail::run_block_pass(doc);
    if (fresh != nullptr) *fresh = fresh_line(doc);
    for (const detail::Node& node : doc.tree.nodes)
        if (node.item.kind == detail::NodeKind::FencedCodeBlock)
            out.push_back(FencedBlock{node.item.start, node.item.end});
    if (!spare_pool_gone && doc.tree.nodes.capacity() * sizeof(detail::Node) <= kKeepBytes) {
        doc.tree.nodes.clear();
        spare_pool.nodes = std::move(doc.tree.nodes);
    }
}

}  // namespace ovra_commonmark
