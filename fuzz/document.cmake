# The whole document parser on any bytes.
ovra_fuzzer(document SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/document.cpp LIBS ovra_parser ovra_ast)
