# Helpers that keep each layer's CMakeLists short.

set(KADRO_SRC_ROOT ${CMAKE_SOURCE_DIR}/src)
set(KADRO_TEST_ROOT ${CMAKE_SOURCE_DIR}/tests)

# Where `cmake --install` puts the driver library and its message files, below the prefix: a
# folder of the driver's own, since the library reads its messages from its own directory.
set(KADRO_DRIVER_INSTALL_DIR "lib/velmartalvenorodbc" CACHE STRING
    "Folder below the install prefix for the driver library and its message files")

# kadro_add_layer(<target> [UNITY] [NO_UNITY <regex>...] [EXCLUDE <regex>...]
#                 [SOURCES <extra>...] [DEPENDS <public deps>...] [PRIVATE_DEPENDS <deps>...])
# One static library from every .c/.cpp file below the calling folder. Files are
# globbed so that a new source file needs no CMake edit; the glob is re-checked
# at every build.
#
# A layer exports only its headers under src/Include/<Layer>/, included as
# "<Layer>/Name.h". Its own folder is a PRIVATE include directory: its sources
# see it, its users do not. The folder is recorded on the target so that the
# layer's own tests (kadro_add_tests LAYER) and tools (kadro_use_layer_internals)
# can be let in.
#
# UNITY (with KADRO_UNITY_BUILD) compiles the layer's files 16 to a unit, which roughly
# halves a clean build. Files whose file-local names collide with another file's stay
# on their own: NO_UNITY names them.
function(kadro_add_layer target)
  cmake_parse_arguments(L "UNITY" "" "NO_UNITY;EXCLUDE;SOURCES;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.c ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(rx IN LISTS L_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${rx}")
  endforeach()
  list(APPEND srcs ${L_SOURCES})
  if(srcs)
    add_library(${target} STATIC ${srcs})
    set(scope PUBLIC)
    set(pscope PRIVATE)
    target_include_directories(${target} PUBLIC ${KADRO_SRC_ROOT}/Include PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    if(L_UNITY AND KADRO_UNITY_BUILD)
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
      foreach(rx IN LISTS L_NO_UNITY)
        set(alone ${srcs})
        list(FILTER alone INCLUDE REGEX "${rx}")
        set_source_files_properties(${alone} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endforeach()
    endif()
  else()
    # A layer with no code yet still exists as a target so that users can name it.
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
    set(pscope INTERFACE)
    target_include_directories(${target} INTERFACE ${KADRO_SRC_ROOT}/Include)
  endif()
  set_property(TARGET ${target} PROPERTY KADRO_LAYER_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  if(L_DEPENDS)
    target_link_libraries(${target} ${scope} ${L_DEPENDS})
  endif()
  if(L_PRIVATE_DEPENDS)
    target_link_libraries(${target} ${pscope} ${L_PRIVATE_DEPENDS})
  endif()
endfunction()

# kadro_use_layer_internals(<target> <layer target>)
# Lets a program that belongs to a layer (its tests, fuzz targets, benchmarks) see
# the layer's private folder. No other program should.
function(kadro_use_layer_internals target layer)
  get_target_property(dir ${layer} KADRO_LAYER_DIR)
  if(NOT dir)
    message(FATAL_ERROR "${layer} is not a layer made by kadro_add_layer")
  endif()
  target_include_directories(${target} PRIVATE ${dir})
endfunction()

# kadro_add_tests(<executable> [PG] [ISOLATED] [UNITY] [SHARDS <n>] [LAYER <layer target>]
#                 [LIBS <libs>...] [SOURCES <extra>...] [DEFINES <d>...])
# One GoogleTest executable from every .cpp file in the calling folder.
#
# It is registered with CTest as <n> shards (default KADRO_TEST_SHARDS, 4), named
# <executable>:<i>: each is one process running its share of the program's tests
# (GoogleTest's GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX), so that CTest can spread a
# program over the cores. Starting a process costs about half a second under the
# sanitizers, more than most unit tests take, so a process per test would be most of
# the suite's time. Tests must therefore leave the process as they found it (guards in
# tests/support/ScopedState.h). ISOLATED: one process per test instead, each test
# registered under its own name, for programs whose tests need a fresh process (state
# a test cannot undo, such as libraries loaded into the process).
#
# PG: the tests use the shared throwaway PostgreSQL server that the ctest fixture "pg"
# starts and stops. LAYER: the layer under test, linked, and the one layer whose
# private headers the tests may include.
#
# UNITY: the program's files are compiled a batch at a time (KADRO_TEST_UNITY_BATCH files per
# translation unit). Under the sanitizers a test file spends most of its compile time on
# GoogleTest's templates, which a batch instantiates once instead of once per file. The
# files of such a program must not define the same name twice, anonymous namespaces included.
set(KADRO_TEST_SHARDS 4 CACHE STRING "CTest entries per test program")
set(KADRO_TEST_UNITY_BATCH 8 CACHE STRING "Test files per translation unit of a UNITY test program")

function(kadro_add_tests exe)
  cmake_parse_arguments(T "PG;ISOLATED;UNITY" "LAYER;SHARDS" "LIBS;SOURCES;DEFINES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(APPEND srcs ${T_SOURCES})
  add_executable(${exe} ${srcs})
  if(T_UNITY)
    set_target_properties(${exe} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KADRO_TEST_UNITY_BATCH})
    # GCC takes a fixture in an anonymous namespace of an included file for a header's type.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${exe} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  target_link_libraries(${exe} PRIVATE ${T_LAYER} ${T_LIBS} kadro_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  if(T_LAYER)
    kadro_use_layer_internals(${exe} ${T_LAYER})
  endif()
  if(T_DEFINES)
    target_compile_definitions(${exe} PRIVATE ${T_DEFINES})
  endif()
  set(props "")
  if(T_PG)
    list(APPEND props FIXTURES_REQUIRED pg)
  endif()
  if(T_ISOLATED)
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 600 ${props})
    return()
  endif()
  if(NOT T_SHARDS)
    set(T_SHARDS ${KADRO_TEST_SHARDS})
  endif()
  math(EXPR last "${T_SHARDS} - 1")
  foreach(shard RANGE ${last})
    add_test(NAME ${exe}:${shard} COMMAND ${exe})
    set_tests_properties(${exe}:${shard} PROPERTIES
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${shard}"
      TIMEOUT 1800 ${props})
  endforeach()
endfunction()

# kadro_add_message_files(<target> <folder>)
# A layer's message files (<folder>/<locale>/<file>.xml) copied next to the driver library, where
# the message source looks for them; <target> makes the copies. The driver's library and every
# test library that loads messages from its own directory depend on it. `cmake --install` puts
# them next to the installed library in the same layout.
function(kadro_add_message_files target folder)
  install(DIRECTORY ${folder}/ DESTINATION ${KADRO_DRIVER_INSTALL_DIR} FILES_MATCHING PATTERN "*.xml")
  file(GLOB_RECURSE message_files CONFIGURE_DEPENDS ${folder}/*.xml)
  set(outputs "")
  foreach(message_file IN LISTS message_files)
    file(RELATIVE_PATH relative ${folder} ${message_file})
    set(output ${CMAKE_BINARY_DIR}/lib/${relative})
    add_custom_command(OUTPUT ${output}
                       COMMAND ${CMAKE_COMMAND} -E copy_if_different ${message_file} ${output}
                       DEPENDS ${message_file})
    list(APPEND outputs ${output})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()
