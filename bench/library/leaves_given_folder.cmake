# Runs the scan benchmark on a small folder made here and fails unless the
# folder is exactly as it was afterwards: a folder given to the benchmark is
# read, never changed or deleted.
#
#   cmake -DBENCH=<library_scan_bench> -DWORK=<folder> -P leaves_given_folder.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/Artist/Album")
file(WRITE "${WORK}/Artist/Album/notes.txt" "keep me")
# Not even a leftover write copy, which a real scan would remove.
file(WRITE "${WORK}/Artist/Album/.dusklane-write-Ab12Cd.flac" "left by a killed write")
file(GLOB_RECURSE before LIST_DIRECTORIES true RELATIVE "${WORK}" "${WORK}/*")

execute_process(COMMAND "${BENCH}" "${WORK}" RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "benchmark failed (${status}): ${errors}")
endif()

file(GLOB_RECURSE after LIST_DIRECTORIES true RELATIVE "${WORK}" "${WORK}/*")
if(NOT before STREQUAL after)
  message(FATAL_ERROR "the benchmark changed the folder it was given:\n  before: ${before}\n  after:  ${after}")
endif()
file(READ "${WORK}/Artist/Album/notes.txt" notes)
if(NOT notes STREQUAL "keep me")
  message(FATAL_ERROR "the benchmark changed a file in the folder it was given")
endif()
file(REMOVE_RECURSE "${WORK}")
