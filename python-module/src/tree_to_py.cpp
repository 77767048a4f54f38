#include "tree_to_py.hpp"

#include "convert.hpp"

#include <ovra_ast/dict.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ovra_py {

namespace {

using namespace ovra_ast;

// Every key a written tree can hold. Kind and enumeration names are kept in tables of their own.
#define OVRA_KEYS(X)                                                                                \
  X(alt) X(annotation) X(attributes) X(base) X(body) X(caption) X(cells) X(checked) X(children)    \
  X(close) X(color) X(column) X(columns) X(condition) X(delimiters) X(denominator) X(depth) X(diff) \
  X(end) X(expr) X(font) X(frontmatter) X(highlight) X(id) X(index) X(isInline) X(keys) X(kind)    \
  X(label) X(lang) X(limits) X(line) X(locator) X(lower) X(message) X(meta) X(mode) X(name)        \
  X(numbered) X(numerator) X(offset) X(op) X(open) X(ordered) X(over) X(path) X(position)          \
  X(prefix) X(raw) X(rawContent) X(rows) X(script) X(showLineNumbers) X(start) X(style) X(sub)     \
  X(sup) X(symbol) X(target) X(title) X(tree) X(type) X(under) X(upper) X(url) X(value)

enum Key : std::uint16_t {
#define OVRA_KEY_ENUM(k) k_##k,
  OVRA_KEYS(OVRA_KEY_ENUM)
#undef OVRA_KEY_ENUM
      kKeyCount
};

constexpr std::array<std::string_view, kKeyCount> kKeyNames = {
#define OVRA_KEY_NAME(k) #k,
    OVRA_KEYS(OVRA_KEY_NAME)
#undef OVRA_KEY_NAME
};

// Fixed strings for the length of one build: each is made once, on first use, and shared by every
// dict that holds it (as key or value), so a large tree costs one object per distinct name.
class Names {
 public:
  Names() { slots_.fill(nullptr); }
  Names(const Names&) = delete;
  Names& operator=(const Names&) = delete;
  ~Names() {
    for (PyObject* o : slots_) Py_XDECREF(o);
  }

  PyObject* key(Key k) { return get(k, kKeyNames[k]); }
  PyObject* root() { return get(kRootSlot, "root"); }
  PyObject* node_kind(NodeKind k) {
    return get(kNodeKindBase + static_cast<std::size_t>(k), node_kind_name(k));
  }
  PyObject* math_kind(MathKind k) {
    return get(kMathKindBase + static_cast<std::size_t>(k), math_kind_name(k));
  }
  PyObject* space(MathSpace::Kind k) {
    return get(kSpaceBase + static_cast<std::size_t>(k), kMathSpaceNames[k]);
  }
  template <class E>
  PyObject* enum_value(E v) {
    return get(enum_base<E>() + static_cast<std::size_t>(v), enum_name(v));
  }

 private:
  static constexpr std::size_t kRootSlot = kKeyCount;
  static constexpr std::size_t kNodeKindBase = kRootSlot + 1;
  static constexpr std::size_t kMathKindBase = kNodeKindBase + kNodeKindCount;
  static constexpr std::size_t kSpaceBase = kMathKindBase + kMathKindNames.size();
  static constexpr std::size_t kEnumBase = kSpaceBase + kMathSpaceNames.size();

  template <class E>
  static constexpr std::size_t enum_offset() {
    std::size_t off = 0;
    auto step = [&](auto tag) {
      using T = decltype(tag);
      if constexpr (std::is_same_v<T, E>) return true;
      off += EnumNames<T>::names.size();
      return false;
    };
    (void)(step(Delimiter{}) || step(FracStyle{}) || step(AccentKind{}) ||
           step(MatrixDelimiters{}) || step(SmashMode{}) || step(MathStyle{}) || step(MathFont{}) ||
           step(LimitStyle{}) || step(ColumnAlign{}) || step(OperatorKind{}));
    return off;
  }
  static constexpr std::size_t kEnumCount =
      EnumNames<Delimiter>::names.size() + EnumNames<FracStyle>::names.size() +
      EnumNames<AccentKind>::names.size() + EnumNames<MatrixDelimiters>::names.size() +
      EnumNames<SmashMode>::names.size() + EnumNames<MathStyle>::names.size() +
      EnumNames<MathFont>::names.size() + EnumNames<LimitStyle>::names.size() +
      EnumNames<ColumnAlign>::names.size() + EnumNames<OperatorKind>::names.size();
  template <class E>
  static constexpr std::size_t enum_base() {
    return kEnumBase + enum_offset<E>();
  }
  static constexpr std::size_t kSlotCount = kEnumBase + kEnumCount;

  PyObject* get(std::size_t slot, std::string_view text) {
    PyObject*& s = slots_[slot];
    if (!s) {
      s = PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
      if (s) PyUnicode_InternInPlace(&s);  // lookups with literal keys then match by identity
    }
    return s;
  }

  std::array<PyObject*, kSlotCount> slots_;
};

// Marks that the tree nests deeper than the direct build follows; the caller starts over through
// the writer.
struct TooDeep {};

// Recently made ints above CPython's own small-int range. Positions repeat their numbers a lot
// (a parent starts where its first child starts, a node ends where the next one begins, many
// nodes share a line), and ints are immutable, so one object can stand for all of them.
class IntCache {
 public:
  IntCache() = default;
  IntCache(const IntCache&) = delete;
  IntCache& operator=(const IntCache&) = delete;
  ~IntCache() {
    for (const Slot& s : slots_) Py_XDECREF(s.obj);
  }

  PyObject* get(std::uint64_t v) {
    if (v <= 256) return PyLong_FromUnsignedLongLong(v);  // immortal small ints
    Slot& s = slots_[v & (kSlots - 1)];
    if (s.obj && s.value == v) return Py_NewRef(s.obj);
    PyObject* o = PyLong_FromUnsignedLongLong(v);
    if (!o) return nullptr;
    Py_XDECREF(s.obj);
    s.value = v;
    s.obj = Py_NewRef(o);
    return o;
  }

 private:
  static constexpr std::size_t kSlots = 512;
  struct Slot {
    std::uint64_t value = 0;
    PyObject* obj = nullptr;
  };
  std::array<Slot, kSlots> slots_{};
};

class Builder {
 public:
  PyObject* root(const Root& r) {
    Ref d(PyDict_New());
    if (!d) return value_error_from_pending();
    if (!put(d, k_children, nodes(r.children))) return nullptr;
    if (!put(d, k_frontmatter, r.frontmatter ? json_to_py(*r.frontmatter) : Py_NewRef(Py_None)))
      return nullptr;
    if (!put(d, k_position, position(r.position))) return nullptr;
    if (!put_name(d, k_type, names_.root())) return nullptr;
    return d.release();
  }

  PyObject* node_list(const std::vector<const Node*>& list) {
    Ref l(new_list(list.size()));
    if (!l) return nullptr;
    for (std::size_t i = 0; i < list.size(); ++i) {
      PyObject* n = node(*list[i]);
      if (!n) return nullptr;
      PyList_SET_ITEM(l.get(), static_cast<Py_ssize_t>(i), n);
    }
    return l.release();
  }

 private:
  Names names_;
  IntCache ints_;
  std::size_t depth_ = 0;

  struct Level {
    explicit Level(std::size_t& d) : d_(d) {
      if (++d_ > kMaxDirectDepth) {
        --d_;
        throw TooDeep{};
      }
    }
    ~Level() { --d_; }
    std::size_t& d_;
  };

  // The JSON conversion reports a dict or list the interpreter could not make as a ValueError
  // carrying the interpreter's text; the direct build does the same.
  static PyObject* value_error_from_pending() {
    raise_value_error(take_error_text());
    return nullptr;
  }
  static PyObject* new_dict() {
    PyObject* d = PyDict_New();
    if (!d) value_error_from_pending();
    return d;
  }
  static PyObject* new_list(std::size_t n) {
    PyObject* l = PyList_New(static_cast<Py_ssize_t>(n));
    if (!l) value_error_from_pending();
    return l;
  }

  // Inserts `value` (a new reference, or nullptr after a failure) under a fixed key.
  bool put(Ref& d, Key k, PyObject* value) {
    if (!value) return false;
    PyObject* key = names_.key(k);
    const int rc = key ? PyDict_SetItem(d.get(), key, value) : -1;
    Py_DECREF(value);
    return rc == 0;
  }
  // Inserts a shared name (borrowed from the table).
  bool put_name(Ref& d, Key k, PyObject* name) {
    if (!name) return false;
    PyObject* key = names_.key(k);
    return key && PyDict_SetItem(d.get(), key, name) == 0;
  }
  bool put_str(Ref& d, Key k, const std::string& s) { return put(d, k, make_str(s)); }
  bool put_opt_str(Ref& d, Key k, const std::optional<std::string>& s) {
    return !s || put_str(d, k, *s);
  }
  bool put_bool(Ref& d, Key k, bool b) { return put(d, k, Py_NewRef(b ? Py_True : Py_False)); }
  bool put_opt_bool(Ref& d, Key k, const std::optional<bool>& b) { return !b || put_bool(d, k, *b); }
  bool put_uint(Ref& d, Key k, std::uint64_t v) { return put(d, k, ints_.get(v)); }
  bool put_type(Ref& d, const Node& n) { return put_name(d, k_type, names_.node_kind(n.kind)); }
  bool put_pos(Ref& d, const Position& p) { return put(d, k_position, position(p)); }

  PyObject* point(const Point& p) {
    Ref d(new_dict());
    if (!d || !put_uint(d, k_column, p.column) || !put_uint(d, k_line, p.line) ||
        !put_uint(d, k_offset, p.offset))
      return nullptr;
    return d.release();
  }

  PyObject* position(const Position& p) {
    Ref d(new_dict());
    if (!d || !put(d, k_end, point(p.end)) || !put(d, k_start, point(p.start))) return nullptr;
    return d.release();
  }

  PyObject* nodes(const std::vector<Node>& list) {
    Ref l(new_list(list.size()));
    if (!l) return nullptr;
    for (std::size_t i = 0; i < list.size(); ++i) {
      PyObject* n = node(list[i]);
      if (!n) return nullptr;
      PyList_SET_ITEM(l.get(), static_cast<Py_ssize_t>(i), n);
    }
    return l.release();
  }

  // Keys go in ascending byte order, so the dict iterates exactly like the written object.
  PyObject* node(const Node& n) {
    Level level(depth_);
    Ref d(new_dict());
    if (!d) return nullptr;
    bool ok = false;
    switch (n.kind) {
      case NodeKind::Text: {
        const auto& r = n.as<TextNode>();
        ok = put_pos(d, r.position) && put_type(d, n) && put_str(d, k_value, r.value);
        break;
      }
      case NodeKind::CodeInline: {
        const auto& r = n.as<CodeInlineNode>();
        ok = put_opt_str(d, k_lang, r.lang) && put_pos(d, r.position) && put_type(d, n) &&
             put_str(d, k_value, r.value);
        break;
      }
      case NodeKind::CodeBlock: {
        const auto& r = n.as<CodeBlockNode>();
        ok = put_opt_str(d, k_caption, r.caption) && put_opt_bool(d, k_diff, r.diff) &&
             (!r.highlight || put(d, k_highlight, u32_list(*r.highlight))) &&
             put_opt_str(d, k_lang, r.lang) && put_opt_str(d, k_meta, r.meta) &&
             put_pos(d, r.position) && put_opt_bool(d, k_showLineNumbers, r.showLineNumbers) &&
             put_opt_str(d, k_title, r.title) && put_type(d, n) && put_str(d, k_value, r.value);
        break;
      }
      case NodeKind::Link: {
        const auto& r = n.as<LinkNode>();
        ok = put(d, k_children, nodes(r.children)) && put_pos(d, r.position) &&
             put_opt_str(d, k_title, r.title) && put_type(d, n) && put_str(d, k_url, r.url);
        break;
      }
      case NodeKind::Image: {
        const auto& r = n.as<ImageNode>();
        ok = put_opt_str(d, k_alt, r.alt) && put(d, k_children, nodes(r.children)) &&
             put_pos(d, r.position) && put_opt_str(d, k_title, r.title) && put_type(d, n) &&
             put_str(d, k_url, r.url);
        break;
      }
      case NodeKind::FootnoteDefinition:
      case NodeKind::FootnoteReference: {
        const auto& r = n.as<FootnoteNode>();
        ok = put(d, k_children, nodes(r.children)) && put_str(d, k_label, r.label) &&
             put_pos(d, r.position) && put_type(d, n);
        break;
      }
      case NodeKind::MathInline: {
        const auto& r = n.as<MathNode>();
        ok = put_pos(d, r.position) && put_str(d, k_raw, r.raw) && put(d, k_tree, math(r.tree)) &&
             put_type(d, n);
        break;
      }
      case NodeKind::MathDisplay: {
        const auto& r = n.as<MathDisplayNode>();
        ok = put_opt_str(d, k_label, r.label) && put_pos(d, r.position) &&
             put_str(d, k_raw, r.raw) && put(d, k_tree, math(r.tree)) && put_type(d, n);
        break;
      }
      case NodeKind::Citation: {
        const auto& r = n.as<CitationNode>();
        ok = put(d, k_keys, citation_keys(r.keys)) && put_pos(d, r.position) && put_type(d, n);
        break;
      }
      case NodeKind::CrossRef: {
        const auto& r = n.as<CrossRefNode>();
        ok = put_pos(d, r.position) && put_str(d, k_target, r.target) && put_type(d, n);
        break;
      }
      case NodeKind::Component: {
        const auto& r = n.as<ComponentNode>();
        ok = put(d, k_attributes, attributes(r.attributes)) &&
             put(d, k_children, nodes(r.children)) && put_bool(d, k_isInline, r.isInline) &&
             put_str(d, k_name, r.name) && put_pos(d, r.position) &&
             (r.rawContent.empty() || put_str(d, k_rawContent, r.rawContent)) && put_type(d, n);
        break;
      }
      case NodeKind::Variable: {
        const auto& r = n.as<VariableNode>();
        ok = put_str(d, k_path, r.path) && put_pos(d, r.position) && put_type(d, n);
        break;
      }
      case NodeKind::Error: {
        const auto& r = n.as<ErrorNode>();
        ok = put_str(d, k_message, r.message) && put_pos(d, r.position) &&
             put_str(d, k_rawContent, r.rawContent) && put_type(d, n);
        break;
      }
      default: {  // the sixteen kinds of StandardBlockNode
        const auto& r = n.as<StandardBlockNode>();
        ok = put_opt_bool(d, k_checked, r.checked) && put(d, k_children, nodes(r.children)) &&
             (!r.depth || put_uint(d, k_depth, *r.depth)) && put_opt_str(d, k_id, r.id) &&
             put_opt_bool(d, k_ordered, r.ordered) && put_pos(d, r.position) && put_type(d, n);
        break;
      }
    }
    return ok ? d.release() : nullptr;
  }

  PyObject* u32_list(const std::vector<std::uint32_t>& v) {
    Ref l(new_list(v.size()));
    if (!l) return nullptr;
    for (std::size_t i = 0; i < v.size(); ++i) {
      PyObject* x = PyLong_FromUnsignedLong(v[i]);
      if (!x) return nullptr;
      PyList_SET_ITEM(l.get(), static_cast<Py_ssize_t>(i), x);
    }
    return l.release();
  }

  PyObject* citation_keys(const std::vector<CitationKey>& keys) {
    Ref l(new_list(keys.size()));
    if (!l) return nullptr;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const CitationKey& k = keys[i];
      Ref d(new_dict());
      if (!d || !put_str(d, k_id, k.id) || !put_opt_str(d, k_locator, k.locator) ||
          !put_opt_str(d, k_prefix, k.prefix))
        return nullptr;
      PyList_SET_ITEM(l.get(), static_cast<Py_ssize_t>(i), d.release());
    }
    return l.release();
  }

  PyObject* attribute_value(const AttributeValue& v) {
    switch (v.kind()) {
      case AttributeValue::NullKind:
        return Py_NewRef(Py_None);
      case AttributeValue::BoolKind:
        return Py_NewRef(*v.as_bool() ? Py_True : Py_False);
      case AttributeValue::NumberKind:
        return json_to_py(*v.as_number());
      case AttributeValue::StringKind:
        return make_str(*v.as_string());
      case AttributeValue::ArrayKind:
        return json_to_py(*v.as_array());
      case AttributeValue::ObjectKind:
        return json_to_py(*v.as_object());
      case AttributeValue::VariableKind: {
        const VariableNode& var = *v.as_variable();
        Ref d(new_dict());
        if (!d || !put_str(d, k_path, var.path) || !put_pos(d, var.position)) return nullptr;
        return d.release();
      }
    }
    raise_internal_fault("an attribute value of an unknown kind");
    return nullptr;
  }

  PyObject* attributes(const std::vector<AttributeNode>& attrs) {
    Ref l(new_list(attrs.size()));
    if (!l) return nullptr;
    for (std::size_t i = 0; i < attrs.size(); ++i) {
      const AttributeNode& a = attrs[i];
      Ref d(new_dict());
      if (!d || !put_str(d, k_name, a.name) || !put_pos(d, a.position) ||
          !put(d, k_value, attribute_value(a.value)))
        return nullptr;
      PyList_SET_ITEM(l.get(), static_cast<Py_ssize_t>(i), d.release());
    }
    return l.release();
  }

  // ---- math trees: every field written, absent children as None ------------------------------

  PyObject* opt_math(const MathExpr::Box& b) { return b ? math(*b) : Py_NewRef(Py_None); }
  PyObject* boxed(const MathExpr::Box& b) {
    // A required child is always present in a tree the parser or reader made; should one be
    // missing, writing null keeps the build total.
    return opt_math(b);
  }

  PyObject* math_list(const MathExpr::List& list) {
    Ref l(new_list(list.size()));
    if (!l) return nullptr;
    for (std::size_t i = 0; i < list.size(); ++i) {
      PyObject* x = math(list[i]);
      if (!x) return nullptr;
      PyList_SET_ITEM(l.get(), static_cast<Py_ssize_t>(i), x);
    }
    return l.release();
  }

  PyObject* grid(const MathExpr::Grid& g) {
    Ref l(new_list(g.size()));
    if (!l) return nullptr;
    for (std::size_t i = 0; i < g.size(); ++i) {
      PyObject* row = math_list(g[i]);
      if (!row) return nullptr;
      PyList_SET_ITEM(l.get(), static_cast<Py_ssize_t>(i), row);
    }
    return l.release();
  }

  bool put_math_type(Ref& d, const MathExpr& e) { return put_name(d, k_type, names_.math_kind(e.kind())); }
  template <class E>
  bool put_enum(Ref& d, Key k, E v) {
    return put_name(d, k, names_.enum_value(v));
  }

  PyObject* operator_object(const MathOperator& op, const MathExpr* as_node) {
    Ref d(new_dict());
    if (!d || !put_enum(d, k_kind, op.kind) || !put_str(d, k_symbol, op.symbol)) return nullptr;
    if (as_node && !put_math_type(d, *as_node)) return nullptr;
    return d.release();
  }

  PyObject* math(const MathExpr& e) {
    Level level(depth_);
    using M = MathExpr;
    if (const auto* op = e.get_if<M::Operator>()) return operator_object(*op, &e);
    Ref d(new_dict());
    if (!d) return nullptr;
    bool ok = false;
    switch (e.kind()) {
      case MathKind::Ident:
        ok = put_math_type(d, e) && put_str(d, k_value, e.as<M::Ident>().value);
        break;
      case MathKind::Number:
        ok = put_math_type(d, e) && put_str(d, k_value, e.as<M::Number>().value);
        break;
      case MathKind::Text:
        ok = put_math_type(d, e) && put_str(d, k_value, e.as<M::Text>().value);
        break;
      case MathKind::Chem:
        ok = put_math_type(d, e) && put_str(d, k_value, e.as<M::Chem>().value);
        break;
      case MathKind::Row:
        ok = put(d, k_children, math_list(e.as<M::Row>().children)) && put_math_type(d, e);
        break;
      case MathKind::Fenced: {
        const auto& r = e.as<M::Fenced>();
        ok = put(d, k_body, math_list(r.body)) && put_enum(d, k_close, r.close) &&
             put_enum(d, k_open, r.open) && put_math_type(d, e);
        break;
      }
      case MathKind::Superscript: {
        const auto& r = e.as<M::Superscript>();
        ok = put(d, k_base, boxed(r.base)) && put(d, k_script, boxed(r.script)) && put_math_type(d, e);
        break;
      }
      case MathKind::Subscript: {
        const auto& r = e.as<M::Subscript>();
        ok = put(d, k_base, boxed(r.base)) && put(d, k_script, boxed(r.script)) && put_math_type(d, e);
        break;
      }
      case MathKind::Subsuperscript: {
        const auto& r = e.as<M::Subsuperscript>();
        ok = put(d, k_base, boxed(r.base)) && put(d, k_sub, boxed(r.sub)) &&
             put(d, k_sup, boxed(r.sup)) && put_math_type(d, e);
        break;
      }
      case MathKind::Frac: {
        const auto& r = e.as<M::Frac>();
        ok = put(d, k_denominator, boxed(r.denominator)) && put(d, k_numerator, boxed(r.numerator)) &&
             put_enum(d, k_style, r.style) && put_math_type(d, e);
        break;
      }
      case MathKind::Sqrt: {
        const auto& r = e.as<M::Sqrt>();
        ok = put(d, k_body, boxed(r.body)) && put(d, k_index, opt_math(r.index)) && put_math_type(d, e);
        break;
      }
      case MathKind::Overline:
        ok = put(d, k_body, boxed(e.as<M::Overline>().body)) && put_math_type(d, e);
        break;
      case MathKind::Underline:
        ok = put(d, k_body, boxed(e.as<M::Underline>().body)) && put_math_type(d, e);
        break;
      case MathKind::Phantom:
        ok = put(d, k_body, boxed(e.as<M::Phantom>().body)) && put_math_type(d, e);
        break;
      case MathKind::HPhantom:
        ok = put(d, k_body, boxed(e.as<M::HPhantom>().body)) && put_math_type(d, e);
        break;
      case MathKind::VPhantom:
        ok = put(d, k_body, boxed(e.as<M::VPhantom>().body)) && put_math_type(d, e);
        break;
      case MathKind::Overbrace: {
        const auto& r = e.as<M::Overbrace>();
        ok = put(d, k_annotation, opt_math(r.annotation)) && put(d, k_body, boxed(r.body)) &&
             put_math_type(d, e);
        break;
      }
      case MathKind::Underbrace: {
        const auto& r = e.as<M::Underbrace>();
        ok = put(d, k_annotation, opt_math(r.annotation)) && put(d, k_body, boxed(r.body)) &&
             put_math_type(d, e);
        break;
      }
      case MathKind::Overset: {
        const auto& r = e.as<M::Overset>();
        ok = put(d, k_base, boxed(r.base)) && put(d, k_over, boxed(r.over)) && put_math_type(d, e);
        break;
      }
      case MathKind::Underset: {
        const auto& r = e.as<M::Underset>();
        ok = put(d, k_base, boxed(r.base)) && put_math_type(d, e) && put(d, k_under, boxed(r.under));
        break;
      }
      case MathKind::Accent: {
        const auto& r = e.as<M::Accent>();
        ok = put(d, k_body, boxed(r.body)) && put_enum(d, k_kind, r.kind) && put_math_type(d, e);
        break;
      }
      case MathKind::BigOperator: {
        const auto& r = e.as<M::BigOperator>();
        ok = put_enum(d, k_limits, r.limits) && put(d, k_lower, opt_math(r.lower)) &&
             put(d, k_op, operator_object(r.op, nullptr)) && put_math_type(d, e) &&
             put(d, k_upper, opt_math(r.upper));
        break;
      }
      case MathKind::Matrix: {
        const auto& r = e.as<M::Matrix>();
        ok = put_enum(d, k_delimiters, r.delimiters) && put(d, k_rows, grid(r.rows)) &&
             put_math_type(d, e);
        break;
      }
      case MathKind::Cases: {
        const auto& r = e.as<M::Cases>();
        ok = put(d, k_rows, case_rows(r.rows)) && put_math_type(d, e);
        break;
      }
      case MathKind::Array: {
        const auto& r = e.as<M::Array>();
        ok = put(d, k_columns, column_list(r.columns)) && put(d, k_rows, grid(r.rows)) &&
             put_math_type(d, e);
        break;
      }
      case MathKind::Align: {
        const auto& r = e.as<M::Align>();
        ok = put_bool(d, k_numbered, r.numbered) && put(d, k_rows, align_rows(r.rows)) &&
             put_math_type(d, e);
        break;
      }
      case MathKind::Gather: {
        const auto& r = e.as<M::Gather>();
        ok = put_bool(d, k_numbered, r.numbered) && put(d, k_rows, math_list(r.rows)) &&
             put_math_type(d, e);
        break;
      }
      case MathKind::Space: {
        const auto& r = e.as<M::Space>();
        PyObject* name = names_.space(r.kind);
        PyObject* v = r.kind == MathSpace::Custom ? make_str(r.custom) : Py_NewRef(Py_None);
        ok = name && v && PyDict_SetItem(d.get(), name, v) == 0;
        Py_XDECREF(v);
        ok = ok && put_math_type(d, e);
        break;
      }
      case MathKind::Smash: {
        const auto& r = e.as<M::Smash>();
        ok = put(d, k_body, boxed(r.body)) && put_enum(d, k_mode, r.mode) && put_math_type(d, e);
        break;
      }
      case MathKind::StyleOverride: {
        const auto& r = e.as<M::StyleOverride>();
        ok = put(d, k_body, boxed(r.body)) && put_enum(d, k_style, r.style) && put_math_type(d, e);
        break;
      }
      case MathKind::FontOverride: {
        const auto& r = e.as<M::FontOverride>();
        ok = put(d, k_body, boxed(r.body)) && put_enum(d, k_font, r.font) && put_math_type(d, e);
        break;
      }
      case MathKind::Color: {
        const auto& r = e.as<M::Color>();
        ok = put(d, k_body, boxed(r.body)) && put_str(d, k_color, r.color) && put_math_type(d, e);
        break;
      }
      case MathKind::Error: {
        const auto& r = e.as<M::Error>();
        ok = put_str(d, k_message, r.message) && put_str(d, k_raw, r.raw) && put_math_type(d, e);
        break;
      }
      case MathKind::Operator:
        break;  // handled above
    }
    return ok ? d.release() : nullptr;
  }

  PyObject* column_list(const std::vector<ColumnAlign>& cols) {
    Ref l(new_list(cols.size()));
    if (!l) return nullptr;
    for (std::size_t i = 0; i < cols.size(); ++i) {
      PyObject* name = names_.enum_value(cols[i]);
      if (!name) return nullptr;
      PyList_SET_ITEM(l.get(), static_cast<Py_ssize_t>(i), Py_NewRef(name));
    }
    return l.release();
  }

  PyObject* case_rows(const std::vector<CaseRow>& rows) {
    Ref l(new_list(rows.size()));
    if (!l) return nullptr;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const CaseRow& r = rows[i];
      Ref d(new_dict());
      if (!d ||
          !put(d, k_condition, r.condition ? math(*r.condition) : Py_NewRef(Py_None)) ||
          !put(d, k_expr, math(r.expr)))
        return nullptr;
      PyList_SET_ITEM(l.get(), static_cast<Py_ssize_t>(i), d.release());
    }
    return l.release();
  }

  PyObject* align_rows(const std::vector<AlignRow>& rows) {
    Ref l(new_list(rows.size()));
    if (!l) return nullptr;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const AlignRow& r = rows[i];
      Ref d(new_dict());
      if (!d || !put(d, k_cells, math_list(r.cells)) || !put_opt_str(d, k_label, r.label))
        return nullptr;
      PyList_SET_ITEM(l.get(), static_cast<Py_ssize_t>(i), d.release());
    }
    return l.release();
  }
};

}  // namespace

PyObject* root_to_py(const Root& root) {
  try {
    Builder b;
    return b.root(root);
  } catch (const TooDeep&) {
    // Partial objects were released on the way out; no Python error is pending.
  }
  return json_to_py(write_root(root));
}

PyObject* nodes_to_py(const std::vector<const Node*>& nodes) {
  try {
    Builder b;
    return b.node_list(nodes);
  } catch (const TooDeep&) {
  }
  Json arr = Json::array();
  for (const Node* n : nodes) arr.push_back(write_node(*n));
  return json_to_py(arr);
}

}  // namespace ovra_py
