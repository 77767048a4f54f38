# Schema reading and validation over parsed and transformed documents.
ovra_fuzzer(schema SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/schema.cpp
            LIBS ovra_schema ovra_github ovra_transform ovra_parser ovra_ast)
