# Puts the capture bridge script beside a program's executable, where the application looks
# for its shipped files, so a build tree finds it as an installed bundle does:
# varnel_bridge_script_beside(<target>). One copy per folder, refreshed when the script changes.
set(VARNEL_BRIDGE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/tessik-bridge.py)

function(varnel_bridge_script_beside target)
  get_target_property(folder ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT folder)
    get_target_property(folder ${target} BINARY_DIR)
  endif()
  string(MAKE_C_IDENTIFIER "varnel_bridge_script_${folder}" copy_target)
  if(NOT TARGET ${copy_target})
    add_custom_command(OUTPUT ${folder}/tessik-bridge.py
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VARNEL_BRIDGE_SCRIPT} ${folder}/tessik-bridge.py
      DEPENDS ${VARNEL_BRIDGE_SCRIPT}
      COMMENT "Placing tessik-bridge.py beside the executables in ${folder}")
    add_custom_target(${copy_target} DEPENDS ${folder}/tessik-bridge.py)
  endif()
  add_dependencies(${target} ${copy_target})
endfunction()
