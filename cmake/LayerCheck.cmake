# Each folder of the program includes only itself and the folders below it, in this order; lower
# folders are the ones the others use.  The shell (app) composes everything; a lower folder reaches
# it only through the interfaces the shell installs (engine/EngineServices.h, engine/DownloadUi.h,
# integration/LinkReceiverHost.h, ...).
if(CMAKE_SCRIPT_MODE_FILE)
    cmake_minimum_required(VERSION 3.25)
endif()
# The grabber's link readers stand below the transfer engine, which reads pages with them; the
# grabber's store and engine stand above the protocols, as they drive downloads of every scheme.
set(ORX_LAYERS platform foundation urlmodel scheduler grabber/links engine protocols grabber/engine grabber_helper options dialogs
               integration grabber/ui app click_agent)

# Fails the configuration, naming every include of a folder that does not stand below the including
# one.  root: the source tree; dirs: the folders that must be layers (the program's code folders).
# Not layers: resource ids, which every folder above the platform may include, and the agent's
# generated interface, which only the foundation includes (it wraps the agent for the rest).
function(orx_check_layers root dirs)
    foreach(dir ${dirs})
        if(NOT dir IN_LIST ORX_LAYERS)
            message(FATAL_ERROR "The folder ${dir}/ has no place in the layer order (ORX_LAYERS, cmake/LayerCheck.cmake)")
        endif()
    endforeach()
    if(CMAKE_SCRIPT_MODE_FILE)
        set(watch)
    else()
        set(watch CONFIGURE_DEPENDS)
    endif()
    string(REPLACE ";" " < " order "${ORX_LAYERS}")
    set(faults)
    set(allowed)
    foreach(layer ${ORX_LAYERS})
        list(APPEND allowed ${layer})
        set(layer_allowed ${allowed})
        if(NOT layer STREQUAL "platform")
            list(APPEND layer_allowed resources)
        endif()
        if(layer STREQUAL "foundation")
            list(APPEND layer_allowed elevated_agent)
        endif()
        file(GLOB_RECURSE files ${watch} ${root}/${layer}/*.cpp ${root}/${layer}/*.c ${root}/${layer}/*.h)
        foreach(file ${files})
            file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
            foreach(line ${includes})
                # A folder of two levels (grabber/engine) is one layer; else the first level names it.
                string(REGEX REPLACE "^[^\"]*\"([a-z_]+)/.*" "\\1" used "${line}")
                if(line MATCHES "^[^\"]*\"([a-z_]+/[a-z_]+)/")
                    if(CMAKE_MATCH_1 IN_LIST ORX_LAYERS)
                        set(used ${CMAKE_MATCH_1})
                    endif()
                endif()
                if(NOT used IN_LIST layer_allowed)
                    file(RELATIVE_PATH name ${root} ${file})
                    string(STRIP "${line}" line)
                    list(APPEND faults "  ${name} (${layer}/) includes ${used}/: ${line}")
                endif()
            endforeach()
        endforeach()
    endforeach()
    if(faults)
        string(REPLACE ";" "\n" faults "${faults}")
        message(FATAL_ERROR "A folder includes a folder that does not stand below it (${order}):\n${faults}\n"
                            "Move what both need down, or reach the upper folder through an interface it installs.")
    endif()
endfunction()

# As a script, on a tree of one's own: cmake -DORX_LAYER_ROOT=<tree> [-DORX_LAYER_DIRS=<a;b>] -P LayerCheck.cmake
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    if(NOT ORX_LAYER_DIRS)
        set(ORX_LAYER_DIRS ${ORX_LAYERS})
    endif()
    orx_check_layers(${ORX_LAYER_ROOT} "${ORX_LAYER_DIRS}")
endif()
