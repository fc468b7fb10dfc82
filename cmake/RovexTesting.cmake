# GoogleTest for native and cross builds, and the one function that registers every test.

if(CMAKE_CROSSCOMPILING)
    # No prebuilt GoogleTest for mingw: build Debian's sources with the cross compiler.
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    # GoogleTest 1.11 and later define the GTest:: names themselves.
    if(NOT TARGET GTest::gtest)
        add_library(GTest::gtest ALIAS gtest)
        add_library(GTest::gtest_main ALIAS gtest_main)
        add_library(GTest::gmock ALIAS gmock)
    endif()
else()
    find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# rovex_add_test(name SOURCES src... [LIBS lib...] [NO_MAIN] [LABELS label...]
#                [ENVIRONMENT var=value...])
# rovex_add_test(name COMMAND command arg... [WINE] [SETS_UP fixture] [LABELS label...]
#                [ENVIRONMENT var=value...])
# Registers one CTest test. With SOURCES: builds one GoogleTest executable, registered as one
# CTest test (so the cross build can run it under wine without listing tests first). With
# COMMAND: a script or program; WINE when it runs Windows programs (cross builds: in the wine
# prefix), SETS_UP when other tests need it first (a CTest fixture).
function(rovex_add_test name)
    cmake_parse_arguments(ARG "NO_MAIN;WINE" "SETS_UP" "SOURCES;LIBS;LABELS;ENVIRONMENT;COMMAND"
                          ${ARGN})
    if(ARG_SOURCES)
        add_executable(${name} ${ARG_SOURCES})
        rovex_target_defaults(${name} GBK)
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest)
        if(NOT ARG_NO_MAIN)
            target_link_libraries(${name} PRIVATE GTest::gtest_main)
        endif()
        target_compile_definitions(${name} PRIVATE
            ROVEX_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
        add_test(NAME ${name} COMMAND ${name})
        set(ARG_WINE ON) # a Windows program in cross builds
    else()
        add_test(NAME ${name} COMMAND ${ARG_COMMAND})
    endif()
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 600)
    if(ARG_WINE AND CMAKE_CROSSCOMPILING)
        set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT
            "WINEPREFIX=${ROVEX_WINEPREFIX};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=")
    endif()
    if(ARG_SETS_UP)
        set_tests_properties(${name} PROPERTIES FIXTURES_SETUP ${ARG_SETS_UP})
    endif()
    if(ARG_ENVIRONMENT)
        set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT ${ARG_ENVIRONMENT})
    endif()
endfunction()

if(CMAKE_CROSSCOMPILING)
    # The tests run under wine (the toolchain's emulator) in a prefix prepared once by this
    # fixture; GUI tests also need a display (scripts/test-wine.sh brings Xvfb).
    set(ROVEX_WINEPREFIX ${PROJECT_SOURCE_DIR}/build/wineprefix CACHE PATH
        "Wine prefix the cross-built tests run in")
    rovex_add_test(wine_prefix
        COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-prefix.sh ${ROVEX_WINEPREFIX} SETS_UP wine)
endif()
