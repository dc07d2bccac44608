# The engine configures and builds with tests switched off (and without
# the endgame tables' libraries, which CMake names, the engine then offering
# no table option), and a machine without GoogleTest or Google Benchmark
# still configures, CMake saying in one line what is not built.
# -D SOURCE_DIR, WORK_DIR, GENERATOR, CXX_COMPILER
include(${CMAKE_CURRENT_LIST_DIR}/engine_checks.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
function(configure dir)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${dir} -G ${GENERATOR}
                          -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=Release ${ARGN}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    check_failed("configuring with ${ARGN} failed: ${out}${err}")
  endif()
  set(configure_out "${out}" PARENT_SCOPE)
endfunction()

configure(${WORK_DIR}/no_tests -DBUILD_TESTING=OFF -DTULVAREN_SYZYGY=OFF -DTULVAREN_GAVIOTA=OFF)
if(EXISTS ${WORK_DIR}/no_tests/tests OR configure_out MATCHES "GoogleTest")
  check_failed("tests were configured with BUILD_TESTING=OFF: ${configure_out}")
endif()
if(NOT configure_out MATCHES "Syzygy tables: off \\(Debian: libfathom-dev\\)" OR
   NOT configure_out MATCHES "Gaviota tables: off \\(Debian: libgaviotatb-dev\\)")
  check_failed("CMake did not say that the tables are left out: ${configure_out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/no_tests --target tulvaren --parallel 2
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  check_failed("building the engine without tests failed: ${out}${err}")
endif()
run_in_empty_dir(run ${WORK_DIR}/no_tests/tulvaren ${WORK_DIR}/empty "quit\n")
if(NOT run_rc EQUAL 0 OR NOT run_out MATCHES "This is tulvaren")
  check_failed("the engine built without tests does not start: ${run_out}${run_err}")
endif()
run_in_empty_dir(run ${WORK_DIR}/no_tests/tulvaren ${WORK_DIR}/empty "uci\nquit\n")
if(NOT run_out MATCHES "uciok" OR run_out MATCHES "Syzygy|Gaviota")
  check_failed("the engine built without the table libraries offers table options: ${run_out}")
endif()

configure(${WORK_DIR}/no_libraries -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
string(REGEX MATCHALL "[^\n]*GoogleTest[^\n]*" said "${configure_out}")
if(NOT said STREQUAL "-- GoogleTest not found (Debian: libgtest-dev): the unit and transcript tests are not built")
  check_failed("without GoogleTest CMake said: ${configure_out}")
endif()
