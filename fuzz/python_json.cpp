// JSON text -> JSON value -> Python objects -> JSON value must give back the same value, at any
// nesting (the conversion from Python refuses only what lies beyond its depth bound).
#include "convert.hpp"

#include <ovra_ast/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PyPreConfig pre;
  PyPreConfig_InitIsolatedConfig(&pre);
  pre.allocator = PYMEM_ALLOCATOR_MALLOC;  // let the sanitizers see every object
  if (PyStatus_Exception(Py_PreInitialize(&pre))) std::abort();
  PyConfig config;
  PyConfig_InitIsolatedConfig(&config);
  config.site_import = 0;
  config.install_signal_handlers = 0;
  if (PyStatus_Exception(PyConfig_SetBytesString(&config, &config.home, OVRA_PY_PREFIX)) ||
      PyStatus_Exception(Py_InitializeFromConfig(&config)))
    std::abort();
  PyConfig_Clear(&config);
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
