# Tests of the shading, texture, pulsar, loop, refract, shadow and terrain
# scenes; read at the end of the benchmark directory.
mivo_add_test(NAME fenbench_effect_scenes_text_test LABEL benchmark TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/effect_scenes_text_test.cpp ${PROJECT_SOURCE_DIR}/benchmark/test/test_support.cpp
  LIBS fenbench_framework)
if(TARGET fenbench_effect_scenes_text_test)
  target_include_directories(fenbench_effect_scenes_text_test PRIVATE ${PROJECT_SOURCE_DIR}/benchmark/test)
  target_compile_definitions(fenbench_effect_scenes_text_test PRIVATE
    FENBENCH_SHADER_DIR="${PROJECT_SOURCE_DIR}/benchmark/data/shaders")
endif()

include(${PROJECT_SOURCE_DIR}/platform/window_manager/cmake/x_test.cmake)
mivo_add_x_test(NAME fenbench_effect_scenes_gl_test LABEL benchmark TIMEOUT 240
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/effect_scenes_gl_test.cpp ${PROJECT_SOURCE_DIR}/benchmark/test/test_support.cpp
  LIBS fenbench_framework)
if(TARGET fenbench_effect_scenes_gl_test)
  target_include_directories(fenbench_effect_scenes_gl_test PRIVATE ${PROJECT_SOURCE_DIR}/benchmark/test)
  target_compile_definitions(fenbench_effect_scenes_gl_test PRIVATE FENBENCH_DATA_DIR="${FENBENCH_DATA_DIR}")
  add_dependencies(fenbench_effect_scenes_gl_test fenbench_data)
  fenbench_find_shim(fenbench_effect_scenes_gl_test)
endif()

mivo_add_x_test(NAME fenbench_effect_scenes_run_test LABEL benchmark TIMEOUT 240
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/effect_scenes_run_test.cpp ${PROJECT_SOURCE_DIR}/benchmark/test/test_support.cpp
  LIBS fenbench_framework)
if(TARGET fenbench_effect_scenes_run_test)
  target_include_directories(fenbench_effect_scenes_run_test PRIVATE ${PROJECT_SOURCE_DIR}/benchmark/test)
  target_compile_definitions(fenbench_effect_scenes_run_test PRIVATE FENBENCH_BIN="$<TARGET_FILE:fenbench>")
  add_dependencies(fenbench_effect_scenes_run_test fenbench fenbench_data)
endif()
