# Script module shells: shared libraries that register a module with the
# script engine and hand out the script and bytecode they embed.
include_guard(GLOBAL)

# Node.js with its Node-API headers (include/node beside the bin holding
# node) builds the shells and runs their tests.
function(mivo_require_node)
  if(MIVO_NODE AND MIVO_NODE_API_INCLUDE)
    return()
  endif()
  find_program(MIVO_NODE node)
  if(NOT MIVO_NODE)
    message(FATAL_ERROR "Module shells need Node.js: no 'node' on the PATH")
  endif()
  get_filename_component(node_real ${MIVO_NODE} REALPATH)
  get_filename_component(node_prefix ${node_real} DIRECTORY)
  get_filename_component(node_prefix ${node_prefix} DIRECTORY)
  find_path(MIVO_NODE_API_INCLUDE node_api.h HINTS ${node_prefix}/include/node NO_DEFAULT_PATH)
  if(NOT MIVO_NODE_API_INCLUDE)
    message(FATAL_ERROR "Module shells need the Node-API headers: no node_api.h in ${node_prefix}/include/node")
  endif()
endfunction()

set(MIVO_MODULE_SHELL_TEMPLATES ${CMAKE_CURRENT_LIST_DIR}/module_shell)
set_property(GLOBAL PROPERTY MIVO_MODULE_SHELLS "")

# mivo_add_module_shell(<library> MODULE <name> REGISTRATION NAPI|NATIVE
#                       FILE_NAME <record file name> SCRIPT <script>
#                       [EXPORTS <local>=<export>...])
# The shared library lib<library>.so, in <build>/module_shells: a payload
# written by script_payload from the script (the module record's field
# named after the script's path in the tree), both payloads embedded by
# one assembly file, and a generated source with the record, the static
# constructor NAPI_<M>_AutoRegister and the getters NAPI_<M>_GetJSCode and
# NAPI_<M>_GetQEXOCode (<M>: the module name, "." replaced by "_"). Without
# EXPORTS the module exports "default" from "*default*".
#
# The bytecode-only form embeds no script and registers a record of
# version 1 without a file name:
# mivo_add_module_shell(<library> MODULE <name> BYTECODE_ONLY
#                       REGISTER_FUNCTION <constructor> SCRIPT <script>
#                       [GETTER_SYMBOL <M>] [LOCAL_RECORD] [START_GATED]
#                       [EXPORTS <local>=<export>...])
# REGISTER_FUNCTION names the static constructor; GETTER_SYMBOL replaces
# the <M> derived from the module name; LOCAL_RECORD makes the record a
# function-local static of the constructor; START_GATED makes the getter
# write nothing when the start pointer is null.
function(mivo_add_module_shell library)
  cmake_parse_arguments(S "BYTECODE_ONLY;LOCAL_RECORD;START_GATED"
    "MODULE;REGISTRATION;FILE_NAME;SCRIPT;REGISTER_FUNCTION;GETTER_SYMBOL" "EXPORTS" ${ARGN})
  if(S_BYTECODE_ONLY)
    mivo_add_bytecode_module_shell(${library})
    return()
  endif()
  if(NOT S_MODULE OR NOT S_FILE_NAME OR NOT S_SCRIPT OR NOT S_REGISTRATION MATCHES "^(NAPI|NATIVE)$")
    message(FATAL_ERROR "mivo_add_module_shell(${library}): MODULE, FILE_NAME, SCRIPT and REGISTRATION NAPI|NATIVE")
  endif()
  if(NOT TARGET script_payload)
    message(FATAL_ERROR "mivo_add_module_shell(${library}): the payload writer is missing: configure script_modules first")
  endif()
  mivo_require_node()
  get_filename_component(script ${S_SCRIPT} ABSOLUTE)
  file(RELATIVE_PATH source_path ${PROJECT_SOURCE_DIR} ${script})
  string(REPLACE "." "_" MODULE_SHELL_SYMBOL ${S_MODULE})
  set(MODULE_SHELL_NAME ${S_MODULE})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${library}_shell)

  set(exports)
  foreach(pair IN LISTS S_EXPORTS)
    list(APPEND exports --export=${pair})
  endforeach()
  set(qexo ${dir}/${library}.qexo)
  add_custom_command(OUTPUT ${qexo}
    COMMAND script_payload --source=${source_path} ${exports} ${script} ${qexo}
    DEPENDS script_payload ${script}
    COMMENT "Writing the bytecode payload of ${S_MODULE}"
    VERBATIM)

  set(MODULE_SHELL_QEXO ${qexo})
  set(MODULE_SHELL_SCRIPT ${script})
  configure_file(${MIVO_MODULE_SHELL_TEMPLATES}/payload.S.in ${dir}/module_shell_payload.S @ONLY)
  set_source_files_properties(${dir}/module_shell_payload.S PROPERTIES OBJECT_DEPENDS "${qexo};${script}")

  if(S_REGISTRATION STREQUAL "NAPI")
    set(MODULE_SHELL_INCLUDE "#include <node_api.h>")
    set(MODULE_SHELL_RECORD "napi_module g_module = {
    0,                      // nm_version
    0,                      // nm_flags
    \"${S_FILE_NAME}\",  // nm_filename
    nullptr,                // nm_register_func: the shell has none
    \"${S_MODULE}\",  // nm_modname
    nullptr,                // nm_priv
    {nullptr, nullptr, nullptr, nullptr},
};

__attribute__((constructor)) void NAPI_${MODULE_SHELL_SYMBOL}_AutoRegister()
{
    napi_module_register(&g_module);
}")
  else()
    set(MODULE_SHELL_INCLUDE "#include \"native_module_manager.h\"")
    set(MODULE_SHELL_RECORD "// The record lives for the call only: the manager copies what it keeps.
__attribute__((constructor)) void NAPI_${MODULE_SHELL_SYMBOL}_AutoRegister()
{
    MIVO::NativeModule module;
    module.name = \"${S_MODULE}\";
    module.fileName = \"${S_FILE_NAME}\";
    MIVO::NativeModuleManager::GetInstance()->Register(&module);
}")
  endif()
  configure_file(${MIVO_MODULE_SHELL_TEMPLATES}/shell.cpp.in ${dir}/module_shell.cpp @ONLY)

  add_library(${library} SHARED ${dir}/module_shell.cpp ${dir}/module_shell_payload.S ${qexo})
  set_target_properties(${library} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/module_shells
    CXX_VISIBILITY_PRESET hidden
    LINK_DEPENDS ${MIVO_MODULE_SHELL_TEMPLATES}/shell_exports.map)
  # Where its payloads are assembled from, for libraries that embed the same.
  set_target_properties(${library} PROPERTIES MIVO_SHELL_PAYLOAD_ASM ${dir}/module_shell_payload.S
                                              MIVO_SHELL_PAYLOAD_INPUTS "${qexo};${script}")
  target_include_directories(${library} PRIVATE ${MIVO_NODE_API_INCLUDE})
  target_compile_options(${library} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra>)
  # napi_module_register stays undefined: the host that loads the shell has it.
  target_link_options(${library} PRIVATE -Wl,--version-script=${MIVO_MODULE_SHELL_TEMPLATES}/shell_exports.map)
  if(S_REGISTRATION STREQUAL "NATIVE")
    target_link_libraries(${library} PRIVATE script_engine)
  endif()

  set_property(GLOBAL APPEND PROPERTY MIVO_MODULE_SHELLS
    "${library}|${S_MODULE}|${S_REGISTRATION}|${S_FILE_NAME}|${script}")
endfunction()

# Writes <file>: one line per shell added so far,
# "<library file>|<module>|<NAPI or NATIVE>|<record file name>|<script>".
function(mivo_write_module_shell_list file)
  get_property(shells GLOBAL PROPERTY MIVO_MODULE_SHELLS)
  set(content "")
  foreach(row IN LISTS shells)
    string(REPLACE "|" ";" fields "${row}")
    list(GET fields 0 library)
    list(REMOVE_AT fields 0)
    list(JOIN fields "|" rest)
    string(APPEND content "$<TARGET_FILE:${library}>|${rest}\n")
  endforeach()
  file(GENERATE OUTPUT ${file} CONTENT "${content}")
endfunction()

# The bytecode-only form of mivo_add_module_shell; takes its S_ variables.
macro(mivo_add_bytecode_module_shell library)
  if(NOT S_MODULE OR NOT S_SCRIPT OR NOT S_REGISTER_FUNCTION OR S_FILE_NAME OR S_REGISTRATION)
    message(FATAL_ERROR "mivo_add_module_shell(${library} BYTECODE_ONLY): MODULE, REGISTER_FUNCTION and SCRIPT, no FILE_NAME or REGISTRATION")
  endif()
  if(NOT TARGET script_payload)
    message(FATAL_ERROR "mivo_add_module_shell(${library}): the payload writer is missing: configure script_modules first")
  endif()
  mivo_require_node()
  get_filename_component(script ${S_SCRIPT} ABSOLUTE)
  file(RELATIVE_PATH source_path ${PROJECT_SOURCE_DIR} ${script})
  if(S_GETTER_SYMBOL)
    set(MODULE_SHELL_SYMBOL ${S_GETTER_SYMBOL})
  else()
    string(REPLACE "." "_" MODULE_SHELL_SYMBOL ${S_MODULE})
  endif()
  set(MODULE_SHELL_NAME ${S_MODULE})
  set(MODULE_SHELL_REGISTER ${S_REGISTER_FUNCTION})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${library}_shell)

  set(exports)
  foreach(pair IN LISTS S_EXPORTS)
    list(APPEND exports --export=${pair})
  endforeach()
  set(qexo ${dir}/${library}.qexo)
  add_custom_command(OUTPUT ${qexo}
    COMMAND script_payload --source=${source_path} ${exports} ${script} ${qexo}
    DEPENDS script_payload ${script}
    COMMENT "Writing the bytecode payload of ${S_MODULE}"
    VERBATIM)

  set(MODULE_SHELL_QEXO ${qexo})
  configure_file(${MIVO_MODULE_SHELL_TEMPLATES}/payload_bytecode.S.in ${dir}/module_shell_payload.S @ONLY)
  set_source_files_properties(${dir}/module_shell_payload.S PROPERTIES OBJECT_DEPENDS "${qexo}")

  set(MODULE_SHELL_RECORD_VALUE "{
    1,                      // nm_version
    0,                      // nm_flags
    nullptr,                // nm_filename: none
    nullptr,                // nm_register_func: the shell has none
    \"${S_MODULE}\",  // nm_modname
    nullptr,                // nm_priv
    {nullptr, nullptr, nullptr, nullptr},
}")
  if(S_LOCAL_RECORD)
    set(MODULE_SHELL_RECORD "__attribute__((constructor)) void ${S_REGISTER_FUNCTION}()
{
    static napi_module module = ${MODULE_SHELL_RECORD_VALUE};
    napi_module_register(&module);
}")
  else()
    set(MODULE_SHELL_RECORD "napi_module g_module = ${MODULE_SHELL_RECORD_VALUE};

__attribute__((constructor)) void ${S_REGISTER_FUNCTION}()
{
    napi_module_register(&g_module);
}")
  endif()
  if(S_START_GATED)
    set(MODULE_SHELL_GETTER_BODY "    // Without a place for the start there is nothing to hand out.
    if (buf == nullptr) {
        return;
    }
    *buf = mivo_shell_bytecode;
    if (length != nullptr) {
        *length = mivo_shell_bytecode_length;
    }")
  else()
    set(MODULE_SHELL_GETTER_BODY "    if (buf != nullptr) {
        *buf = mivo_shell_bytecode;
    }
    if (length != nullptr) {
        *length = mivo_shell_bytecode_length;
    }")
  endif()
  configure_file(${MIVO_MODULE_SHELL_TEMPLATES}/shell_bytecode.cpp.in ${dir}/module_shell.cpp @ONLY)

  add_library(${library} SHARED ${dir}/module_shell.cpp ${dir}/module_shell_payload.S ${qexo})
  set_target_properties(${library} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/module_shells
    CXX_VISIBILITY_PRESET hidden
    LINK_DEPENDS ${MIVO_MODULE_SHELL_TEMPLATES}/shell_exports.map)
  set_target_properties(${library} PROPERTIES MIVO_SHELL_PAYLOAD_ASM ${dir}/module_shell_payload.S
                                              MIVO_SHELL_PAYLOAD_INPUTS "${qexo}")
  target_include_directories(${library} PRIVATE ${MIVO_NODE_API_INCLUDE})
  target_compile_options(${library} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra>)
  target_link_options(${library} PRIVATE -Wl,--version-script=${MIVO_MODULE_SHELL_TEMPLATES}/shell_exports.map)

  set_property(GLOBAL APPEND PROPERTY MIVO_BYTECODE_MODULE_SHELLS
    "${library}|${S_MODULE}|${MODULE_SHELL_SYMBOL}|${S_REGISTER_FUNCTION}|${script}")
endmacro()

# Writes <file>: one line per bytecode-only shell added so far,
# "<library file>|<module>|<getter symbol M>|<register function>|<script>".
function(mivo_write_bytecode_module_shell_list file)
  get_property(shells GLOBAL PROPERTY MIVO_BYTECODE_MODULE_SHELLS)
  set(content "")
  foreach(row IN LISTS shells)
    string(REPLACE "|" ";" fields "${row}")
    list(GET fields 0 library)
    list(REMOVE_AT fields 0)
    list(JOIN fields "|" rest)
    string(APPEND content "$<TARGET_FILE:${library}>|${rest}\n")
  endforeach()
  file(GENERATE OUTPUT ${file} CONTENT "${content}")
endfunction()
