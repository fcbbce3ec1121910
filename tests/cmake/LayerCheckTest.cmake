# tests/cmake/LayerCheckTest.cmake
# cmake/LayerCheck.cmake on a small tree whose folders include only what stands below them, then
# with one more file each: an upward include fails and names the file and the folder.
cmake_minimum_required(VERSION 3.25)
set(tree ${WORK}/tree)
file(REMOVE_RECURSE ${WORK})

# Every folder includes what it may: itself, the folders below it, resource ids; the foundation the
# agent's interface.
file(WRITE ${tree}/platform/mfc/CWnd.h "#pragma once\n")
file(WRITE ${tree}/foundation/Log.cpp "#include \"platform/mfc/CWnd.h\"\n#include \"elevated_agent/IAgent.h\"\n#include \"resources/OrxApp/Res.h\"\n")
file(WRITE ${tree}/grabber/links/Links.cpp "#include \"scheduler/Write.h\"\n#include \"grabber/links/Links.h\"\n")
file(WRITE ${tree}/engine/Run.cpp "#include <windows.h>\n  #  include \"grabber/links/Links.h\"\n#include \"engine/Run.h\"\n")
file(WRITE ${tree}/grabber/engine/Store.cpp "#include \"protocols/Ftp.h\"\n#include \"engine/Run.h\"\n#include \"grabber/links/Links.h\"\n")
file(WRITE ${tree}/app/Main.cpp "#include \"integration/Host.h\"\n#include \"dialogs/Dlg.h\"\n#include \"platform/mfc/CWnd.h\"\n")

function(check case_name expected)
    execute_process(COMMAND ${CMAKE_COMMAND} -DORX_LAYER_ROOT=${tree} ${ARGN} -P ${ORX_SOURCE}/cmake/LayerCheck.cmake
                    RESULT_VARIABLE rc ERROR_VARIABLE out OUTPUT_VARIABLE out_too)
    string(APPEND out "${out_too}")
    if(expected STREQUAL "")
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "${case_name}: the check failed:\n${out}")
        endif()
    elseif(rc EQUAL 0)
        message(FATAL_ERROR "${case_name}: the check passed")
    else()
        string(FIND "${out}" "${expected}" at)
        if(at LESS 0)
            message(FATAL_ERROR "${case_name}: the message does not say \"${expected}\":\n${out}")
        endif()
    endif()
endfunction()

check("every include goes down" "")

# One upward include each: the file, the folder it includes.
set(cases
    "engine/Bad.cpp|#include \"app/CDownloaderDlg.h\"|engine/Bad.cpp (engine/) includes app/"
    "grabber/links/Bad.h|#include \"engine/Run.h\"|grabber/links/Bad.h (grabber/links/) includes engine/"
    "grabber/engine/Bad.cpp|#include \"options/Page.h\"|grabber/engine/Bad.cpp (grabber/engine/) includes options/"
    "protocols/Bad.cpp|#include \"grabber/engine/Store.h\"|protocols/Bad.cpp (protocols/) includes grabber/engine/"
    "dialogs/Bad.cpp|#include \"integration/Host.h\"|dialogs/Bad.cpp (dialogs/) includes integration/"
    "platform/Bad.c|#include \"resources/OrxApp/Res.h\"|platform/Bad.c (platform/) includes resources/"
    "urlmodel/Bad.cpp|#include \"elevated_agent/IAgent.h\"|urlmodel/Bad.cpp (urlmodel/) includes elevated_agent/"
    "options/Bad.cpp|#include \"tests/support/Fake.h\"|options/Bad.cpp (options/) includes tests/")
foreach(c ${cases})
    string(REPLACE "|" ";" c "${c}")
    list(GET c 0 name)
    list(GET c 1 text)
    list(GET c 2 expected)
    file(WRITE ${tree}/${name} "// ${name}\n#include \"platform/mfc/CWnd.h\"\n${text}\n")
    check(${name} "${expected}")
    file(REMOVE ${tree}/${name})
endforeach()

# A code folder must have its place in the order.
check("a folder of no layer" "The folder tools/ has no place in the layer order" "-DORX_LAYER_DIRS=engine\;tools")
check("the tree again" "")
