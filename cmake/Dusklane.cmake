find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# dusklane_library(NAME SOURCES ... DEPS ...): a static library whose headers
# are included as "subsystem/header.hpp". A library sees only its own folder
# and the folders of the libraries it depends on, so an include that runs
# against the layering fails to build: each folder is exported through a
# directory of its own that holds a single link to it.
function(dusklane_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" folder "${rel}")
  set(export_dir ${PROJECT_BINARY_DIR}/exports/${folder})
  if(NOT EXISTS ${export_dir}/${folder})
    file(MAKE_DIRECTORY ${export_dir})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${export_dir}/${folder} SYMBOLIC)
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${export_dir})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# dusklane_test(NAME LABEL label SOURCES ... DEPS ... [RESOURCE_LOCK lock] [TIMEOUT s])
# A GoogleTest executable whose cases are registered one by one with CTest.
function(dusklane_test name)
  cmake_parse_arguments(ARG "" "LABEL;RESOURCE_LOCK;TIMEOUT" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(props LABELS ${ARG_LABEL})
  if(ARG_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  list(APPEND props TIMEOUT ${ARG_TIMEOUT})
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()
