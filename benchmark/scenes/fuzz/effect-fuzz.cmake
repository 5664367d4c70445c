# Fuzz target of the effect scenes; read at the end of the benchmark
# directory.
mivo_add_fuzzer(NAME fenbench_effect_scenes_fuzz LABEL benchmark SOURCES ${CMAKE_CURRENT_LIST_DIR}/effect_scenes_fuzz.cpp
  LIBS fenbench_framework CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/fenbench_effect_scenes_fuzz)
