// Writing trees as JSON values. The walk keeps its own stack of pending nodes, each paired with
// the slot that receives its object: slots live inside std::map nodes or inside arrays sized once
// up front, so their addresses stay valid while the tree is written, at any depth. Every nested value
// is built in its place inside the result, and the result is an owner that takes it apart without
// allocating: a write that runs out of memory leaves nothing whose destruction needs memory.
#include <vector>

#include "ovra_ast/dict.hpp"
#include "ovra_ast/fields.hpp"

namespace ovra_ast {

namespace {

// One pending write: an element of the tree and the slot that will receive its object.
struct Task {
    const Node* node;  // exactly one of node and math is set
    const MathExpr* math;
    // Points into the result. It stays valid because it lies in a map node or in an array that is
    // never resized after its slots are handed out.
    Json* slot;
};

// Records are written at once. Every node or math expression is left in `work` as a Task and
// written later by run, so the depth of the tree never reaches the machine stack.
class Writer {
public:
    // `slot` becomes the object of record R; the nodes below it join `work`.
    template <class R>
    static void fill_record(Json& slot, const R& r, std::vector<Task>& work) {
        // Any previous content of the slot is replaced. Fields are written in the order
        // fields::for_each<R> gives them.
        slot = Json::object();
        Obj& o = slot.get_ref<Obj&>();
        fields::for_each<R>([&](const auto& field) { put_field(o, field, r.*field.member, work); });
    }

    void run(std::vector<Task>& work) {
        while (!work.empty()) {
            // The task is copied before it is popped, because writing it pushes new tasks and may
            // reallocate `work`.
            Task t = work.back();
            work.pop_back();
            if (t.node != nullptr)
                write_node(*t.node, *t.slot, work);
            else
                write_math(*t.math, *t.slot, work);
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

    // o[key] creates a null slot that the expression replaces when its task is popped. Map nodes
    // never move, so the address holds.
    static void put_math(Obj& o, const char* key, const MathExpr& e, std::vector<Task>& work) {
        Json& slot = o[key];
        work.push_back(Task{nullptr, &e, &slot});
    }

    static void put_box(Obj& o, const char* key, const MathExpr::Box& b, std::vector<Task>& work) {
        // A present box is queued. An absent one is written as an explicit null under its key.
        if (b)
            put_math(o, key, *b, work);
        else
            o.emplace(key, Json());  // absent optional child: null
    }

    static Json& put_list(Obj& o, const char* key, const std::vector<MathExpr>& list,
                          std::vector<Task>& work) {
        Json& slot = o[key];
        fill_list(slot, list, work);
        return slot;
    }

    // The array is sized before any address is taken, and it is never resized afterwards. Pushing
    // in reverse makes list[0] the first of them popped.
    static void fill_list(Json& slot, const std::vector<MathExpr>& list, std::vector<Task>& work) {
        slot = Json::array();
        auto& arr = slot.get_ref<Json::array_t&>();
        arr.resize(list.size());
        for (std::size_t i = list.size(); i-- > 0;)
            work.push_back(Task{nullptr, &list[i], &arr[i]});
    }

    // The row array is sized once, before each row's own array is filled, so the cell slots keep
    // their places.
    static void put_grid(Obj& o, const char* key, const std::vector<std::vector<MathExpr>>& grid,
                         std::vector<Task>& work) {
        Json& slot = o[key];
        slot = Json::array();
        auto& rows = slot.get_ref<Json::array_t&>();
        rows.resize(grid.size());
        for (std::size_t r = 0; r < grid.size(); ++r) fill_list(rows[r], grid[r], work);
    }

    static void fill_attribute_value(Json& slot, const AttributeValue& v, std::vector<Task>& work) {
        switch (v.kind()) {
            // o[key] already made the slot null, so a null value needs no write.
            case AttributeValue::NullKind: return;
            case AttributeValue::BoolKind: slot = *v.as_bool(); return;
            case AttributeValue::NumberKind: slot = *v.as_number(); return;
            case AttributeValue::StringKind: slot = *v.as_string(); return;
            case AttributeValue::ArrayKind: slot = copy_json(*v.as_array()); return;
            case AttributeValue::ObjectKind: slot = copy_json(*v.as_object()); return;
            // A variable is written as its record, through the same path as any other record.
            case AttributeValue::VariableKind: fill_record(slot, *v.as_variable(), work); return;
        }
    }

    // One field's value under its key, by the field's type; absent optional fields are left out.
    template <class R, class T>
    static void put_field(Obj& o, const fields::Field<R, T>& field, const T& v,
                          std::vector<Task>& work) {
        const std::string key(field.key);
        if constexpr (std::is_same_v<T, std::string>) {
            // The string is left out only when the field is marked OmitIfEmpty and the string is
            // empty. Otherwise even an empty string is written.
            if (field.presence != fields::Presence::OmitIfEmpty || !v.empty())
                o.emplace(key, Json(v));
        } else if constexpr (std::is_same_v<T, bool>) {
            o.emplace(key, Json(v));
        } else if constexpr (std::is_same_v<T, std::optional<std::string>> ||
                             std::is_same_v<T, std::optional<bool>>) {
            if (v) o.emplace(key, Json(*v));
        } else if constexpr (std::is_same_v<T, std::optional<std::uint8_t>>) {
            // Widened to u64 so that the byte is written as a number.
            if (v) o.emplace(key, Json(static_cast<std::uint64_t>(*v)));
        } else if constexpr (std::is_same_v<T, std::optional<std::vector<std::uint32_t>>>) {
            // An absent highlight leaves its key out entirely.
            if (!v) return;
            Json& slot = o[key];
            slot = Json::array();
            auto& arr = slot.get_ref<Json::array_t&>();
            arr.reserve(v->size());
            for (std::uint32_t line : *v) arr.emplace_back(static_cast<std::uint64_t>(line));
        } else if constexpr (std::is_same_v<T, std::vector<Node>>) {
            Json& slot = o[key];
            slot = Json::array();
            auto& arr = slot.get_ref<Json::array_t&>();
            // Sized before the addresses are taken. The reverse push makes the first child the
            // next task popped.
            arr.resize(v.size());
            for (std::size_t i = v.size(); i-- > 0;) work.push_back(Task{&v[i], nullptr, &arr[i]});
        } else if constexpr (std::is_same_v<T, std::vector<CitationKey>> ||
                             std::is_same_v<T, std::vector<AttributeNode>>) {
            Json& slot = o[key];
            slot = Json::array();
            auto& arr = slot.get_ref<Json::array_t&>();
            // The array is reserved for all its items before any is appended, and each item is
            // written as a record in its element.
            arr.reserve(v.size());
            for (const auto& item : v) fill_record(arr.emplace_back(), item, work);
        } else if constexpr (std::is_same_v<T, AttributeValue>) {
            fill_attribute_value(o[key], v, work);
        } else if constexpr (std::is_same_v<T, std::uint64_t>) {  // a point's fields
            o.emplace(key, Json(v));
        } else if constexpr (std::is_same_v<T, RootType>) {
            // Always written in the string form, one of the two forms read_root_type accepts.
            o.emplace(key, Json("root"));
        } else if constexpr (std::is_same_v<T, OptionalJson>) {
            // The key is always present and stays null when absent, unlike the optional strings
            // and booleans.
            Json& slot = o[key];  // null when absent
            if (v) slot = copy_json(*v);
        } else if constexpr (std::is_same_v<T, MathExpr>) {
            put_math(o, key.c_str(), v, work);
        } else {
            static_assert(std::is_same_v<T, Position> || std::is_same_v<T, Point>);
            fill_record(o[key], v, work);
        }
    }

    void write_node(const Node& n, Json& slot, std::vector<Task>& work) {
        slot = Json::object();
        Obj& o = slot.get_ref<Obj&>();
        // "type" is written first, from the node's kind name. The fields of the node's record
        // follow.
        o.emplace("type", Json(std::string(n.kind_name())));
        n.visit([&]<class R>(const R& r) {
            fields::for_each<R>(
                [&](const auto& field) { put_field(o, field, r.*field.member, work); });
        });
    }

    template <class E>
    static Json name_json(E e) {
        // The enum's name as a string, the form read_enum accepts.
        return Json(std::string(enum_name(e)));
    }

    // One field of a math kind or of a record inside one, by the field's type.
    template <class R, class T>
    static void put_math_field(Obj& o, const fields::Field<R, T>& field, const T& v,
                               std::vector<Task>& work) {
        const std::string key(field.key);
        if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool>) {
            // Strings and booleans in math records are always written, even when empty or false.
            o.emplace(key, Json(v));
        } else if constexpr (std::is_enum_v<T>) {
            o.emplace(key, name_json(v));
        } else if constexpr (std::is_same_v<T, MathExpr::Box>) {
            put_box(o, key.c_str(), v, work);
        } else if constexpr (std::is_same_v<T, MathExpr>) {
            put_math(o, key.c_str(), v, work);
        } else if constexpr (std::is_same_v<T, std::optional<MathExpr>>) {
            // An absent optional expression is written as an explicit null, which the reader reads
            // back as empty.
            if (v)
                put_math(o, key.c_str(), *v, work);
            else
                o.emplace(key, Json());
        } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
            // An absent optional string leaves its key out.
            put_opt(o, key.c_str(), v);  // an align row's label: left out when absent
        } else if constexpr (std::is_same_v<T, MathExpr::List>) {
            put_list(o, key.c_str(), v, work);
        } else if constexpr (std::is_same_v<T, MathExpr::Grid>) {
            put_grid(o, key.c_str(), v, work);
        } else if constexpr (std::is_same_v<T, std::vector<ColumnAlign>>) {
            Json& slot = o[key];
            slot = Json::array();
            auto& arr = slot.get_ref<Json::array_t&>();
            arr.reserve(v.size());
            for (ColumnAlign c : v) arr.push_back(name_json(c));
        } else if constexpr (std::is_same_v<T, MathOperator>) {
            Json& slot = o[key];
            slot = Json::object();
            put_math_fields(slot.get_ref<Obj&>(), v, work);
        } else {
            static_assert(std::is_same_v<T, std::vector<CaseRow>> ||
                          std::is_same_v<T, std::vector<AlignRow>>);
            Json& rows_slot = o[key];
            rows_slot = Json::array();
            auto& rows = rows_slot.get_ref<Json::array_t&>();
            // The rows are sized once, and each row object is filled in place afterwards.
            rows.resize(
                v.size());  // sized once: the slots of the rows' children stay where they are
            for (std::size_t i = 0; i < v.size(); ++i) {
                rows[i] = Json::object();
                put_math_fields(rows[i].get_ref<Obj&>(), v[i], work);
            }
        }
    }

    template <class R>
    static void put_math_fields(Obj& o, const R& r, std::vector<Task>& work) {
        fields::for_each<R>(
            [&](const auto& field) { put_math_field(o, field, r.*field.member, work); });
    }

    // Like write_node: "type" first, then the fields of whichever alternative the expression
    // holds.
    void write_math(const MathExpr& e, Json& slot, std::vector<Task>& work) {
        slot = Json::object();
        Obj& o = slot.get_ref<Obj&>();
        o.emplace("type", Json(std::string(e.kind_name())));
        std::visit(
            [&]<class K>(const K& k) {
                if constexpr (std::is_same_v<K, MathSpace>) {
                    // The one key names the amount; only a custom amount carries a value.
                    std::string key(kMathSpaceNames[static_cast<std::size_t>(k.kind)]);
                    // A custom amount carries its string. Every other amount is null, which
                    // read_space takes as unit.
                    if (k.kind == MathSpace::Custom)
                        o.emplace(std::move(key), Json(k.custom));
                    else
                        o.emplace(std::move(key), Json());
                } else {
                    put_math_fields(o, k, work);
                }
            },
            e.data);
    }
};

}  // namespace

Json write_node(const Node& node) {
    // OwnedJson holds the result while the tree is written into it, and take() hands the value
    // over once every task is done.
    OwnedJson out;
    std::vector<Task> work{Task{&node, nullptr, &*out}};
    Writer().run(work);
    return out.take();
}

Json write_math(const MathExpr& expr) {
    OwnedJson out;
    std::vector<Task> work{Task{nullptr, &expr, &*out}};
    Writer().run(work);
    return out.take();
}

// The root is not a node kind, so its fields are written at once by fill_record. Its children are
// queued, and run writes them.
Json write_root(const Root& root) {
    OwnedJson out;
    std::vector<Task> work;
    // The capacity covers the first batch of tasks, the root's children. Deeper tasks may grow the
    // vector further.
    work.reserve(root.children.size());
    Writer::fill_record(*out, root, work);
    Writer().run(work);
    return out.take();
}

}  // namespace ovra_ast
