# The interval literal parser: grammar and scanner generated with bison and flex.
set(KADRO_INTERVAL_PARSER_GEN ${CMAKE_CURRENT_BINARY_DIR}/IntervalParser)
file(MAKE_DIRECTORY ${KADRO_INTERVAL_PARSER_GEN})

BISON_TARGET(KadroIntervalGrammar ${CMAKE_CURRENT_LIST_DIR}/IntervalParserGrammar.y
             ${KADRO_INTERVAL_PARSER_GEN}/IntervalParserGrammar.cpp
             DEFINES_FILE ${KADRO_INTERVAL_PARSER_GEN}/IntervalParserGrammar.hpp)
FLEX_TARGET(KadroIntervalScanner ${CMAKE_CURRENT_LIST_DIR}/IntervalParserScanner.l
            ${KADRO_INTERVAL_PARSER_GEN}/IntervalParserScanner.cpp)
ADD_FLEX_BISON_DEPENDENCY(KadroIntervalScanner KadroIntervalGrammar)

set(KADRO_INTERVAL_PARSER_SOURCES ${BISON_KadroIntervalGrammar_OUTPUTS} ${FLEX_KadroIntervalScanner_OUTPUTS})
# The scanner includes the grammar's generated header; unity batches leave generated code out.
set_source_files_properties(${KADRO_INTERVAL_PARSER_SOURCES} PROPERTIES
  INCLUDE_DIRECTORIES ${KADRO_INTERVAL_PARSER_GEN}
  SKIP_UNITY_BUILD_INCLUSION ON)
# Our YY_FATAL_ERROR throws, which leaves flex's own fatal-error routine unused.
set_source_files_properties(${FLEX_KadroIntervalScanner_OUTPUTS} PROPERTIES COMPILE_OPTIONS -Wno-unused-function)
