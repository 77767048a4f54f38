# The reader of the tree's dictionary form on any JSON value.
ovra_fuzzer(tree_reader SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tree_reader.cpp LIBS ovra_ast)
