# Built from the frontmatter sources themselves so that the target depends only on them.
ovra_fuzzer(frontmatter
            SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/frontmatter.cpp
                    ${CMAKE_SOURCE_DIR}/ovra-parser/src/frontmatter.cpp
                    ${CMAKE_SOURCE_DIR}/ovra-parser/src/yaml_reader.cpp
                    ${CMAKE_SOURCE_DIR}/ovra-parser/src/source_map.cpp
            LIBS ovra_base ovra_ast yaml)
target_include_directories(fuzz_frontmatter PRIVATE ${CMAKE_SOURCE_DIR}/ovra-parser/src)
