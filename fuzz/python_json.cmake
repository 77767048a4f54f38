# The conversions of the Python module, in an embedded interpreter.
if(TARGET ovra_pycore)
  ovra_python_fuzzer(python_json SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/python_json.cpp LIBS ovra_pycore)
endif()
