// Writing trees as JSON values. The walk keeps its own stack of pending nodes, each paired with
// the slot that receives its object: slots live inside std::map nodes or inside arrays sized once
// up front, so their addresses stay valid while the tree is written, at any depth.
#include <vector>

#include "ovra_ast/dict.hpp"
#include "ovra_ast/fields.hpp"

namespace ovra_ast {

namespace {

Json point_json(const Point& p) {
  Json o = Json::object();
  auto& m = o.get_ref<Json::object_t&>();
  m.emplace("column", Json(p.column));
  m.emplace("line", Json(p.line));
  m.emplace("offset", Json(p.offset));
  return o;
}

Json position_json(const Position& p) {
  Json o = Json::object();
  auto& m = o.get_ref<Json::object_t&>();
  m.emplace("end", point_json(p.end));
  m.emplace("start", point_json(p.start));
  return o;
}

struct Task {
  const Node* node;      // exactly one of node and math is set
  const MathExpr* math;
  Json* slot;
};

class Writer {
 public:
  void run(std::vector<Task>& work) {
    while (!work.empty()) {
      Task t = work.back();
      work.pop_back();
      if (t.node != nullptr) write_node(*t.node, *t.slot, work);
      else write_math(*t.math, *t.slot, work);
    }
  }

 private:
  using Obj = Json::object_t;

  static void put_opt(Obj& o, const char* key, const std::optional<std::string>& v) {
    if (v) o.emplace(key, Json(*v));
  }
  static void put_opt(Obj& o, const char* key, const std::optional<bool>& v) {
    if (v) o.emplace(key, Json(*v));
  }

  static void put_math(Obj& o, const char* key, const MathExpr& e, std::vector<Task>& work) {
    Json& slot = o[key];
    work.push_back(Task{nullptr, &e, &slot});
  }

  static void put_box(Obj& o, const char* key, const MathExpr::Box& b, std::vector<Task>& work) {
    if (b) put_math(o, key, *b, work);
    else o.emplace(key, Json());  // absent optional child: null
  }

  static Json& put_list(Obj& o, const char* key, const std::vector<MathExpr>& list, std::vector<Task>& work) {
    Json& slot = o[key];
    fill_list(slot, list, work);
    return slot;
  }

  static void fill_list(Json& slot, const std::vector<MathExpr>& list, std::vector<Task>& work) {
    slot = Json::array();
    auto& arr = slot.get_ref<Json::array_t&>();
    arr.resize(list.size());
    for (std::size_t i = list.size(); i-- > 0;) work.push_back(Task{nullptr, &list[i], &arr[i]});
  }

  static void put_grid(Obj& o, const char* key, const std::vector<std::vector<MathExpr>>& grid, std::vector<Task>& work) {
    Json& slot = o[key];
    slot = Json::array();
    auto& rows = slot.get_ref<Json::array_t&>();
    rows.resize(grid.size());
    for (std::size_t r = 0; r < grid.size(); ++r) fill_list(rows[r], grid[r], work);
  }

  static Json attribute_value_json(const AttributeValue& v) {
    switch (v.kind()) {
      case AttributeValue::NullKind: return Json();
      case AttributeValue::BoolKind: return Json(*v.as_bool());
      case AttributeValue::NumberKind: return *v.as_number();
      case AttributeValue::StringKind: return Json(*v.as_string());
      case AttributeValue::ArrayKind: return copy_json(*v.as_array());
      case AttributeValue::ObjectKind: return copy_json(*v.as_object());
      case AttributeValue::VariableKind: {
        const VariableNode& var = *v.as_variable();
        Json o = Json::object();
        auto& m = o.get_ref<Obj&>();
        m.emplace("path", Json(var.path));
        m.emplace("position", position_json(var.position));
        return o;
      }
    }
    return Json();
  }

  // One field's value under its key, by the field's type; absent optional fields are left out.
  template <class R, class T>
  static void put_field(Obj& o, const fields::Field<R, T>& field, const T& v, std::vector<Task>& work) {
    const std::string key(field.key);
    if constexpr (std::is_same_v<T, std::string>) {
      if (field.presence != fields::Presence::OmitIfEmpty || !v.empty()) o.emplace(key, Json(v));
    } else if constexpr (std::is_same_v<T, bool>) {
      o.emplace(key, Json(v));
    } else if constexpr (std::is_same_v<T, std::optional<std::string>> || std::is_same_v<T, std::optional<bool>>) {
      if (v) o.emplace(key, Json(*v));
    } else if constexpr (std::is_same_v<T, std::optional<std::uint8_t>>) {
      if (v) o.emplace(key, Json(static_cast<std::uint64_t>(*v)));
    } else if constexpr (std::is_same_v<T, std::optional<std::vector<std::uint32_t>>>) {
      if (!v) return;
      Json h = Json::array();
      auto& arr = h.get_ref<Json::array_t&>();
      arr.reserve(v->size());
      for (std::uint32_t line : *v) arr.emplace_back(static_cast<std::uint64_t>(line));
      o.emplace(key, std::move(h));
    } else if constexpr (std::is_same_v<T, std::vector<Node>>) {
      Json& slot = o[key];
      slot = Json::array();
      auto& arr = slot.get_ref<Json::array_t&>();
      arr.resize(v.size());
      for (std::size_t i = v.size(); i-- > 0;) work.push_back(Task{&v[i], nullptr, &arr[i]});
    } else if constexpr (std::is_same_v<T, std::vector<CitationKey>>) {
      Json keys = Json::array();
      auto& arr = keys.get_ref<Json::array_t&>();
      arr.reserve(v.size());
      for (const CitationKey& k : v) {
        Json ko = Json::object();
        auto& km = ko.get_ref<Obj&>();
        km.emplace("id", Json(k.id));
        put_opt(km, "prefix", k.prefix);
        put_opt(km, "locator", k.locator);
        arr.push_back(std::move(ko));
      }
      o.emplace(key, std::move(keys));
    } else if constexpr (std::is_same_v<T, std::vector<AttributeNode>>) {
      Json attrs = Json::array();
      auto& arr = attrs.get_ref<Json::array_t&>();
      arr.reserve(v.size());
      for (const AttributeNode& a : v) {
        Json ao = Json::object();
        auto& am = ao.get_ref<Obj&>();
        am.emplace("name", Json(a.name));
        am.emplace("value", attribute_value_json(a.value));
        am.emplace("position", position_json(a.position));
        arr.push_back(std::move(ao));
      }
      o.emplace(key, std::move(attrs));
    } else if constexpr (std::is_same_v<T, MathExpr>) {
      put_math(o, key.c_str(), v, work);
    } else {
      static_assert(std::is_same_v<T, Position>);
      o.emplace(key, position_json(v));
    }
  }

  void write_node(const Node& n, Json& slot, std::vector<Task>& work) {
    slot = Json::object();
    Obj& o = slot.get_ref<Obj&>();
    o.emplace("type", Json(std::string(n.kind_name())));
    n.visit([&]<class R>(const R& r) {
      fields::for_each<R>([&](const auto& field) { put_field(o, field, r.*field.member, work); });
    });
  }

  template <class E>
  static Json name_json(E e) {
    return Json(std::string(enum_name(e)));
  }

  static void put_operator(Obj& o, const MathOperator& op) {
    o.emplace("symbol", Json(op.symbol));
    o.emplace("kind", name_json(op.kind));
  }

  void write_math(const MathExpr& e, Json& slot, std::vector<Task>& work) {
    using M = MathExpr;
    slot = Json::object();
    Obj& o = slot.get_ref<Obj&>();
    o.emplace("type", Json(std::string(e.kind_name())));
    std::visit(
        [&](const auto& k) {
          using K = std::remove_cvref_t<decltype(k)>;
          if constexpr (std::is_same_v<K, M::Ident> || std::is_same_v<K, M::Number> ||
                        std::is_same_v<K, M::Text> || std::is_same_v<K, M::Chem>) {
            o.emplace("value", Json(k.value));
          } else if constexpr (std::is_same_v<K, MathOperator>) {
            put_operator(o, k);
          } else if constexpr (std::is_same_v<K, M::Row>) {
            put_list(o, "children", k.children, work);
          } else if constexpr (std::is_same_v<K, M::Fenced>) {
            o.emplace("open", name_json(k.open));
            o.emplace("close", name_json(k.close));
            put_list(o, "body", k.body, work);
          } else if constexpr (std::is_same_v<K, M::Superscript> || std::is_same_v<K, M::Subscript>) {
            put_box(o, "base", k.base, work);
            put_box(o, "script", k.script, work);
          } else if constexpr (std::is_same_v<K, M::Subsuperscript>) {
            put_box(o, "base", k.base, work);
            put_box(o, "sub", k.sub, work);
            put_box(o, "sup", k.sup, work);
          } else if constexpr (std::is_same_v<K, M::Frac>) {
            put_box(o, "numerator", k.numerator, work);
            put_box(o, "denominator", k.denominator, work);
            o.emplace("style", name_json(k.style));
          } else if constexpr (std::is_same_v<K, M::Sqrt>) {
            put_box(o, "index", k.index, work);
            put_box(o, "body", k.body, work);
          } else if constexpr (std::is_same_v<K, M::Overbrace> || std::is_same_v<K, M::Underbrace>) {
            put_box(o, "body", k.body, work);
            put_box(o, "annotation", k.annotation, work);
          } else if constexpr (std::is_same_v<K, M::Overset>) {
            put_box(o, "over", k.over, work);
            put_box(o, "base", k.base, work);
          } else if constexpr (std::is_same_v<K, M::Underset>) {
            put_box(o, "under", k.under, work);
            put_box(o, "base", k.base, work);
          } else if constexpr (std::is_same_v<K, M::Accent>) {
            o.emplace("kind", name_json(k.kind));
            put_box(o, "body", k.body, work);
          } else if constexpr (std::is_same_v<K, M::BigOperator>) {
            Json op = Json::object();
            put_operator(op.get_ref<Obj&>(), k.op);
            o.emplace("op", std::move(op));
            o.emplace("limits", name_json(k.limits));
            put_box(o, "lower", k.lower, work);
            put_box(o, "upper", k.upper, work);
          } else if constexpr (std::is_same_v<K, M::Matrix>) {
            put_grid(o, "rows", k.rows, work);
            o.emplace("delimiters", name_json(k.delimiters));
          } else if constexpr (std::is_same_v<K, M::Cases>) {
            Json& rows_slot = o["rows"];
            rows_slot = Json::array();
            auto& rows = rows_slot.get_ref<Json::array_t&>();
            rows.resize(k.rows.size());
            for (std::size_t i = 0; i < k.rows.size(); ++i) {
              rows[i] = Json::object();
              Obj& ro = rows[i].get_ref<Obj&>();
              put_math(ro, "expr", k.rows[i].expr, work);
              if (k.rows[i].condition) put_math(ro, "condition", *k.rows[i].condition, work);
              else ro.emplace("condition", Json());
            }
          } else if constexpr (std::is_same_v<K, M::Array>) {
            Json cols = Json::array();
            auto& arr = cols.get_ref<Json::array_t&>();
            arr.reserve(k.columns.size());
            for (ColumnAlign c : k.columns) arr.push_back(name_json(c));
            o.emplace("columns", std::move(cols));
            put_grid(o, "rows", k.rows, work);
          } else if constexpr (std::is_same_v<K, M::Align>) {
            Json& rows_slot = o["rows"];
            rows_slot = Json::array();
            auto& rows = rows_slot.get_ref<Json::array_t&>();
            rows.resize(k.rows.size());
            for (std::size_t i = 0; i < k.rows.size(); ++i) {
              rows[i] = Json::object();
              Obj& ro = rows[i].get_ref<Obj&>();
              put_list(ro, "cells", k.rows[i].cells, work);
              put_opt(ro, "label", k.rows[i].label);
            }
            o.emplace("numbered", Json(k.numbered));
          } else if constexpr (std::is_same_v<K, M::Gather>) {
            put_list(o, "rows", k.rows, work);
            o.emplace("numbered", Json(k.numbered));
          } else if constexpr (std::is_same_v<K, MathSpace>) {
            std::string key(kMathSpaceNames[static_cast<std::size_t>(k.kind)]);
            if (k.kind == MathSpace::Custom) o.emplace(std::move(key), Json(k.custom));
            else o.emplace(std::move(key), Json());
          } else if constexpr (std::is_same_v<K, M::Smash>) {
            put_box(o, "body", k.body, work);
            o.emplace("mode", name_json(k.mode));
          } else if constexpr (std::is_same_v<K, M::StyleOverride>) {
            o.emplace("style", name_json(k.style));
            put_box(o, "body", k.body, work);
          } else if constexpr (std::is_same_v<K, M::FontOverride>) {
            o.emplace("font", name_json(k.font));
            put_box(o, "body", k.body, work);
          } else if constexpr (std::is_same_v<K, M::Color>) {
            o.emplace("color", Json(k.color));
            put_box(o, "body", k.body, work);
          } else if constexpr (std::is_same_v<K, M::Error>) {
            o.emplace("raw", Json(k.raw));
            o.emplace("message", Json(k.message));
          } else {
            // Overline, Underline, Phantom, HPhantom, VPhantom.
            put_box(o, "body", k.body, work);
          }
        },
        e.data);
  }
};

}  // namespace

Json write_node(const Node& node) {
  Json out;
  std::vector<Task> work{Task{&node, nullptr, &out}};
  Writer().run(work);
  return out;
}

Json write_math(const MathExpr& expr) {
  Json out;
  std::vector<Task> work{Task{nullptr, &expr, &out}};
  Writer().run(work);
  return out;
}

Json write_root(const Root& root) {
  Json out = Json::object();
  auto& o = out.get_ref<Json::object_t&>();
  o.emplace("type", Json("root"));
  o.emplace("frontmatter", root.frontmatter ? copy_json(*root.frontmatter) : Json());
  o.emplace("position", position_json(root.position));
  Json& kids = o["children"];
  kids = Json::array();
  auto& arr = kids.get_ref<Json::array_t&>();
  arr.resize(root.children.size());
  std::vector<Task> work;
  work.reserve(root.children.size());
  for (std::size_t i = root.children.size(); i-- > 0;) work.push_back(Task{&root.children[i], nullptr, &arr[i]});
  Writer().run(work);
  return out;
}

}  // namespace ovra_ast
