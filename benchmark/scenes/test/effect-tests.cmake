# Tests of the shading, texture, pulsar, loop, refract, shadow and terrain
# scenes; read at the end of the benchmark directory.
set(dir ${CMAKE_CURRENT_LIST_DIR})
fenbench_add_scene_test(NAME fenbench_effect_scenes_text_test TIMEOUT 60 SOURCES ${dir}/effect_scenes_text_test.cpp
  DEFINITIONS FENBENCH_SHADER_DIR="${PROJECT_SOURCE_DIR}/benchmark/data/shaders")
fenbench_add_scene_test(NAME fenbench_effect_scenes_gl_test TIMEOUT 240 SOURCES ${dir}/effect_scenes_gl_test.cpp
  X DATA SHIM)
fenbench_add_scene_test(NAME fenbench_effect_scenes_run_test TIMEOUT 240 SOURCES ${dir}/effect_scenes_run_test.cpp
  X BIN DEPENDS fenbench_data)
