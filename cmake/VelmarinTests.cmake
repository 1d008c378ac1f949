# velmarin_add_test(NAME name SOURCES ... LIBS ... [X11])
# A GoogleTest executable registered with ctest. With X11 the executable runs
# under its own private Xvfb, so tests that move focus or take screenshots
# never disturb each other and may run in parallel. In the sanitizer build
# every test runs with the sanitizers' settings.
function(velmarin_add_test)
  cmake_parse_arguments(T "X11" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # The helpers every folder of tests shares.
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  if(T_X11)
    set(program $<TARGET_FILE:${T_NAME}>)
    if(VELMARIN_ASAN)
      set(program env LD_PRELOAD=${VELMARIN_MESA_DRIVER} ${program})
    endif()
    add_test(NAME ${T_NAME} COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-xvfb.sh ${program})
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT}
                       ENVIRONMENT "${VELMARIN_SANITIZER_ENVIRONMENT}")
endfunction()
