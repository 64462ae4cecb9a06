# Builds the web interface into OUT_DIR with npm. When that fails (for
# example while the interface is half-way through a change) the placeholder
# page in FALLBACK_DIR is embedded instead, with a warning, so the native
# program still builds.
#
#   cmake -DNPM=... -DUI_ROOT=... -DOUT_DIR=... -DFALLBACK_DIR=... -P build_web_interface.cmake

execute_process(
  COMMAND ${NPM} run build -- --outDir ${OUT_DIR} --emptyOutDir
  WORKING_DIRECTORY ${UI_ROOT}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(WARNING "The web interface did not build (${status}); embedding the placeholder page instead.")
  file(REMOVE_RECURSE ${OUT_DIR})
  file(COPY ${FALLBACK_DIR}/ DESTINATION ${OUT_DIR})
  file(TOUCH ${OUT_DIR}/index.html)
endif()
