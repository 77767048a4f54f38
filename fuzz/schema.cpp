// Feeds arbitrary bytes through schema reading, validation and the tree transforms. The first
// line is taken as a schema in JSON (a fixed schema stands in when it is not JSON); the rest is
// the document. Beyond crashes and sanitizer reports it checks that reading yields a schema or
// an error text, that findings point into the document, that auto-slug ids have the slug form
// and are stable under a second run, and that the transforms leave a tree the writer accepts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "ovra_ast/dict.hpp"
#include "ovra_github/github.hpp"
#include "ovra_parser/parser.hpp"
#include "ovra_schema/schema.hpp"
#include "ovra_schema/validate.hpp"
#include "ovra_transform/transform.hpp"
#include "ovra_transform/transforms/slug.hpp"
#include "ovra_transform/transforms/toc.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

constexpr std::string_view kFallbackSchema = R"({
  "strict": true,
  "components": {
    "Card": {"props": {"title": {"type": "string", "required": true}, "n": {"type": "number"},
                       "kind": {"type": "enum", "values": ["a", "b"]}, "v": {"type": "variable"}},
             "allowed_children": ["Button"]},
    "Button": {"props": {"on": {"type": "boolean"}}, "self_closing": true},
    "TableOfContents": {"props": {}}
  },
  "global_props": [["id", {"type": "string"}], ["data", {"type": "object"}]]
})";

bool slug_form(const std::string& id) {
    if (id.empty() || id.front() == '-' || id.back() == '-') return false;
    char prev = 0;
    for (char c : id) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok || (c == '-' && prev == '-')) return false;
        prev = c;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t nl = input.find('\n');
    std::string_view schema_text = input.substr(0, nl);
    std::string_view doc = nl == std::string_view::npos ? std::string_view() : input.substr(nl + 1);

    ovra_ast::Json schema_json = ovra_ast::Json::parse(schema_text, nullptr, false);
    if (schema_json.is_discarded()) schema_json = ovra_ast::Json::parse(kFallbackSchema);
    auto schema = ovra_schema::read_schema(schema_json);
    if (!schema) check(!schema.error().empty());

    ovra_ast::Root root = ovra_parser::parse(doc);
    if (schema) {
        for (const auto& d : ovra_schema::validate::validate(root, *schema)) {
            check(d.line >= 1 && d.column >= 1 && !d.message.empty());
            check(d.severity == ovra_schema::Severity::Error ||
                  d.message.rfind("unknown prop `", 0) == 0);
        }
    }

    ovra_transform::AutoSlug().transform(root, doc);
    // Compared as printed text: the value's own == recurses, and parsed trees can be deep.
    const std::string once = ovra_ast::to_compact_json(ovra_ast::write_root(root));
    ovra_transform::AutoSlug().transform(root, doc);
    check(ovra_ast::to_compact_json(ovra_ast::write_root(root)) == once);
    ovra_transform::walk(root.children, [](const ovra_ast::Node& n) {
        if (n.kind != ovra_ast::NodeKind::Heading) return;
        const auto& id = n.as<ovra_ast::StandardBlockNode>().id;
        if (id) check(slug_form(*id));
    });

    (void)ovra_transform::collect_text(root.children);
    ovra_transform::TableOfContents(true, true, 1, 6).transform(root, doc);
    ovra_github::GithubReferences("o/r").transform(root, doc);
    ovra_github::GithubReferences().transform(root, doc);
    (void)ovra_ast::write_root(root);
    return 0;
}
