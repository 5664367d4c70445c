# The shading, texture, pulsar, loop, refract, shadow and terrain scenes.
target_sources(fenbench_framework PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/scene-shading.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene-texture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene-pulsar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene-loop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene-refract.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene-shadow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene-terrain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terrain/base-renderer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terrain/passes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terrain/terrain-renderer.cpp
)
target_sources(fenbench_datagen PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/data/gen/effect-scenes-data.cpp)
# Tests and fuzz targets need the targets defined further down.
cmake_language(DEFER CALL include ${CMAKE_CURRENT_SOURCE_DIR}/scenes/test/effect-tests.cmake)
cmake_language(DEFER CALL include ${CMAKE_CURRENT_SOURCE_DIR}/scenes/fuzz/effect-fuzz.cmake)
