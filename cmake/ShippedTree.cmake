# The shipped tree: the product laid out as a user gets it, by one install step
# (`cmake --install <build> --prefix <folder> --strip`: a user's copy carries no debug
# information, and Varnel copies TessikMCP and its Bundled/ folder into the user's home).
# Every build also lays it out in TESSIK_SHIPPED_TREE, and scripts/run and every end-to-end
# test start the product from there. The layout is written down once, in README.md ("The
# shipped tree"); the code finds each file through common/ShippedLayout.h, and the test
# ShippedTree.HoldsEveryFileTheProgramsLookUp holds the two together.
set(CMAKE_INSTALL_MESSAGE LAZY)

set(tessik_shipped_targets)
# Varnel, the programs that come with its core, and TessikMCP, side by side.
foreach(program Varnel varnel-headless varnel-prompts TessikMCP)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION .)
    list(APPEND tessik_shipped_targets ${program})
  endif()
endforeach()
# TessikMCP's Bundled/ folder: AXe (on this machine the stand-in's) and the probe. Both load
# the stand-in platform's toolkit, which stays in the build folder as a Mac's UIKit stays in
# the system.
if(TARGET simkit)
  get_target_property(tessik_simkit_dir simkit BINARY_DIR)
  foreach(target axe tessik_probe)
    if(TARGET ${target})
      set_target_properties(${target} PROPERTIES INSTALL_RPATH ${tessik_simkit_dir})
    endif()
  endforeach()
endif()
if(TARGET axe)
  install(TARGETS axe RUNTIME DESTINATION Bundled)
  list(APPEND tessik_shipped_targets axe)
endif()
if(TARGET tessik_probe)
  install(TARGETS tessik_probe LIBRARY DESTINATION Bundled)
  list(APPEND tessik_shipped_targets tessik_probe)
endif()
# The application's resources.
if(TARGET Varnel OR TARGET varnel-headless)
  install(PROGRAMS ${CMAKE_SOURCE_DIR}/app/resources/tessik-bridge.py DESTINATION .)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/app/resources/Skill DESTINATION .)
  install(FILES ${CMAKE_SOURCE_DIR}/app/resources/icon/Varnel.png DESTINATION Resources)
endif()

if(tessik_shipped_targets)
  add_custom_target(shipped_tree ALL
    COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${TESSIK_SHIPPED_TREE} --strip
    COMMENT "Laying out the shipped tree in ${TESSIK_SHIPPED_TREE}"
    VERBATIM)
  add_dependencies(shipped_tree ${tessik_shipped_targets})
endif()
