mivo_add_test(NAME fenbench_scene_text_test LABEL benchmark
  SOURCES scene_text_test.cpp ../../test/test_support.cpp
  LIBS fenbench_framework)
if(TARGET fenbench_scene_text_test)
  target_include_directories(fenbench_scene_text_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../../test)
  target_compile_definitions(fenbench_scene_text_test PRIVATE FENBENCH_DATA_DIR="${FENBENCH_DATA_DIR}")
  add_dependencies(fenbench_scene_text_test fenbench_data)
endif()

include(${PROJECT_SOURCE_DIR}/platform/window_manager/cmake/x_test.cmake)
mivo_add_x_test(NAME fenbench_scene_gl_test LABEL benchmark TIMEOUT 240
  SOURCES scene_gl_test.cpp ../../test/test_support.cpp LIBS fenbench_framework)
if(TARGET fenbench_scene_gl_test)
  target_include_directories(fenbench_scene_gl_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../../test)
  target_compile_definitions(fenbench_scene_gl_test PRIVATE FENBENCH_DATA_DIR="${FENBENCH_DATA_DIR}")
  add_dependencies(fenbench_scene_gl_test fenbench_data)
  if(TARGET window_shim)
    set_target_properties(fenbench_scene_gl_test PROPERTIES BUILD_RPATH "$<TARGET_FILE_DIR:window_shim>")
    target_link_options(fenbench_scene_gl_test PRIVATE "LINKER:--enable-new-dtags")
  endif()
endif()

mivo_add_x_test(NAME fenbench_scene_run_test LABEL benchmark TIMEOUT 240
  SOURCES scene_run_test.cpp ../../test/test_support.cpp LIBS fenbench_framework)
if(TARGET fenbench_scene_run_test)
  target_include_directories(fenbench_scene_run_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../../test)
  target_compile_definitions(fenbench_scene_run_test PRIVATE FENBENCH_BIN="$<TARGET_FILE:fenbench>")
  add_dependencies(fenbench_scene_run_test fenbench)
endif()
