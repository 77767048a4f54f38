# The math parser on any formula text.
ovra_fuzzer(math SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/math.cpp LIBS ovra_math)
