# The Debian package (cpack -G DEB in a Linux build): rovexset, rovexctl, their manual pages,
# the desktop entry and the icons. The Windows zip is set up by ui/win32.
include(GNUInstallDirs)

set(ROVEX_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/rovexset)
foreach(page rovexctl rovexset)
    # Debian wants manual pages compressed, without a time stamp in the gzip header.
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.1.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
        COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/docs/man/${page}.1 > ${CMAKE_BINARY_DIR}/man/${page}.1.gz
        DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/${page}.1 VERBATIM)
    list(APPEND ROVEX_MAN_PAGES ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
endforeach()
add_custom_target(manpages ALL DEPENDS ${ROVEX_MAN_PAGES})
install(FILES ${ROVEX_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
    COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/docs/debian/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/debian/changelog VERBATIM)
add_custom_target(debchangelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${ROVEX_DOC_DIR}
        RENAME changelog.Debian.gz)
install(FILES ${PROJECT_SOURCE_DIR}/docs/debian/copyright DESTINATION ${ROVEX_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rovexset)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "ROVEXSet developers <rovexset@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "settings editor of the ROVEX Level-2 data transcoder")
set(CPACK_PACKAGE_DESCRIPTION
    "ROVEXSet shows every setting of a ROVEX Level-2 data transcoder in one
form, read from its GBK INI files, and writes them back keeping their
comments, blank lines and line ends byte for byte. rovexctl shows,
checks and changes the same settings from the command line, with the
editor's result, for scripts and fleets of transcoders.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_STRIP_FILES ON)
include(CPack)
