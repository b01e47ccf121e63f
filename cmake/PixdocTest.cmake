# pixdoc_add_test(NAME name SOURCES ... LIBS ... [LABELS ...] [ENVIRONMENT VAR=value ...])
# One gtest executable per call, linked with the shared helpers of
# tests/support (pixdoc_test_support); its cases are discovered for ctest.
# ENVIRONMENT is set for every case: what a library reads before main (such
# as OMP_THREAD_LIMIT for the OCR engine) cannot be set from inside.
function(pixdoc_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} pixdoc_test_support GTest::gtest GTest::gtest_main GTest::gmock)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${T_NAME} PRIVATE
    PIXDOC_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    PIXDOC_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  set(properties LABELS "${T_LABELS}")
  if(T_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()
