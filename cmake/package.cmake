# The Debian package (cpack -G DEB): the engine in /usr/games, its book in
# /usr/share/games/tulvaren and its manual page in section 6, as Debian
# ships its chess engines.
file(STRINGS ${CMAKE_SOURCE_DIR}/src/defs.h tulvaren_version_line REGEX "PROGRAM_VERSION = \"")
string(REGEX MATCH "\"([0-9.]+)" tulvaren_version_match "${tulvaren_version_line}")

set(CPACK_PACKAGE_NAME tulvaren)
set(CPACK_PACKAGE_VERSION ${CMAKE_MATCH_1})
set(CPACK_PACKAGE_VENDOR "the tulvaren authors")
set(CPACK_PACKAGE_CONTACT "the tulvaren authors <tulvaren@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "chess engine for the console and xboard interfaces")
set(CPACK_PACKAGE_DESCRIPTION
  "tulvaren plays orthodox chess at the console or as the engine of a graphical interface that speaks the xboard protocol (xboard, pychess, gnome-chess, knights). It plays from its opening book, then searches with iterative-deepening alpha-beta over rotated bitboards. It also solves EPD test suites and counts move trees (perft).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
find_program(DPKG_SHLIBDEPS_PROGRAM dpkg-shlibdeps)
if(DPKG_SHLIBDEPS_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
  # The endgame tables' libraries: Fathom's is shared; Gaviota's code is
  # linked in (see CMakeLists.txt) and needs zlib.
  if(tulvaren_syzygy_found)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libfathom1")
  endif()
  if(tulvaren_gaviota_found)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", zlib1g")
  endif()
endif()
# Debian's manual pages are compressed; the staged tree is changed before packing.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/compress_manpage.cmake)

include(CPack)
