# Tests of the buffer, build, bump, grid, effect2d, desktop and jellyfish
# scenes, and of the ideas scene (its geometry and clock, a real window, and
# whole runs); read at the end of the benchmark directory.
set(dir ${CMAKE_CURRENT_LIST_DIR})
fenbench_add_scene_test(NAME fenbench_scene_text_test SOURCES ${dir}/scene_text_test.cpp DATA)
fenbench_add_scene_test(NAME fenbench_scene_gl_test TIMEOUT 240 SOURCES ${dir}/scene_gl_test.cpp X LSAN DATA SHIM)
fenbench_add_scene_test(NAME fenbench_scene_run_test TIMEOUT 240 SOURCES ${dir}/scene_run_test.cpp X LSAN BIN)
fenbench_add_scene_test(NAME fenbench_ideas_text_test SOURCES ${dir}/ideas_text_test.cpp)
fenbench_add_scene_test(NAME fenbench_ideas_gl_test TIMEOUT 240 SOURCES ${dir}/ideas_gl_test.cpp X LSAN DATA SHIM)
fenbench_add_scene_test(NAME fenbench_ideas_run_test TIMEOUT 300 SOURCES ${dir}/ideas_run_test.cpp X LSAN BIN)
