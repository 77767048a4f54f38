# The CommonMark parser on any bytes.
ovra_fuzzer(commonmark SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/commonmark.cpp LIBS ovra_commonmark)
