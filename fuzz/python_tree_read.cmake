# The direct read of a tree argument against the exact way, over parsed trees that the tests'
# mutator changes, in an embedded interpreter.
if(TARGET ovra_pytree AND TARGET ovra_parser)
  ovra_python_fuzzer(python_tree_read SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/python_tree_read.cpp
                     LIBS ovra_pytree ovra_parser)
  target_compile_definitions(fuzz_python_tree_read PRIVATE
                             OVRA_PY_TESTS_DIR="${CMAKE_SOURCE_DIR}/python-module/tests")
endif()
