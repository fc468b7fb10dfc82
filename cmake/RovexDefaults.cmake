# Compiler settings shared by every target of the project: warnings and the GBK execution charset.

# rovex_target_defaults(target [GBK])
# Turns the project's warnings on for target. With GBK, narrow string literals are compiled to
# GBK bytes (the sources are UTF-8): the core holds and writes every text in code page 936.
function(rovex_target_defaults target)
    cmake_parse_arguments(ARG "GBK" "" "" ${ARGN})
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4 /utf-8)
        if(ROVEX_WERROR)
            target_compile_options(${target} PRIVATE /WX)
        endif()
        return()
    endif()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                             -Wno-sign-conversion)
    if(ROVEX_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    if(ARG_GBK AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -finput-charset=UTF-8 -fexec-charset=GBK)
    endif()
endfunction()
