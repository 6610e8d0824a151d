# qd_add_test(NAME name SOURCES ... LIBS ... [QT] [LABELS ...])
# Adds a GoogleTest executable and registers its cases with ctest. Tests marked QT
# are skipped in a Qt-free build and run with the offscreen platform.
function(qd_add_test)
  cmake_parse_arguments(T "QT" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  if(T_QT AND QD_QT_FREE_ONLY)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${T_NAME} PRIVATE
    QD_BIN_DIR="${QD_BIN_DIR}"
    QD_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QD_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  # Only non-empty properties are passed: an empty value would shift the list.
  set(props TIMEOUT 600)
  if(T_QT)
    list(APPEND props ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
  set(labels ${T_LABELS})
  if(T_QT)
    list(APPEND labels qt)
  endif()
  if(labels)
    list(JOIN labels "\\;" labels)
    list(APPEND props LABELS "${labels}")
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()
