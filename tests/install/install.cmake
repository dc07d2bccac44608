# cmake --install into a temporary prefix installs exactly the engine, its
# book, its manual page and the README, and the installed engine, started
# from an empty directory, opens from the installed book, also after the
# whole prefix has been moved elsewhere.
# and, where it reads Syzygy tables, the 3-4 piece tables it opens.
# -D BUILD_DIR, WORK_DIR, BINDIR, DATADIR, MANDIR, DOCDIR, SOURCE_DIR, WITH_SYZYGY
include(${CMAKE_CURRENT_LIST_DIR}/engine_checks.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  check_failed("cmake --install failed: ${out}${err}")
endif()

shipped_tables(tables ${DATADIR}/syzygy)
set(expected ${BINDIR}/tulvaren ${DATADIR}/openings.bok ${MANDIR}/man6/tulvaren.6 ${DOCDIR}/README.md ${tables})
list(SORT expected)
file(GLOB_RECURSE installed RELATIVE ${prefix} ${prefix}/*)
list(SORT installed)
if(NOT installed STREQUAL expected)
  check_failed("installed: ${installed}\nexpected: ${expected}")
endif()

expect_book_move(${prefix}/${BINDIR}/tulvaren ${WORK_DIR}/empty ${prefix}/${DATADIR}/openings.bok)
expect_tables_open(${prefix}/${BINDIR}/tulvaren ${WORK_DIR}/empty ${prefix}/${DATADIR}/syzygy)

file(RENAME ${prefix} ${WORK_DIR}/moved)
expect_book_move(${WORK_DIR}/moved/${BINDIR}/tulvaren ${WORK_DIR}/empty ${WORK_DIR}/moved/${DATADIR}/openings.bok)
