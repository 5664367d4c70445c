# Checks of the tree's layout. Plain functions, usable from a configure run
# and from `cmake -P` (the tree's own tests call them on scratch trees).
include_guard(GLOBAL)

# mivo_check_components(ROOT <dir> LISTED <folder>... [UNBUILT <folder>...])
# Fails with a message naming every folder that has a CMakeLists.txt and is
# neither listed nor declared unbuilt: a top-level folder of its own, or a
# folder directly under a top-level folder that has no CMakeLists.txt (a
# subsystem). Folders below a component belong to that component; cmake/,
# tools/, hidden folders and build trees are not looked at.
function(mivo_check_components)
  cmake_parse_arguments(C "" "ROOT" "LISTED;UNBUILT" ${ARGN})
  set(candidates "")
  file(GLOB tops RELATIVE ${C_ROOT} LIST_DIRECTORIES true ${C_ROOT}/*)
  list(SORT tops)
  foreach(top IN LISTS tops)
    if(NOT IS_DIRECTORY ${C_ROOT}/${top} OR top MATCHES "^\\." OR top MATCHES "^(build|cmake|tools)$"
       OR EXISTS ${C_ROOT}/${top}/CMakeCache.txt)
      continue()
    endif()
    if(EXISTS ${C_ROOT}/${top}/CMakeLists.txt)
      list(APPEND candidates ${top})
      continue()
    endif()
    file(GLOB subs RELATIVE ${C_ROOT} LIST_DIRECTORIES true ${C_ROOT}/${top}/*)
    list(SORT subs)
    foreach(sub IN LISTS subs)
      if(IS_DIRECTORY ${C_ROOT}/${sub} AND EXISTS ${C_ROOT}/${sub}/CMakeLists.txt
         AND NOT EXISTS ${C_ROOT}/${sub}/CMakeCache.txt)
        list(APPEND candidates ${sub})
      endif()
    endforeach()
  endforeach()
  set(unlisted "")
  foreach(folder IN LISTS candidates)
    if(NOT folder IN_LIST C_LISTED AND NOT folder IN_LIST C_UNBUILT)
      list(APPEND unlisted ${folder})
    endif()
  endforeach()
  if(unlisted)
    list(JOIN unlisted ", " names)
    message(FATAL_ERROR "Component folders not in MIVO_ALL_COMPONENTS: ${names}. "
      "Add each in dependency order, or to MIVO_UNBUILT_FOLDERS with the reason it is not built.")
  endif()
endfunction()

# mivo_check_subset(SUBSET <folder>... LISTED <folder>...)
# Fails when MIVO_COMPONENTS names a folder that is not a component: a typo
# would otherwise configure nothing for it, silently.
function(mivo_check_subset)
  cmake_parse_arguments(C "" "" "SUBSET;LISTED" ${ARGN})
  set(unknown "")
  foreach(folder IN LISTS C_SUBSET)
    if(NOT folder IN_LIST C_LISTED)
      list(APPEND unknown ${folder})
    endif()
  endforeach()
  if(unknown)
    list(JOIN unknown ", " names)
    message(FATAL_ERROR "MIVO_COMPONENTS names folders that are not in MIVO_ALL_COMPONENTS: ${names}")
  endif()
endfunction()
