# Helpers shared by every component's CMakeLists.
set(OLTS_CMAKE_DIR "${CMAKE_CURRENT_LIST_DIR}")

# olts_add_test(<name> LABEL <component> SOURCES <files...> LIBS <targets...>)
# A GoogleTest executable whose tests are registered with CTest under the component's label.
# Tests run against the build tree's own registry unless they make a temporary one.
function(olts_add_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${T_LABEL}" TIMEOUT ${T_TIMEOUT}
               ENVIRONMENT "OLTS_REGISTRY_DIR=${OLTS_BUILD_REGISTRY};OLTS_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# olts_add_server(<target> SOURCES <files...> LIBS <targets...>)
# An in-process component server: a shared library that exports only the four entry points
# and is registered into the build tree's registry each time it is built.
function(olts_add_server target)
  cmake_parse_arguments(S "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${target} SHARED ${S_SOURCES})
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/lib")
  target_link_libraries(${target} PRIVATE ${S_LIBS})
  target_link_options(${target} PRIVATE -Wl,--no-undefined
    -Wl,--version-script=${OLTS_CMAKE_DIR}/server.map)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${OLTS_CMAKE_DIR}/server.map)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E env OLTS_REGISTRY_DIR=${OLTS_BUILD_REGISTRY}
            $<TARGET_FILE:regsvr> $<TARGET_FILE:${target}>
    COMMENT "Registering ${target} into the build tree's registry"
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY OLTS_SERVERS ${target})
endfunction()
