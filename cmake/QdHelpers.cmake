# Test targets. Every test program is made by qd_add_test and linked with the
# test-support library of tests/support; programs that the tests start are made by
# qd_add_test_program, and the fuzz drivers by qd_add_fuzz_test. All of them land in
# build/tests-bin unless a test asks for a folder of its own.
set(QD_TESTS_BIN_DIR ${CMAKE_BINARY_DIR}/tests-bin)

# qd_add_test(NAME name SOURCES ... [LIBS ...] [QT] [LABELS ...] [ENVIRONMENT var=value ...]
#             [DEPENDS target ...] [DEFINITIONS name=value ...] [OUTPUT_DIR folder]
#             [ONE_CPU_FILTER pattern])
# A GoogleTest program whose cases ctest runs one by one. QT tests are left out of a
# Qt-free build; they link the Qt part of the support library, whose main routine makes the
# application object (a test with its own main() keeps it), and run offscreen. DEPENDS
# names the targets the test runs or loads, built before it. ONE_CPU_FILTER runs the
# matching cases again under `taskset -c 0` as the ctest test <name without _test>_one_cpu.
function(qd_add_test)
  cmake_parse_arguments(T "QT" "NAME;OUTPUT_DIR;ONE_CPU_FILTER"
    "SOURCES;LIBS;LABELS;ENVIRONMENT;DEPENDS;DEFINITIONS" ${ARGN})
  if(T_QT AND QD_QT_FREE_ONLY)
    return()
  endif()
  if(NOT T_OUTPUT_DIR)
    set(T_OUTPUT_DIR ${QD_TESTS_BIN_DIR})
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  set(support qd_test_support)
  if(T_QT)
    # Before gtest_main, so that the Qt main routine is the one taken.
    set(support qd_test_support_qt Qt6::Test)
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} ${support}
    GTest::gtest GTest::gtest_main GTest::gmock)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${T_OUTPUT_DIR})
  target_compile_definitions(${T_NAME} PRIVATE
    QD_BIN_DIR="${QD_BIN_DIR}"
    QD_TESTS_BIN_DIR="${QD_TESTS_BIN_DIR}"
    QD_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QD_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    ${T_DEFINITIONS})
  if(T_DEPENDS)
    add_dependencies(${T_NAME} ${T_DEPENDS})
  endif()

  set(labels ${T_LABELS})
  # The tests read the programs' English texts: the same locale whatever the caller's (the
  # language tests set their own for the programs they start).
  set(environment "LC_ALL=C.UTF-8" "LANGUAGE=" ${T_ENVIRONMENT})
  if(T_QT)
    list(APPEND labels qt)
    list(PREPEND environment "QT_QPA_PLATFORM=offscreen")
  endif()
  # The cases keep their own names: a parameterised case is named by its index or by the
  # name the test gave it, never by a dump of the parameter's bytes.
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 600)
  # Labels and environment go on the discovered cases from a file that ctest reads after
  # the cases' own: a list passed through the discovery step would reach ctest as separate
  # words.
  set(props)
  if(labels)
    string(APPEND props " LABELS \"${labels}\"")
  endif()
  if(environment)
    string(APPEND props " ENVIRONMENT \"${environment}\"")
  endif()
  if(props)
    set(props_file ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_properties.cmake)
    file(WRITE ${props_file}
      "if(${T_NAME}_TESTS)\n"
      "  set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES${props})\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props_file})
  endif()

  if(T_ONE_CPU_FILTER)
    find_program(QD_TASKSET taskset REQUIRED)
    string(REGEX REPLACE "_test$" "" base ${T_NAME})
    add_test(NAME ${base}_one_cpu
      COMMAND ${QD_TASKSET} -c 0 $<TARGET_FILE:${T_NAME}> --gtest_filter=${T_ONE_CPU_FILTER})
    set_tests_properties(${base}_one_cpu PROPERTIES TIMEOUT 600 LABELS "${T_LABELS}")
  endif()
endfunction()

# qd_add_test_program(NAME name SOURCES ... [LIBS ...] [OUTPUT_DIR folder])
# A program that tests start (a probe, a helper playing another process, a scripted
# server); not a test itself.
function(qd_add_test_program)
  cmake_parse_arguments(P "" "NAME;OUTPUT_DIR" "SOURCES;LIBS" ${ARGN})
  if(NOT P_OUTPUT_DIR)
    set(P_OUTPUT_DIR ${QD_TESTS_BIN_DIR})
  endif()
  add_executable(${P_NAME} ${P_SOURCES})
  target_link_libraries(${P_NAME} PRIVATE ${P_LIBS})
  set_target_properties(${P_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${P_OUTPUT_DIR})
endfunction()

# qd_add_fuzz_test(NAME name SOURCE file LIBS ... RUNS count LABELS ...)
# A fuzz source built twice: as the plain driver <name>_driver (the source's
# QD_FUZZ_PLAIN_DRIVER part), which ctest runs over `count` generated inputs, and with
# QD_FUZZ as the libFuzzer target <name>, which the target qd_fuzz_targets builds.
function(qd_add_fuzz_test)
  cmake_parse_arguments(F "" "NAME;SOURCE;RUNS" "LIBS;LABELS" ${ARGN})
  qd_add_test_program(NAME ${F_NAME}_driver SOURCES ${F_SOURCE} LIBS ${F_LIBS})
  target_compile_definitions(${F_NAME}_driver PRIVATE QD_FUZZ_PLAIN_DRIVER=1)
  add_test(NAME ${F_NAME}_driver COMMAND ${F_NAME}_driver ${F_RUNS})
  set_tests_properties(${F_NAME}_driver PROPERTIES TIMEOUT 600 LABELS "${F_LABELS}")
  if(QD_FUZZ)
    qd_add_test_program(NAME ${F_NAME} SOURCES ${F_SOURCE} LIBS ${F_LIBS})
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    # One target builds them all, so that the fuzz preset need not list them.
    if(NOT TARGET qd_fuzz_targets)
      add_custom_target(qd_fuzz_targets)
    endif()
    add_dependencies(qd_fuzz_targets ${F_NAME} ${F_NAME}_driver)
  endif()
endfunction()
