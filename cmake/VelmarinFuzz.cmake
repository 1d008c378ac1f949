# velmarin_add_fuzzer(NAME name SOURCES ... LIBS ...)
# A libFuzzer target over one reader of outside data. Its seed corpus lives in
# fuzz/corpus/<name>/; ctest replays that corpus (no exploration) so that an
# input which once crashed a reader keeps failing the suite until it is mended,
# and scripts/fuzz.sh explores from it for a given time.
function(velmarin_add_fuzzer)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  add_dependencies(velmarin_fuzzers ${F_NAME})
  set(corpus ${PROJECT_SOURCE_DIR}/fuzz/corpus/${F_NAME})
  if(NOT IS_DIRECTORY ${corpus})
    message(FATAL_ERROR "fuzz target ${F_NAME} has no seed corpus at ${corpus}")
  endif()
  add_test(NAME ${F_NAME}_corpus COMMAND ${F_NAME} -runs=0 ${corpus})
  set_tests_properties(${F_NAME}_corpus PROPERTIES TIMEOUT 300
                       ENVIRONMENT "${VELMARIN_SANITIZER_ENVIRONMENT}")
endfunction()
