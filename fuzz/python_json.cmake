# The conversions of the Python module, in an embedded interpreter (linked against libpython,
# unlike the module itself).
if(TARGET ovra_pycore)
  execute_process(
    COMMAND ${OVRA_PYTHON} -c
            "import sysconfig as s, os; print(s.get_config_var('prefix')); print(os.path.join(s.get_config_var('LIBDIR'), s.get_config_var('LDLIBRARY')))"
    OUTPUT_VARIABLE _pyf OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REPLACE "\n" ";" _pyf "${_pyf}")
  list(GET _pyf 0 _py_prefix)
  list(GET _pyf 1 _py_lib)
  ovra_fuzzer(python_json SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/python_json.cpp LIBS ovra_pycore ${_py_lib})
  target_compile_definitions(fuzz_python_json PRIVATE OVRA_PY_PREFIX="${_py_prefix}")
  # The interpreter keeps allocations until exit by design; they are not leaks of the conversions.
  set_tests_properties(fuzz_python_json PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
endif()
