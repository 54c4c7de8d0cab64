# Helpers that give every library and test of the tree the same settings.

# Our own code builds free of warnings: every warning fails the build.
# Third-party and generated code (the protobuf and gRPC sources) is compiled
# with its warnings off and is not affected.
option(BRIX_WERROR "Treat warnings in the project's own code as errors" ON)
set(BRIX_WARNINGS -Wall -Wextra)
if(BRIX_WERROR)
  list(APPEND BRIX_WARNINGS -Werror)
endif()

# Address and undefined-behaviour sanitizers for every target of the tree,
# third-party and generated code included, so that the instrumented objects
# agree; an undefined-behaviour finding ends the program like a memory error.
option(BRIX_SANITIZE "Build with the address and undefined-behaviour sanitizers" OFF)
if(BRIX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Settings every target of the tree links: the include root (headers are
# included from the repository root, "kernel/Bus.h") and generated headers.
add_library(brix_settings INTERFACE)
target_include_directories(brix_settings INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
target_compile_features(brix_settings INTERFACE cxx_std_20)

# brix_library(<name> SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# A static library brix_<name> whose include root is the repository root, so
# headers are included as "kernel/Bus.h".
function(brix_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(brix_${name} STATIC ${ARG_SOURCES})
  target_compile_options(brix_${name} PRIVATE ${BRIX_WARNINGS})
  target_link_libraries(brix_${name} PUBLIC brix_settings ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# brix_gtest(<name> SOURCES ... DEPS ... [PROPERTIES ...])
# One GoogleTest executable registered test by test with CTest. Discovery runs
# before the tests, not after every link, so builds stay fast.
function(brix_gtest name)
  cmake_parse_arguments(ARG "" "WORKING_DIRECTORY" "SOURCES;DEPS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # Test code needs no speed of its own (the code under test keeps the build's
  # optimisation), and -O1 compiles the test templates a good third faster.
  target_compile_options(${name} PRIVATE ${BRIX_WARNINGS} $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
  target_link_libraries(${name} PRIVATE brix_settings ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(NOT ARG_WORKING_DIRECTORY)
    set(ARG_WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY}
    PROPERTIES LABELS ${name} ${ARG_PROPERTIES})
endfunction()

# brix_benchmark(<name> SOURCES ... DEPS ... [RUN_ARGS ...] [RUN_ENVIRONMENT ...])
# A Google Benchmark program in build/bench, also registered as the short CTest
# run bench.<name> (label bench) with RUN_ARGS and RUN_ENVIRONMENT, so that
# none rots; the run asserts no time.
function(brix_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;RUN_ARGS;RUN_ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_compile_options(${name} PRIVATE ${BRIX_WARNINGS})
  target_link_libraries(${name} PRIVATE brix_settings ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  add_test(NAME bench.${name} COMMAND ${name} ${ARG_RUN_ARGS})
  set_tests_properties(bench.${name} PROPERTIES LABELS bench)
  if(ARG_RUN_ENVIRONMENT)
    set_tests_properties(bench.${name} PROPERTIES ENVIRONMENT "${ARG_RUN_ENVIRONMENT}")
  endif()
endfunction()

# brix_fuzzer(<name> TEST <test> LABEL <label> SOURCES ... LIBRARIES ... [INCLUDES ...])
# A libFuzzer program build/tests/<name>, built with clang beside the gcc build
# (only SOURCES are instrumented; LIBRARIES are the gcc-built static libraries
# they need, in link order; shared ones are found through build/lib; INCLUDES
# are further header folders, such as generated ones), and the CTest run
# <test> of 20 seconds over tests/fuzz/corpus beside the caller, labelled
# <label> and fuzz. Set-up installs clang, so a missing compiler fails the
# configure.
find_program(BRIX_CLANGXX NAMES clang++ clang++-14 REQUIRED)
function(brix_fuzzer name)
  cmake_parse_arguments(ARG "" "TEST;LABEL" "SOURCES;LIBRARIES;INCLUDES" ${ARGN})
  set(program ${CMAKE_BINARY_DIR}/tests/${name})
  list(TRANSFORM ARG_INCLUDES PREPEND -I)
  set(files)
  foreach(library IN LISTS ARG_LIBRARIES)
    list(APPEND files $<TARGET_FILE:${library}>)
  endforeach()
  add_custom_command(
    OUTPUT ${program}
    COMMAND ${BRIX_CLANGXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
            -I${PROJECT_SOURCE_DIR} -I${PROJECT_BINARY_DIR} ${ARG_INCLUDES} ${ARG_SOURCES} ${files} -Wl,-rpath,${CMAKE_BINARY_DIR}/lib -ldl -lpthread -o ${program}
    DEPENDS ${ARG_SOURCES} ${ARG_LIBRARIES}
    COMMENT "Building ${name} with clang"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${program})
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/fuzz-corpus)
  file(MAKE_DIRECTORY ${corpus})
  add_test(NAME ${ARG_TEST}
    COMMAND ${program} -max_total_time=20 -timeout=5 -rss_limit_mb=2048
            -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/ ${corpus} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus)
  set_tests_properties(${ARG_TEST} PROPERTIES LABELS "${ARG_LABEL};fuzz" TIMEOUT 120)
endfunction()
