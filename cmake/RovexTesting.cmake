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

if(CMAKE_CROSSCOMPILING)
    # The tests run under wine (the toolchain's emulator) in a prefix prepared once by the
    # fixture test below; GUI tests also need a display (scripts/test-wine.sh brings Xvfb).
    set(ROVEX_WINEPREFIX ${PROJECT_SOURCE_DIR}/build/wineprefix CACHE PATH
        "Wine prefix the cross-built tests run in")
    add_test(NAME wine_prefix
             COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-prefix.sh ${ROVEX_WINEPREFIX})
    set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 600)
endif()

# rovex_wine_environment(test...): runs the tests in the prepared wine prefix (cross builds).
function(rovex_wine_environment)
    if(NOT CMAKE_CROSSCOMPILING)
        return()
    endif()
    set_tests_properties(${ARGN} PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT
        "WINEPREFIX=${ROVEX_WINEPREFIX};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=")
endfunction()

# rovex_add_test(name SOURCES src... [LIBS lib...] [LABELS label...] [NO_MAIN])
# Builds one GoogleTest executable and registers its tests with CTest, one CTest test per
# executable (so the cross build can run it under wine without listing tests first).
function(rovex_add_test name)
    cmake_parse_arguments(ARG "NO_MAIN" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    rovex_target_defaults(${name} GBK)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest)
    if(NOT ARG_NO_MAIN)
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    target_compile_definitions(${name} PRIVATE
        ROVEX_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 600)
    rovex_wine_environment(${name})
endfunction()
