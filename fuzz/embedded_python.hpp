// The interpreter that the Python-facing targets embed: isolated, and with the plain malloc
// allocator so that the sanitizers see every object.
#pragma once

#include <Python.h>

#include <cstddef>
#include <cstdlib>

inline void start_embedded_python() {
    PyPreConfig pre;
    PyPreConfig_InitIsolatedConfig(&pre);
    pre.allocator = PYMEM_ALLOCATOR_MALLOC;
    if (PyStatus_Exception(Py_PreInitialize(&pre))) std::abort();
    PyConfig config;
    PyConfig_InitIsolatedConfig(&config);
    config.site_import = 0;
    config.install_signal_handlers = 0;
    if (PyStatus_Exception(PyConfig_SetBytesString(&config, &config.home, OVRA_PY_PREFIX)) ||
        PyStatus_Exception(Py_InitializeFromConfig(&config)))
        std::abort();
    PyConfig_Clear(&config);
}

// Whether the input is the UTF-8 form of some str: the module only ever parses such text.
inline bool is_str_text(const char* data, std::size_t size) {
    PyObject* text = PyUnicode_DecodeUTF8(data, static_cast<Py_ssize_t>(size), "strict");
    if (!text) {
        PyErr_Clear();
        return false;
    }
    Py_DECREF(text);
    return true;
}
