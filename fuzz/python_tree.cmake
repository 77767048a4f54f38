# The module's direct build of a parsed document, in an embedded interpreter.
if(TARGET ovra_pycore AND TARGET ovra_parser)
  ovra_python_fuzzer(python_tree SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/python_tree.cpp
                     LIBS ovra_pycore ovra_parser)
endif()
