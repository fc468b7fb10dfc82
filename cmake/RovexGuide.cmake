# The operator's guide (docs/guide/guide.md) and rovexctl's manual page as self-contained HTML
# pages (pictures and style inside), rendered by pandoc; installed with the Debian package's
# documents, or beside the programs in the Windows zip with a notice of what the files are.
find_program(ROVEX_PANDOC pandoc)
if(NOT ROVEX_PANDOC)
    message(WARNING "pandoc not found (scripts/deps.sh installs it): the packages lack the guide")
    return()
endif()

set(ROVEX_GUIDE_DIR ${CMAKE_BINARY_DIR}/docs)
set(ROVEX_GUIDE_HTML ${ROVEX_GUIDE_DIR}/rovexset-guide.html)
set(ROVEX_CTL_HTML ${ROVEX_GUIDE_DIR}/rovexctl.html)
set(guide_src ${PROJECT_SOURCE_DIR}/docs/guide)
# The pictures the guide shows, drawn by scripts/screenshot.sh and scripts/win32-screenshot.sh.
file(GLOB ROVEX_GUIDE_PICTURES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.png)
add_custom_command(OUTPUT ${ROVEX_GUIDE_HTML}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ROVEX_GUIDE_DIR}
    COMMAND ${ROVEX_PANDOC} ${guide_src}/guide.md --from markdown+east_asian_line_breaks --to html5 --standalone
            --self-contained --shift-heading-level-by=-1 --toc --toc-depth=2
            --resource-path=${guide_src} --css=${guide_src}/guide.css -V lang=zh-CN
            -V "toc-title=目录" -o ${ROVEX_GUIDE_HTML}
    DEPENDS ${guide_src}/guide.md ${guide_src}/guide.css ${ROVEX_GUIDE_PICTURES}
    WORKING_DIRECTORY ${guide_src} VERBATIM)
add_custom_command(OUTPUT ${ROVEX_CTL_HTML}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ROVEX_GUIDE_DIR}
    COMMAND ${ROVEX_PANDOC} ${PROJECT_SOURCE_DIR}/docs/man/rovexctl.1 --from man --to html5
            --standalone --self-contained --css=${guide_src}/guide.css -V lang=en
            --metadata "pagetitle=rovexctl(1)" -o ${ROVEX_CTL_HTML}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/rovexctl.1 ${guide_src}/guide.css VERBATIM)
set(guide_outputs ${ROVEX_GUIDE_HTML} ${ROVEX_CTL_HTML})

if(WIN32)
    # The notice in UTF-8 with a byte-order mark and CR LF, as Notepad shows it right.
    set(ROVEX_ZIP_README ${ROVEX_GUIDE_DIR}/README.txt)
    add_custom_command(OUTPUT ${ROVEX_ZIP_README}
        COMMAND ${CMAKE_COMMAND} -DIN=${guide_src}/README.txt -DOUT=${ROVEX_ZIP_README}
                -P ${PROJECT_SOURCE_DIR}/cmake/windows-text.cmake
        DEPENDS ${guide_src}/README.txt ${PROJECT_SOURCE_DIR}/cmake/windows-text.cmake VERBATIM)
    list(APPEND guide_outputs ${ROVEX_ZIP_README})
    install(FILES ${guide_outputs} DESTINATION .)
else()
    include(GNUInstallDirs)
    install(FILES ${guide_outputs} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/rovexset)
endif()
add_custom_target(rovex_guide ALL DEPENDS ${guide_outputs})
