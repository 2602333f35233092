# The layers as the targets link them, checked when the build is configured: a link across them
# stops the configuration and names the path it takes.

# Every target `target` reaches through its link libraries, as "a>b>c" paths, into `result`.
# The links named in `skip` ("a>b") are not followed.
function(_ovramac_reach target path skip result)
    set(found "")
    get_target_property(type ${target} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(direct ${target} LINK_LIBRARIES)
        if(direct)
            list(APPEND links ${direct})
        endif()
    endif()
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    if(interface)
        list(APPEND links ${interface})
    endif()
    foreach(link IN LISTS links)
        # A static library's private links come as $<LINK_ONLY:name>; other expressions are not read.
        string(REGEX REPLACE "^\\$<LINK_ONLY:([^>]+)>$" "\\1" link "${link}")
        if(link MATCHES "[$<>]" OR NOT TARGET ${link})
            continue()
        endif()
        get_target_property(aliased ${link} ALIASED_TARGET)
        if(aliased)
            set(link ${aliased})
        endif()
        if("${target}>${link}" IN_LIST skip OR "${path}>${link}" MATCHES "(^|>)${link}>")
            continue()
        endif()
        list(APPEND found "${path}>${link}")
        _ovramac_reach(${link} "${path}>${link}" "${skip}" below)
        list(APPEND found ${below})
    endforeach()
    set(${result} ${found} PARENT_SCOPE)
endfunction()

# Fails the configuration where a target of `targets` reaches one whose name matches `pattern`.
function(_ovramac_forbid targets pattern why skip)
    foreach(target IN LISTS targets)
        if(NOT TARGET ${target})
            continue()
        endif()
        _ovramac_reach(${target} ${target} "${skip}" paths)
        foreach(path IN LISTS paths)
            string(REGEX REPLACE "^.*>" "" last "${path}")
            if(last MATCHES "${pattern}")
                string(REPLACE ">" " -> " shown "${path}")
                message(FATAL_ERROR "Links across the layers: ${shown} (${why})")
            endif()
        endforeach()
    endforeach()
endfunction()

function(ovramac_check_layers)
    set(platform OvraMacPlatformApi OvraMacPosix OvraMacMacPlatform OvraMacMacKeepAwake OvraMacLinuxPlatform
        OvraMacLinuxDBus OvraMacQtPlatform OvraMacNativePlatform)
    _ovramac_forbid("${platform}" "^OvraMac(Core|App|Cli|Wiring|Ui)$" "no platform target links the core or above"
        "")
    _ovramac_forbid(OvraMacCore "^(Qt6::|QCoro|OvraMac(App|Cli|Wiring|Ui|Posix|Mac|Linux|Qt|Native))"
        "the core links no Qt and only the platform interfaces" "")
    _ovramac_forbid(OvraMacApp "^OvraMac(Cli|Wiring|Ui|Posix|MacKeepAwake|Linux|Qt|Native)"
        "the app links the core and the platform interfaces only" "")
    _ovramac_forbid(OvraMacCli "^OvraMac(Wiring|Ui|Linux|Native)" "the command line runs no app instance" "")
    _ovramac_forbid(OvraMacUi "^OvraMac(Cli|Wiring|Linux|Native|Posix|Mac)"
        "the panel reaches the platform only through the wiring" "")
endfunction()
