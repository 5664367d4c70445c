# Tests of the shading, texture, pulsar, loop, refract, shadow and terrain
# scenes; read at the end of the benchmark directory.
mivo_add_test(NAME fenbench_effect_scenes_text_test LABEL benchmark TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/effect_scenes_text_test.cpp ${PROJECT_SOURCE_DIR}/benchmark/test/test_support.cpp
  LIBS fenbench_framework)
if(TARGET fenbench_effect_scenes_text_test)
  target_include_directories(fenbench_effect_scenes_text_test PRIVATE ${PROJECT_SOURCE_DIR}/benchmark/test)
endif()
