# Helpers shared by every component's CMakeLists.
set(OLTS_CMAKE_DIR "${CMAKE_CURRENT_LIST_DIR}")

# olts_add_test(<name> LABEL <component> SOURCES <files...> LIBS <targets...>)
# A GoogleTest executable whose tests are registered with CTest under the component's label, one
# CTest test per test suite (olts_add_suites). Tests run against the build tree's own registry
# unless they make a temporary one.
function(olts_add_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  olts_precompile(${name} <gtest/gtest.h> <gmock/gmock.h>)
  olts_test_environment(${name} "OLTS_REGISTRY_DIR=${OLTS_BUILD_REGISTRY}" "OLTS_BUILD_DIR=${CMAKE_BINARY_DIR}")
  olts_add_suites(${name} ${T_LABEL} ${T_TIMEOUT})
endfunction()

# olts_precompile(<target> <header>...)
# With clang, a target's sources share these headers precompiled: parsing GoogleTest's and Qt's
# headers is most of the work of compiling a test or a Qt source under the sanitizers. (g++'s
# precompiled headers are large files that made its builds slower.)
function(olts_precompile target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# olts_add_suites(<target> <label> <timeout>)
# Registers the GoogleTest program's tests with CTest, one test per test suite, named
# <target>.<suite> (ctest -R <suite> runs a suite; a single test: the program with
# --gtest_filter). A process per suite rather than per test: under the sanitizers starting and
# ending a process costs more than most tests. The suites are listed when CTest starts, again
# whenever the program was rebuilt; a listing may take 120 s (5 s stopped a whole
# ThreadSanitizer run on a busy machine). The limit of a suite guards against a hang only:
# <timeout> for its first test and 30 s for each further one (the heaviest tests under the
# sanitizers on a busy machine take minutes).
function(olts_add_suites target label timeout)
  get_property(emulator TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(_program [==[$<TARGET_FILE:${target}>]==])
set(_suites [==[${out}]==])
if(NOT EXISTS \"\${_program}\")
  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
else()
  if(NOT EXISTS \"\${_suites}\" OR \"\${_program}\" IS_NEWER_THAN \"\${_suites}\")
    execute_process(COMMAND [==[${CMAKE_COMMAND}]==]
      [==[-DPROGRAM=$<TARGET_FILE:${target}>]==] [==[-DEMULATOR=${emulator}]==]
      [==[-DNAME_PREFIX=${target}.]==] [==[-DLABEL=${label}]==] -DTIMEOUT=${timeout} -DPER_TEST=30
      [==[-DWORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}]==] [==[-DOUTPUT=${out}]==]
      -P [==[${OLTS_CMAKE_DIR}/gtest_suites.cmake]==]
      RESULT_VARIABLE _status)
    if(NOT _status EQUAL 0)
      message(FATAL_ERROR \"The tests of ${target} could not be listed\")
    endif()
  endif()
  include(\"\${_suites}\")
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# olts_test_environment(<target> <NAME=value>...)
# The environment a test program runs in, for the listing of its tests as for each suite: given
# through `cmake -E env`, the command the program runs under.
function(olts_test_environment target)
  set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${ARGN})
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
  target_link_options(${target} PRIVATE ${OLTS_LINK_NO_UNDEFINED})
  target_link_options(${target} PRIVATE -Wl,--version-script=${OLTS_CMAKE_DIR}/server.map)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${OLTS_CMAKE_DIR}/server.map)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E env OLTS_REGISTRY_DIR=${OLTS_BUILD_REGISTRY}
            $<TARGET_FILE:regsvr> $<TARGET_FILE:${target}>
    COMMENT "Registering ${target} into the build tree's registry"
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY OLTS_SERVERS ${target})
endfunction()

# olts_add_fuzz_target(<name> SOURCES <files...> LIBS <targets...> [DEPENDS <targets...>]
#                      [CORPUS <folder>] [WRITES_SEEDS] [SECONDS <n>])
# A libFuzzer target of the fuzz preset (nothing in the other builds): built by
# `cmake --build --preset fuzz` into build/fuzz/fuzz/, and run by `ctest --preset fuzz` (label
# "fuzz") for SECONDS seconds (default 15) on its corpus. The corpus is the seeds of CORPUS (a
# folder of the source tree) and, with WRITES_SEEDS, the seeds the target writes itself: started
# with OLTS_FUZZ_SEEDS=<folder> it writes them there and ends, which the build does after each
# link (into build/fuzz/fuzz/seeds/<name>). What the runs find new is kept in
# build/fuzz/fuzz/corpus/<name>, crashes in build/fuzz/fuzz/artifacts/<name>. See docs/fuzzing.md.
function(olts_add_fuzz_target name)
  if(NOT OLTS_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "WRITES_SEEDS" "CORPUS;SECONDS" "SOURCES;LIBS;DEPENDS" ${ARGN})
  if(NOT F_SECONDS)
    set(F_SECONDS 15)
  endif()
  set(out "${CMAKE_BINARY_DIR}/fuzz")
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${out}")
  if(F_DEPENDS)
    add_dependencies(${name} ${F_DEPENDS})
  endif()
  add_dependencies(olts_fuzz_targets ${name})

  file(MAKE_DIRECTORY "${out}/corpus/${name}" "${out}/artifacts/${name}")
  set(corpora "${out}/corpus/${name}")
  if(F_WRITES_SEEDS)
    set(seeds "${out}/seeds/${name}")
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E rm -rf "${seeds}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${seeds}"
      COMMAND ${CMAKE_COMMAND} -E env "OLTS_FUZZ_SEEDS=${seeds}" "OLTS_REGISTRY_DIR=${OLTS_BUILD_REGISTRY}"
              $<TARGET_FILE:${name}>
      COMMENT "Writing the seed corpus of ${name}"
      VERBATIM)
    list(APPEND corpora "${seeds}")
  endif()
  if(F_CORPUS)
    list(APPEND corpora "${F_CORPUS}")
  endif()
  add_test(NAME fuzz.${name}
    COMMAND $<TARGET_FILE:${name}> -max_total_time=${F_SECONDS} -timeout=10 -rss_limit_mb=2560
            -print_final_stats=1 "-artifact_prefix=${out}/artifacts/${name}/" ${corpora})
  math(EXPR limit "${F_SECONDS} + 120")
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT ${limit}
    ENVIRONMENT "OLTS_REGISTRY_DIR=${OLTS_BUILD_REGISTRY}")
endfunction()

# olts_add_fuzz_target_with_replay(<name> SOURCES <files...> LIBS <targets...> CORPUS <folder>
#                                  LABEL <label>)
# A fuzz target whose seeds are kept in the source tree (CORPUS), and its replay in every build:
# <name>_replay runs the target's source once over each seed under the build's sanitizers (test
# <name>_seeds, label LABEL), so the target keeps compiling and its seeds keep passing. The fuzz
# target itself is olts_add_fuzz_target's (the fuzz build only).
function(olts_add_fuzz_target_with_replay name)
  cmake_parse_arguments(F "" "CORPUS;LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name}_replay ${F_SOURCES} ${CMAKE_SOURCE_DIR}/outside/ledgerio/fuzz/replay_main.cpp)
  target_link_libraries(${name}_replay PRIVATE ${F_LIBS})
  add_test(NAME ${name}_seeds COMMAND ${name}_replay "${F_CORPUS}")
  set_tests_properties(${name}_seeds PROPERTIES LABELS ${F_LABEL} TIMEOUT 60)
  olts_add_fuzz_target(${name} SOURCES ${F_SOURCES} LIBS ${F_LIBS} CORPUS "${F_CORPUS}")
endfunction()

# olts_add_gui_library(<target> [EXCLUDE <files...>] [LIBS <targets...>])
# A static library of the Qt code of a folder: every .cpp under src/ but src/main.cpp and the
# excluded files (found again when files are added), with moc, uic and rcc run on it. Nothing
# is made while src/ holds no source yet.
function(olts_add_gui_library target)
  cmake_parse_arguments(G "" "" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/src/*.ui ${CMAKE_CURRENT_SOURCE_DIR}/src/*.qrc
       ${CMAKE_CURRENT_SOURCE_DIR}/include/*.h)
  list(FILTER _sources EXCLUDE REGEX "/src/main\\.cpp$")
  foreach(_excluded ${G_EXCLUDE})
    list(REMOVE_ITEM _sources ${CMAKE_CURRENT_SOURCE_DIR}/${_excluded})
  endforeach()
  set(_cpp ${_sources})
  list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
  if(NOT _cpp)
    return()
  endif()
  add_library(${target} STATIC ${_sources})
  set_target_properties(${target} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  endif()
  target_link_libraries(${target} PUBLIC ${G_LIBS} Qt6::Widgets Qt6::PrintSupport)
  olts_precompile(${target} <QtWidgets/QtWidgets>)
endfunction()

# olts_add_gui_tests(<name> LABEL <component> LIBS <targets...>)
# One GoogleTest executable of every tests/*_test.cpp of the folder (found again when files are
# added), with a main that makes the QApplication (offscreen unless QT_QPA_PLATFORM says
# otherwise) and gives the process fresh XDG folders of its own; the QTest functions are at hand.
function(olts_add_gui_tests name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "LIBS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  if(NOT _tests)
    return()
  endif()
  file(GLOB _helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${_tests} ${_helpers})
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} olts_gui_test_main GTest::gtest GTest::gmock
                        Qt6::Test Threads::Threads)
  olts_precompile(${name} <gtest/gtest.h> <gmock/gmock.h> <QtWidgets/QtWidgets> <QtTest/QtTest>)
  olts_test_environment(${name} "OLTS_REGISTRY_DIR=${OLTS_BUILD_REGISTRY}" "OLTS_BUILD_DIR=${CMAKE_BINARY_DIR}"
    "OLTS_SOURCE_DIR=${CMAKE_SOURCE_DIR}" "LSAN_OPTIONS=suppressions=${OLTS_CMAKE_DIR}/lsan-system.supp")
  olts_add_suites(${name} ${T_LABEL} ${T_TIMEOUT})
endfunction()

# olts_add_xvfb_test(<test> TARGET <program> LABEL <component> [TIMEOUT <s>] [ARGS <args...>]
#                    [ENV <NAME=value>...])
# A test program run under a real X server (xvfb-run, 1280x1024, the xcb platform) with the
# environment the other tests get, for pictures grabbed from the screen and the X clipboard.
# Nothing is added where xvfb-run is missing.
function(olts_add_xvfb_test test)
  cmake_parse_arguments(X "" "TARGET;LABEL;TIMEOUT" "ARGS;ENV" ${ARGN})
  find_program(XVFB_RUN xvfb-run)
  if(NOT XVFB_RUN)
    return()
  endif()
  if(NOT X_TIMEOUT)
    set(X_TIMEOUT 300)
  endif()
  add_test(NAME ${test}
    COMMAND ${CMAKE_COMMAND} -E env "OLTS_REGISTRY_DIR=${OLTS_BUILD_REGISTRY}"
            "OLTS_BUILD_DIR=${CMAKE_BINARY_DIR}" "OLTS_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
            "LSAN_OPTIONS=suppressions=${OLTS_CMAKE_DIR}/lsan-system.supp" QT_QPA_PLATFORM=xcb ${X_ENV}
            ${XVFB_RUN} -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${X_TARGET}> ${X_ARGS})
  set_tests_properties(${test} PROPERTIES LABELS ${X_LABEL} TIMEOUT ${X_TIMEOUT})
endfunction()

# olts_add_share_files(<target> FILES <names...> [ALSO <outputs...>])
# Copies files of the folder's share/ into the build's share folder (share/olts beside bin,
# where the platform's settings look for language, dictionary and help files), made by the
# custom target <target>, which every build runs; ALSO names other outputs the target makes.
function(olts_add_share_files target)
  cmake_parse_arguments(S "" "" "FILES;ALSO" ${ARGN})
  set(_share "${CMAKE_BINARY_DIR}/share/olts")
  set(_outputs)
  foreach(_file IN LISTS S_FILES)
    add_custom_command(OUTPUT "${_share}/${_file}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${_share}"
      COMMAND ${CMAKE_COMMAND} -E copy "${CMAKE_CURRENT_SOURCE_DIR}/share/${_file}" "${_share}/${_file}"
      DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/share/${_file}"
      COMMENT "Installing ${_file} into the build's share folder"
      VERBATIM)
    list(APPEND _outputs "${_share}/${_file}")
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${_outputs} ${S_ALSO})
endfunction()
