# Built from the inline text sources themselves (plus the math parser they call).
ovra_fuzzer(text
            SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/text.cpp
                    ${CMAKE_SOURCE_DIR}/ovra-parser/src/text.cpp
                    ${CMAKE_SOURCE_DIR}/ovra-parser/src/tags.cpp
                    ${CMAKE_SOURCE_DIR}/ovra-parser/src/attributes.cpp
                    ${CMAKE_SOURCE_DIR}/ovra-parser/src/text_unicode.cpp
                    ${CMAKE_SOURCE_DIR}/ovra-parser/src/source_map.cpp
            LIBS ovra_base ovra_math ovra_ast)
target_include_directories(fuzz_text PRIVATE ${CMAKE_SOURCE_DIR}/ovra-parser/src)
