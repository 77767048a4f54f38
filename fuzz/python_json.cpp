// JSON text -> JSON value -> Python objects -> JSON value must give back the same value, at any
// nesting (the conversion from Python refuses only what lies beyond its depth bound).
#include "convert.hpp"
#include "embedded_python.hpp"

#include <ovra_ast/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    start_embedded_python();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ovra_ast::Json;
    const Json value = Json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return 0;
    PyObject* obj = ovra_py::json_to_py(value);
    if (!obj) std::abort();  // only exhausted memory may fail here
    Json back;
    std::string error;
    const bool ok = ovra_py::py_to_json(obj, back, error);
    Py_DECREF(obj);
    const std::size_t depth = ovra_ast::json_depth(value);
    if (depth > ovra_py::kMaxFromPythonDepth) {
        if (ok || error != ovra_py::kTooDeepText) std::abort();
        return 0;
    }
    if (!ok) std::abort();
    // nlohmann's comparison recurses: compare shallow values only.
    if (depth <= 256 && back != value) std::abort();
    if (ovra_ast::to_compact_json(back) != ovra_ast::to_compact_json(value)) std::abort();
    return 0;
}
