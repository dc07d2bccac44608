# cpack -G DEB makes a package of the Debian games layout: the engine in
# /usr/games, its book in /usr/share/games/tulvaren, the compressed manual
# page in section 6 and the README; the engine unpacked from it, started
# from an empty directory, opens from the packaged book.
# Built with the table libraries, it holds the 3-4 piece Syzygy tables and
# depends on Fathom's library.
# -D BUILD_DIR, WORK_DIR, CPACK, DPKG_DEB, SOURCE_DIR, WITH_SYZYGY
include(${CMAKE_CURRENT_LIST_DIR}/engine_checks.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
file(GLOB deb ${WORK_DIR}/*.deb)
if(NOT rc EQUAL 0 OR NOT deb)
  check_failed("cpack -G DEB failed: ${out}${err}")
endif()

execute_process(COMMAND ${DPKG_DEB} --contents ${deb} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
string(REGEX MATCHALL "\\./[^\n]*[^/\n]\n" files "${listing}")
string(REPLACE "\n" "" files "${files}")
list(SORT files)
shipped_tables(tables ./usr/share/games/tulvaren/syzygy)
set(expected ./usr/games/tulvaren ./usr/share/doc/tulvaren/README.md
    ./usr/share/games/tulvaren/openings.bok ./usr/share/man/man6/tulvaren.6.gz ${tables})
list(SORT expected)
if(NOT files STREQUAL expected)
  check_failed("the package holds: ${files}\nexpected: ${expected}")
endif()
execute_process(COMMAND ${DPKG_DEB} --field ${deb} Package Section OUTPUT_VARIABLE fields)
if(NOT fields STREQUAL "Package: tulvaren\nSection: games\n")
  check_failed("package fields: ${fields}")
endif()

if(WITH_SYZYGY)
  execute_process(COMMAND ${DPKG_DEB} --field ${deb} Depends OUTPUT_VARIABLE depends)
  if(NOT depends MATCHES "libfathom1")
    check_failed("the package does not depend on Fathom's library: ${depends}")
  endif()
endif()

execute_process(COMMAND ${DPKG_DEB} --extract ${deb} ${WORK_DIR}/root RESULT_VARIABLE rc)
expect_book_move(${WORK_DIR}/root/usr/games/tulvaren ${WORK_DIR}/empty ${WORK_DIR}/root/usr/share/games/tulvaren/openings.bok)
expect_tables_open(${WORK_DIR}/root/usr/games/tulvaren ${WORK_DIR}/empty ${WORK_DIR}/root/usr/share/games/tulvaren/syzygy)
