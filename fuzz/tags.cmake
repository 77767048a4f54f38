# Built from the tag and attribute sources themselves so that the target depends only on them.
ovra_fuzzer(tags
            SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tags.cpp
                    ${CMAKE_SOURCE_DIR}/ovra-parser/src/tags.cpp
                    ${CMAKE_SOURCE_DIR}/ovra-parser/src/attributes.cpp
                    ${CMAKE_SOURCE_DIR}/ovra-parser/src/text_unicode.cpp
                    ${CMAKE_SOURCE_DIR}/ovra-parser/src/source_map.cpp
            LIBS ovra_base ovra_ast)
target_include_directories(fuzz_tags PRIVATE ${CMAKE_SOURCE_DIR}/ovra-parser/src)
