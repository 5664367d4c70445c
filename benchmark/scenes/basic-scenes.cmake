# The buffer, build, bump, grid, effect2d and desktop scenes and their data.
target_sources(fenbench_framework PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/scene-buffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene-grid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene-conditionals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene-function.cpp
)
target_sources(fenbench_framework PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/scene-build.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene-bump.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene-model-common.cpp
)
target_sources(fenbench_datagen PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/data/gen/basic-scenes-data.cpp)
target_sources(fenbench_framework PRIVATE ${CMAKE_CURRENT_LIST_DIR}/scene-effect-2d.cpp)
target_sources(fenbench_framework PRIVATE ${CMAKE_CURRENT_LIST_DIR}/scene-desktop.cpp)
target_sources(fenbench_framework PRIVATE ${CMAKE_CURRENT_LIST_DIR}/scene-jellyfish.cpp)
target_sources(fenbench_framework PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/scene-ideas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene-ideas/table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene-ideas/logo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene-ideas/lamp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene-ideas/i.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene-ideas/d.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene-ideas/e.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene-ideas/a.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene-ideas/s.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene-ideas/n.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene-ideas/m.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene-ideas/o.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene-ideas/t.cpp
)
cmake_language(DEFER CALL include ${CMAKE_CURRENT_SOURCE_DIR}/scenes/fuzz/scene-data-fuzz.cmake)
# The tests use fenbench_find_shim, defined further down.
cmake_language(DEFER CALL include ${CMAKE_CURRENT_SOURCE_DIR}/scenes/test/basic-tests.cmake)
