# mivo_add_x_test(NAME n LABEL l SOURCES ... [LIBS ...] [ENV ...] [TIMEOUT s])
# A GoogleTest binary that runs inside its own Xvfb server. The server picks
# its display number itself; X tests still share one lock, so software GL
# rendering does not crowd out the rest of the suite.
include_guard(GLOBAL)
find_program(XVFB_EXECUTABLE Xvfb)

function(mivo_add_x_test)
  cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(MIVO_FUZZ)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} mivo_test_support GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(XVFB_EXECUTABLE)
    add_test(NAME ${T_NAME} COMMAND ${PROJECT_SOURCE_DIR}/tools/with-xvfb.sh $<TARGET_FILE:${T_NAME}>)
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABEL}" TIMEOUT ${T_TIMEOUT}
    RESOURCE_LOCK xvfb ENVIRONMENT "LIBGL_ALWAYS_SOFTWARE=1;${T_ENV}")
endfunction()
