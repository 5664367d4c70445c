# Tests of the buffer, build, bump, grid, effect2d, desktop and jellyfish
# scenes; read at the end of the benchmark directory.
mivo_add_test(NAME fenbench_scene_text_test LABEL benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/scene_text_test.cpp ${CMAKE_CURRENT_LIST_DIR}/../../test/test_support.cpp
  LIBS fenbench_framework)
if(TARGET fenbench_scene_text_test)
  target_include_directories(fenbench_scene_text_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../test)
  target_compile_definitions(fenbench_scene_text_test PRIVATE FENBENCH_DATA_DIR="${FENBENCH_DATA_DIR}")
  add_dependencies(fenbench_scene_text_test fenbench_data)
endif()

include(${PROJECT_SOURCE_DIR}/platform/window_manager/cmake/x_test.cmake)
# Mesa's X11 path leaks xcb replies; the framework's suppressions hold here.
mivo_add_x_test(NAME fenbench_scene_gl_test LABEL benchmark TIMEOUT 240
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/scene_gl_test.cpp ${CMAKE_CURRENT_LIST_DIR}/../../test/test_support.cpp LIBS fenbench_framework
  ENV "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/../../test/lsan.supp")
if(TARGET fenbench_scene_gl_test)
  target_include_directories(fenbench_scene_gl_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../test)
  target_compile_definitions(fenbench_scene_gl_test PRIVATE FENBENCH_DATA_DIR="${FENBENCH_DATA_DIR}")
  add_dependencies(fenbench_scene_gl_test fenbench_data)
  fenbench_find_shim(fenbench_scene_gl_test)
endif()

mivo_add_x_test(NAME fenbench_scene_run_test LABEL benchmark TIMEOUT 240
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/scene_run_test.cpp ${CMAKE_CURRENT_LIST_DIR}/../../test/test_support.cpp LIBS fenbench_framework
  ENV "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/../../test/lsan.supp")
if(TARGET fenbench_scene_run_test)
  target_include_directories(fenbench_scene_run_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../test)
  target_compile_definitions(fenbench_scene_run_test PRIVATE FENBENCH_BIN="$<TARGET_FILE:fenbench>")
  add_dependencies(fenbench_scene_run_test fenbench)
endif()

# The ideas scene: its geometry and clock, a real window, and whole runs.
mivo_add_test(NAME fenbench_ideas_text_test LABEL benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ideas_text_test.cpp LIBS fenbench_framework)
mivo_add_x_test(NAME fenbench_ideas_gl_test LABEL benchmark TIMEOUT 240
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ideas_gl_test.cpp ${CMAKE_CURRENT_LIST_DIR}/../../test/test_support.cpp LIBS fenbench_framework
  ENV "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/../../test/lsan.supp")
if(TARGET fenbench_ideas_gl_test)
  target_include_directories(fenbench_ideas_gl_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../test)
  target_compile_definitions(fenbench_ideas_gl_test PRIVATE FENBENCH_DATA_DIR="${FENBENCH_DATA_DIR}")
  add_dependencies(fenbench_ideas_gl_test fenbench_data)
  fenbench_find_shim(fenbench_ideas_gl_test)
endif()
mivo_add_x_test(NAME fenbench_ideas_run_test LABEL benchmark TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ideas_run_test.cpp ${CMAKE_CURRENT_LIST_DIR}/../../test/test_support.cpp LIBS fenbench_framework
  ENV "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/../../test/lsan.supp")
if(TARGET fenbench_ideas_run_test)
  target_include_directories(fenbench_ideas_run_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../test)
  target_compile_definitions(fenbench_ideas_run_test PRIVATE FENBENCH_BIN="$<TARGET_FILE:fenbench>")
  add_dependencies(fenbench_ideas_run_test fenbench)
endif()
