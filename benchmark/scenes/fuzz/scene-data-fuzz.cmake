# Fuzz target of the scene data readers; read at the end of the benchmark
# directory, once fenbench_data exists.
mivo_add_fuzzer(NAME fenbench_scene_data_fuzz LABEL benchmark SOURCES ${CMAKE_CURRENT_LIST_DIR}/scene_data_fuzz.cpp
  LIBS fenbench_framework CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/fenbench_scene_data_fuzz)
target_compile_definitions(fenbench_scene_data_fuzz PRIVATE FENBENCH_DATA_DIR="${FENBENCH_DATA_DIR}")
