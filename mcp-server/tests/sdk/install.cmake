# Installs the pinned MCP client library into TARGET (once per lock file) and puts the
# client scripts beside it, so Node resolves the library from the script's own folder.
# Usage: cmake -DSOURCE=<this folder> -DTARGET=<build folder> -DNPM=<npm> -P install.cmake
file(MAKE_DIRECTORY ${TARGET})
file(GLOB scripts ${SOURCE}/*.mjs)
file(COPY ${scripts} DESTINATION ${TARGET})

set(installed_lock ${TARGET}/node_modules/.installed-package-lock.json)
if(EXISTS ${installed_lock})
  file(SHA256 ${installed_lock} installed_hash)
  file(SHA256 ${SOURCE}/package-lock.json wanted_hash)
  if(installed_hash STREQUAL wanted_hash)
    return()
  endif()
endif()

file(COPY ${SOURCE}/package.json ${SOURCE}/package-lock.json DESTINATION ${TARGET})
execute_process(COMMAND ${NPM} ci --no-audit --no-fund --prefix ${TARGET}
  WORKING_DIRECTORY ${TARGET} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "npm ci failed (${result}): the MCP client library could not be installed")
endif()
file(COPY_FILE ${SOURCE}/package-lock.json ${installed_lock})
