# Runs the component checks on a scratch tree, each in a cmake process of
# its own so that a fatal error can be seen:
#   cmake -DMIVO_TREE_CMAKE=<cmake/MivoTree.cmake> -DWORK=<dir> -P components_test.cmake
# Lists are passed with commas in place of semicolons.
cmake_minimum_required(VERSION 3.25)
if(CHECK)
  include(${MIVO_TREE_CMAKE})
  foreach(var LISTED UNBUILT SUBSET)
    string(REPLACE "," ";" ${var} "${${var}}")
  endforeach()
  if(CHECK STREQUAL "components")
    mivo_check_components(ROOT ${ROOT} LISTED ${LISTED} UNBUILT ${UNBUILT})
  else()
    mivo_check_subset(SUBSET ${SUBSET} LISTED ${LISTED})
  endif()
  return()
endif()

file(REMOVE_RECURSE ${WORK})
# sub/ is a subsystem; top/ and listed_top/ are top-level components, whose
# own sub-folders are theirs; build/, cmake/, tools/, hidden folders and
# build trees are never components.
foreach(folder sub/listed sub/unlisted sub/skipped top listed_top listed_top/part build/x .hidden/x cmake/x
               tools/x out/CMakeFiles/x sub/no_cmake)
  file(MAKE_DIRECTORY ${WORK}/tree/${folder})
  if(NOT folder STREQUAL "sub/no_cmake")
    file(WRITE ${WORK}/tree/${folder}/CMakeLists.txt "")
  endif()
endforeach()
file(WRITE ${WORK}/tree/out/CMakeCache.txt "")
file(WRITE ${WORK}/tree/sub/out/CMakeCache.txt "")
file(WRITE ${WORK}/tree/sub/out/CMakeLists.txt "")

# run_check(<name> <expected error, a regular expression; empty: success> <-D arguments>...)
function(run_check name expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -DMIVO_TREE_CMAKE=${MIVO_TREE_CMAKE} -DROOT=${WORK}/tree ${ARGN}
                          -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
                  RESULT_VARIABLE result ERROR_VARIABLE error OUTPUT_QUIET)
  string(REGEX REPLACE "[ \n]+" " " error "${error}")
  if(expected STREQUAL "")
    if(NOT result EQUAL 0)
      message(SEND_ERROR "${name}: expected success, got: ${error}")
    endif()
  elseif(result EQUAL 0 OR NOT error MATCHES "${expected}")
    message(SEND_ERROR "${name}: expected a failure matching '${expected}', got (${result}): ${error}")
  endif()
endfunction()

run_check(unlisted_in_subsystem "not in MIVO_ALL_COMPONENTS: sub/skipped, sub/unlisted\\."
  -DCHECK=components -DLISTED=sub/listed,top,listed_top)
run_check(unlisted_top_level "not in MIVO_ALL_COMPONENTS: top\\."
  -DCHECK=components -DLISTED=sub/listed,sub/unlisted,sub/skipped,listed_top)
run_check(all_listed_or_unbuilt ""
  -DCHECK=components -DLISTED=sub/listed,top,listed_top,sub/unlisted -DUNBUILT=sub/skipped)
run_check(subset_names_an_unknown_folder "not in MIVO_ALL_COMPONENTS: sub/lsted"
  -DCHECK=subset -DSUBSET=sub/listed,sub/lsted -DLISTED=sub/listed,top)
run_check(subset_of_listed_folders ""
  -DCHECK=subset -DSUBSET=top -DLISTED=sub/listed,top)
file(REMOVE_RECURSE ${WORK})
