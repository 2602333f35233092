# The layers as the includes show them, from the bottom: the platform interfaces, their
# implementations, the core, the app, the command line, the wiring, and the panel with the
# program's entry. A file includes only what stands below its own layer; every include that does
# not is named and the script fails.
#
#   cmake -DSOURCE_DIR=<checkout> -P cmake/CheckIncludes.cmake
#
# Known exceptions, each one file and one header, are in `tolerated` below; each goes once the
# file no longer needs it.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "CheckIncludes: give -DSOURCE_DIR=<the checkout>")
endif()

# None now; a file that must cross a layer for a while is named here, with its header.
set(tolerated "")

# The headers the panel's folder holds, which only the panel and the program's entry may include.
file(GLOB uiHeaders RELATIVE ${SOURCE_DIR}/ui ${SOURCE_DIR}/ui/*.h)

# What an include names: qt, core, api (a platform interface), impl (a platform implementation),
# app, cli, wiring or ui; empty for the standard library and other libraries.
function(layer_of include result)
    set(kind "")
    if(include MATCHES "^<(Q[A-Za-z0-9_]*|Qt[A-Za-z]*/.*|qcoro/.*|QCoro.*)>$")
        set(kind qt)
    elseif(include MATCHES "^\"ovramac/(app|cli|wiring)/")
        set(kind ${CMAKE_MATCH_1})
    elseif(include MATCHES "^\"ovramac/platform/(posix|qt|mac|linux)/")
        set(kind impl)
    elseif(include MATCHES "^\"ovramac/platform/[^/]+\"$")
        set(kind api)
    elseif(include MATCHES "^\"ovramac/[^/]+\"$")
        set(kind core)
    elseif(include MATCHES "^\"([^/\"]+)\"$" AND CMAKE_MATCH_1 IN_LIST uiHeaders)
        set(kind ui)
    endif()
    set(${result} ${kind} PARENT_SCOPE)
endfunction()

# What each folder must not include.
set(forbidden_api qt core impl app cli wiring ui)
set(forbidden_platform core app cli wiring ui)
set(forbidden_core qt impl app cli wiring ui)
set(forbidden_app impl cli wiring ui)
set(forbidden_cli impl wiring ui)
set(forbidden_wiring ui)
# The panel's library reaches the platform only through what the wiring hands it.
set(forbidden_ui impl cli wiring)
# The program's entry wires the rest; the Linux platform it reaches only through the wiring.
set(forbidden_entry)

set(broken "")
set(checked 0)
foreach(folder IN ITEMS core platform app cli wiring ui)
    file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp
        ${SOURCE_DIR}/${folder}/*.h.in)
    foreach(source IN LISTS sources)
        set(layer ${folder})
        if(source MATCHES "^platform/include/")
            set(layer api)
        elseif(source STREQUAL "ui/main.cpp" OR source MATCHES "^ui/icons/")
            set(layer entry)
        endif()
        math(EXPR checked "${checked} + 1")
        file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"][^>\"]*[>\"]).*$" "\\1" include "${line}")
            layer_of("${include}" kind)
            set(wrong FALSE)
            if(kind AND kind IN_LIST forbidden_${layer})
                set(wrong TRUE)
            endif()
            if(layer STREQUAL "entry" AND include MATCHES "^\"ovramac/platform/linux/")
                set(wrong TRUE)
            endif()
            string(REGEX REPLACE "^[<\"](.*)[>\"]$" "\\1" name "${include}")
            if(wrong AND NOT "${source}|${name}" IN_LIST tolerated)
                list(APPEND broken "${source}: ${include} (${kind} is not below ${layer})")
            endif()
        endforeach()
    endforeach()
endforeach()

if(checked EQUAL 0)
    message(FATAL_ERROR "CheckIncludes: no sources under ${SOURCE_DIR}")
endif()
if(broken)
    list(JOIN broken "\n  " lines)
    message(FATAL_ERROR "Includes across the layers:\n  ${lines}")
endif()
