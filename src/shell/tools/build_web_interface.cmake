# Builds the web interface and the page bridge into OUT_DIR with npm. When
# the interface fails to build (for example while it is half-way through a
# change) the placeholder page in FALLBACK_DIR is embedded instead, with a
# warning, so the native program still builds; the bridge is built beside it
# either way.
#
#   cmake -DNPM=... -DUI_ROOT=... -DOUT_DIR=... -DFALLBACK_DIR=... -P build_web_interface.cmake

execute_process(
  COMMAND ${NPM} run build:app -- --outDir ${OUT_DIR} --emptyOutDir
  WORKING_DIRECTORY ${UI_ROOT}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(WARNING "The web interface did not build (${status}); embedding the placeholder page instead.")
  file(REMOVE_RECURSE ${OUT_DIR})
  file(COPY ${FALLBACK_DIR}/ DESTINATION ${OUT_DIR})
  file(TOUCH ${OUT_DIR}/index.html)
endif()
execute_process(
  COMMAND ${NPM} run build:bridge -- --outDir ${OUT_DIR}
  WORKING_DIRECTORY ${UI_ROOT}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The page bridge did not build (${status}).")
endif()
