// Events as the JSON lines of the shared vectors, for the vector test and the events tool.
#pragma once

#include <nlohmann/json.hpp>

#include "ovra_commonmark/parser.hpp"

namespace ovra_commonmark::vectors {

// Keys in the vectors' own order, so that the tool's lines read like the shared files.
using json = nlohmann::ordered_json;

inline const char* tag_name(Tag t) {
    switch (t) {
        case Tag::Paragraph: return "paragraph";
        case Tag::Heading: return "heading";
        case Tag::BlockQuote: return "block_quote";
        case Tag::CodeBlock: return "code_block";
        case Tag::HtmlBlock: return "html_block";
        case Tag::List: return "list";
        case Tag::Item: return "item";
        case Tag::FootnoteDefinition: return "footnote_definition";
        case Tag::DefinitionList: return "definition_list";
        case Tag::DefinitionListTitle: return "definition_list_title";
        case Tag::DefinitionListDefinition: return "definition_list_definition";
        case Tag::Table: return "table";
        case Tag::TableHead: return "table_head";
        case Tag::TableRow: return "table_row";
        case Tag::TableCell: return "table_cell";
        case Tag::Emphasis: return "emphasis";
        case Tag::Strong: return "strong";
        case Tag::Strikethrough: return "strikethrough";
        case Tag::Link: return "link";
        case Tag::Image: return "image";
    }
    return "?";
}

inline std::string str(std::string_view s) { return std::string(s); }

// The JSON shape of the shared event vectors.
inline json to_json(const Event& e) {
    json j = json::object();
    // Indexed by the integer value of each alignment, so this order must follow the enumerators'
    // values: a value of 2 prints "center".
    static const char* const aligns[] = {"none", "left", "center", "right"};
    static const char* const link_types[] = {"inline",   "reference", "collapsed",
                                             "shortcut", "autolink",  "email"};
    // Each kind writes "type" first and then only its own keys; with ordered_json that insertion
    // order is the order of the printed keys.
    switch (e.kind) {
        case EventKind::Start:
            j["type"] = "start";
            j["tag"] = tag_name(e.tag);
            switch (e.tag) {
                case Tag::Heading:
                    j["level"] = e.level;
                    // Headings always carry an "id" key, set to null, so that the line has the
                    // vectors' full shape.
                    j["id"] = nullptr;
                    break;
                // Block quotes likewise carry a null "kind", on both Start and End.
                case Tag::BlockQuote: j["kind"] = nullptr; break;
                case Tag::CodeBlock:
                    // Only fenced blocks get an "info" key; an indented block has just "kind".
                    if (e.code_block_kind == CodeBlockKind::Fenced) {
                        j["kind"] = "fenced";
                        j["info"] = str(e.info());
                    } else {
                        j["kind"] = "indented";
                    }
                    break;
                case Tag::List:
                    // Without a start number the key is still written, as null, rather than left
                    // out.
                    if (e.has_start_number)
                        j["start"] = e.start_number;
                    else
                        j["start"] = nullptr;
                    break;
                case Tag::FootnoteDefinition: j["label"] = str(e.label()); break;
                case Tag::Table: {
                    json a = json::array();
                    // One entry per element of the event's alignments, in the same order.
                    for (auto x : e.alignments) a.push_back(aligns[static_cast<int>(x)]);
                    j["alignments"] = a;
                    break;
                }
                case Tag::Link:
                case Tag::Image:
                    // Indexed like the alignments, so the array must follow the link type
                    // enumerators' order: a value of 4 prints "autolink".
                    j["link_type"] = link_types[static_cast<int>(e.link_type)];
                    j["dest_url"] = str(e.dest_url());
                    j["title"] = str(e.title);
                    j["id"] = str(e.id);
                    break;
                default: break;
            }
            break;
        // End events repeat only what the vectors expect at a close: the heading level, whether a
        // list is ordered, and a block quote's null kind.
        case EventKind::End:
            j["type"] = "end";
            j["tag"] = tag_name(e.tag);
            if (e.tag == Tag::Heading) j["level"] = e.level;
            if (e.tag == Tag::List) j["ordered"] = e.ordered;
            if (e.tag == Tag::BlockQuote) j["kind"] = nullptr;
            break;
        case EventKind::Text:
            j["type"] = "text";
            j["text"] = str(e.text);
            break;
        case EventKind::Code:
            j["type"] = "code";
            j["text"] = str(e.text);
            break;
        case EventKind::Html:
            j["type"] = "html";
            j["text"] = str(e.text);
            break;
        case EventKind::InlineHtml:
            j["type"] = "inline_html";
            j["text"] = str(e.text);
            break;
        case EventKind::FootnoteReference:
            j["type"] = "footnote_reference";
            j["label"] = str(e.label());
            break;
        case EventKind::SoftBreak: j["type"] = "soft_break"; break;
        case EventKind::HardBreak: j["type"] = "hard_break"; break;
        case EventKind::Rule: j["type"] = "rule"; break;
        case EventKind::TaskListMarker:
            j["type"] = "task_list_marker";
            j["checked"] = e.checked;
            break;
    }
    // Appended after every kind's keys, so "range" is always the last key, e.g. a heading start
    // prints type, tag, level, id, range.
    j["range"] = json::array({e.start, e.end});
    return j;
}

// One JSON object per event, kept in the order the parser emitted them.
inline json to_json(const Events& evs) {
    json a = json::array();
    for (const auto& e : evs) a.push_back(to_json(e));
    return a;
}

}  // namespace ovra_commonmark::vectors
