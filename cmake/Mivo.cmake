# Project conventions: tests, benchmarks and fuzz targets.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/ModuleShell.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/MivoTree.cmake)

option(MIVO_FUZZ "Build libFuzzer targets (clang only)" OFF)
set(MIVO_SANITIZE "" CACHE STRING "Sanitizer build: address (ASan+UBSan), thread, or empty")

if(MIVO_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(MIVO_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(MIVO_FUZZ)
  # Every object is instrumented for coverage; only fuzz targets link the
  # libFuzzer driver.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # C programs linked against instrumented C++ libraries need the C++ part
  # of the UBSan runtime too.
  add_link_options("$<$<LINK_LANGUAGE:C>:-fsanitize-link-c++-runtime;-lstdc++>")
endif()

find_package(GTest REQUIRED)
find_package(benchmark QUIET)
find_package(Threads REQUIRED)

set_property(GLOBAL PROPERTY MIVO_FUZZ_TARGETS "")

# What every test and fuzz binary shares: waiting for other threads and
# processes, the names of this process's threads, scratch directories.
add_library(mivo_test_support INTERFACE)
target_include_directories(mivo_test_support INTERFACE ${PROJECT_SOURCE_DIR}/tools/testing/include)

# What every benchmark binary shares: the reporter that keeps its runs.
if(benchmark_FOUND AND NOT TARGET mivo_bench_support)
  add_library(mivo_bench_support INTERFACE)
  target_include_directories(mivo_bench_support INTERFACE ${PROJECT_SOURCE_DIR}/tools/bench/include)
  target_link_libraries(mivo_bench_support INTERFACE benchmark::benchmark)
endif()

# mivo_add_test(NAME <name> LABEL <label> SOURCES ... [LIBS ...] [ENV ...] [TIMEOUT s] [RUN_SERIAL])
# A GoogleTest binary registered with CTest under the subsystem's label.
function(mivo_add_test)
  cmake_parse_arguments(T "RUN_SERIAL" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(MIVO_FUZZ)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} mivo_test_support GTest::gtest GTest::gtest_main GTest::gmock
                        Threads::Threads)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  _mivo_defer_private_gst_registries()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABEL}" TIMEOUT ${T_TIMEOUT})
  if(T_ENV)
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${T_ENV}")
  endif()
  if(T_RUN_SERIAL)
    set_tests_properties(${T_NAME} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

# mivo_add_bench(NAME <name> SOURCES ... [LIBS ...])
# A Google Benchmark binary: always built, never run as a test.
function(mivo_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(MIVO_FUZZ OR NOT benchmark_FOUND OR MIVO_SANITIZE)
    return()
  endif()
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} mivo_bench_support Threads::Threads)
endfunction()

# The replay driver of every fuzz target outside the fuzz build, compiled once.
if(NOT MIVO_FUZZ)
  add_library(mivo_fuzz_replay OBJECT ${CMAKE_CURRENT_LIST_DIR}/fuzz_replay.cpp)
endif()

# mivo_add_fuzzer(NAME <name> LABEL <label> SOURCES ... [LIBS ...] CORPUS <dir> [LAUNCHER <program>])
# The sources define LLVMFuzzerTestOneInput. In the fuzz build the target is
# a libFuzzer binary listed for .ci/run; elsewhere it links a replay driver
# and runs every file of its corpus as a CTest. LAUNCHER is a program that
# .ci/run runs the fuzzer through (one that sets up its environment).
function(mivo_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;LABEL;CORPUS;LAUNCHER" "SOURCES;LIBS" ${ARGN})
  if(NOT IS_ABSOLUTE "${F_CORPUS}")
    set(F_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/${F_CORPUS})
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS} mivo_test_support Threads::Threads)
  if(MIVO_FUZZ)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    # One line each: binary, corpus and the launcher if any. No trailing
    # blank: xargs -L would join the next line to it.
    set(line "$<TARGET_FILE:${F_NAME}> ${F_CORPUS}")
    if(F_LAUNCHER)
      string(APPEND line " ${F_LAUNCHER}")
    endif()
    set_property(GLOBAL APPEND PROPERTY MIVO_FUZZ_TARGETS "${line}")
  else()
    target_link_libraries(${F_NAME} PRIVATE mivo_fuzz_replay)
    add_test(NAME ${F_NAME}_replay COMMAND ${F_NAME} ${F_CORPUS})
    _mivo_defer_private_gst_registries()
    set_tests_properties(${F_NAME}_replay PROPERTIES LABELS "${F_LABEL};fuzz" TIMEOUT 300)
  endif()
endfunction()

function(mivo_write_fuzz_list)
  get_property(targets GLOBAL PROPERTY MIVO_FUZZ_TARGETS)
  list(JOIN targets "\n" content)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz_targets.txt CONTENT "${content}\n")
endfunction()

# mivo_check_exports(TARGET <shared library> SYMBOLS <list file> [LABEL <label>] [OWN_VERSION_SCRIPT])
# The list is the library's whole export table: one symbol a line (C++ names
# mangled, as nm prints them), '#' starts a comment. The library is linked
# with a version script made from the list, so nothing else leaves it, and
# the test <target>_exports fails when a listed name is not exported or an
# unlisted one is. OWN_VERSION_SCRIPT keeps the library's own version script
# (one with patterns, say) and only adds the test.
function(mivo_check_exports)
  cmake_parse_arguments(E "OWN_VERSION_SCRIPT" "TARGET;SYMBOLS;LABEL" "" ${ARGN})
  if(NOT IS_ABSOLUTE "${E_SYMBOLS}")
    set(E_SYMBOLS ${CMAKE_CURRENT_SOURCE_DIR}/${E_SYMBOLS})
  endif()
  # The tree's export test compares the library with the same list.
  set_property(TARGET ${E_TARGET} PROPERTY MIVO_EXPORT_LIST ${E_SYMBOLS})
  if(NOT E_OWN_VERSION_SCRIPT)
    file(STRINGS ${E_SYMBOLS} lines)
    set(names "")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "#.*" "" line "${line}")
      string(STRIP "${line}" line)
      if(line)
        string(APPEND names "    ${line};\n")
      endif()
    endforeach()
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${E_TARGET}.version)
    file(CONFIGURE OUTPUT ${script} CONTENT "{\n  global:\n${names}  local: *;\n};\n" @ONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${E_SYMBOLS})
    target_link_options(${E_TARGET} PRIVATE "LINKER:--version-script=${script}")
    set_property(TARGET ${E_TARGET} APPEND PROPERTY LINK_DEPENDS ${script})
  endif()
  if(MIVO_FUZZ)
    return()
  endif()
  if(NOT E_LABEL)
    set(E_LABEL tree)
  endif()
  add_test(NAME ${E_TARGET}_exports
    COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/check_exports.sh $<TARGET_FILE:${E_TARGET}> ${E_SYMBOLS})
  set_tests_properties(${E_TARGET}_exports PROPERTIES LABELS "${E_LABEL}")
endfunction()

# mivo_exclude_from_tsan(REASON <reason> TESTS <test>...)
# Tests that ThreadSanitizer cannot judge get the label "no_tsan", which the
# TSan stage of .ci/run leaves out. Only these reasons are accepted:
#   gst_streaming: GStreamer's streaming threads hand buffers, events and
#     messages over under GLib's GMutex and GCond, which the system GLib
#     (not instrumented) builds on raw futexes; TSan sees none of that
#     locking and reports every hand-over as a race.
#   mesa_rasterizer: Mesa's software rasteriser (the system's swrast_dri,
#     not instrumented) runs worker threads of its own and tears its scene
#     queues down from the drawing thread; TSan sees their locks only in
#     part and reports Mesa's own hand-overs as races. Tests that draw a
#     single GL context on one thread without those workers are judged.
# Tests that start no GStreamer pipeline (message parsing, the description
# fuzzers) run under TSan as usual.
function(mivo_exclude_from_tsan)
  cmake_parse_arguments(X "" "REASON" "TESTS" ${ARGN})
  if(NOT X_REASON STREQUAL "gst_streaming" AND NOT X_REASON STREQUAL "mesa_rasterizer")
    message(FATAL_ERROR "mivo_exclude_from_tsan: no such reason '${X_REASON}'; add it, with why, in cmake/Mivo.cmake")
  endif()
  foreach(name IN LISTS X_TESTS)
    if(TEST ${name})
      set_property(TEST ${name} APPEND PROPERTY LABELS no_tsan)
    endif()
  endforeach()
endfunction()

# Dependencies on targets that folders read later may add (plug-ins a test
# loads at run time): added once every folder is read, so that building the
# one test builds them too. Those the chosen subset leaves out are skipped.
function(mivo_add_dependencies_once_defined target)
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY \"${CMAKE_SOURCE_DIR}\" CALL _mivo_add_defined_dependencies ${target} ${ARGN})")
endfunction()

function(_mivo_add_defined_dependencies target)
  foreach(dependency IN LISTS ARGN)
    if(TARGET ${dependency})
      add_dependencies(${target} ${dependency})
    endif()
  endforeach()
endfunction()

# Every test that runs on the GStreamer prefix gets a registry of its own,
# a link to the warmed one until a process of the test rewrites it (GStreamer
# writes a new file and renames it over the link). Sharing one registry let
# a test that could not load some plug-ins mark them unloadable for every
# later test on the machine. Runs at the end of each folder that adds tests.
function(mivo_private_gst_registries)
  if(NOT MIVO_GST_STATE_DIR)
    return()
  endif()
  set(registries ${MIVO_GST_STATE_DIR}/test-registries)
  file(MAKE_DIRECTORY ${registries})
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} ENVIRONMENT env)
    if(NOT env OR NOT env MATCHES "MIVO_GST_WARM_REGISTRY=" OR env MATCHES "GST_REGISTRY_1_0=")
      continue()
    endif()
    set(registry ${registries}/${test}.bin)
    file(REMOVE ${registry})
    file(CREATE_LINK ${MIVO_GST_STATE_DIR}/registry.bin ${registry} SYMBOLIC)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "GST_REGISTRY_1_0=${registry}")
  endforeach()
endfunction()

function(_mivo_defer_private_gst_registries)
  get_property(deferred DIRECTORY PROPERTY MIVO_GST_REGISTRIES_DEFERRED)
  if(NOT deferred)
    set_property(DIRECTORY PROPERTY MIVO_GST_REGISTRIES_DEFERRED TRUE)
    cmake_language(DEFER CALL mivo_private_gst_registries)
  endif()
endfunction()
