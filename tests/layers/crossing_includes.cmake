# Writes a tree in which each file crosses one layer (and one file crosses none), runs the check on
# it, and fails unless the check fails naming exactly the crossing files.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${TREE})
# file | what it includes | whether that crosses a layer
set(cases
    "core/src/Parser.cpp|<QString>|yes"
    "core/src/Catalog.cpp|\"ovramac/app/AppSettings.h\"|yes"
    "core/src/Launcher.cpp|\"ovramac/platform/linux/Tmux.h\"|yes"
    "core/src/Record.cpp|\"ovramac/platform/FileSystem.h\"|no"
    "platform/include/ovramac/platform/Clock.h|<QTimer>|yes"
    "platform/linux/Windows.cpp|\"ovramac/SupportedAgentTool.h\"|yes"
    "platform/mac/Holder.cpp|\"ovramac/SleepGuard.h\"|yes"
    "platform/posix/Files.cpp|\"ovramac/platform/FileSystem.h\"|no"
    "app/src/State.cpp|\"ovramac/cli/CommandLine.h\"|yes"
    "app/src/Store.cpp|\"ovramac/platform/qt/QtSettingsStore.h\"|yes"
    "app/src/Link.cpp|\"ovramac/LaunchRequest.h\"|no"
    "cli/src/Program.cpp|\"ovramac/wiring/ProductionWiring.h\"|yes"
    "cli/src/Runner.cpp|\"MenuPanel.h\"|yes"
    "wiring/Wiring.cpp|\"TrayController.h\"|yes"
    "ui/TrayController.cpp|\"ovramac/platform/linux/BusDaemon.h\"|yes"
    "ui/MenuPanel.cpp|\"TrayController.h\"|no"
    "ui/main.cpp|\"ovramac/platform/linux/Tmux.h\"|yes"
    "ui/icons/export.cpp|\"ovramac/wiring/ProductionWiring.h\"|no")
file(WRITE ${TREE}/ui/MenuPanel.h "#pragma once\n")
file(WRITE ${TREE}/ui/TrayController.h "#pragma once\n")
set(expected "")
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 source)
    list(GET case 1 include)
    list(GET case 2 crosses)
    file(WRITE ${TREE}/${source} "// A stand-in.\n#include <string>\n  #  include ${include} // why\n")
    if(crosses)
        list(APPEND expected ${source})
    endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${TREE} -P ${CHECK} RESULT_VARIABLE status
    ERROR_VARIABLE said)
if(status EQUAL 0)
    message(FATAL_ERROR "The check passed a tree that crosses the layers")
endif()
set(named "")
string(REGEX MATCHALL "[A-Za-z_/.]+\\.(cpp|h): " lines "${said}")
foreach(line IN LISTS lines)
    string(REGEX REPLACE ": $" "" source "${line}")
    list(APPEND named ${source})
endforeach()
list(SORT named)
list(SORT expected)
if(NOT named STREQUAL expected)
    message(FATAL_ERROR "Named:\n${named}\nexpected:\n${expected}\nThe check said:\n${said}")
endif()
