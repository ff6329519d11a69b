# Fails the build when the program imports a DLL that is neither Windows' own nor one of
# the outside libraries the program binds: the product must run from its folder with
# nothing installed beside it but those.
#   cmake -DOBJDUMP=... -DPROGRAM=... -P check_imports.cmake
set(allowed
    # Windows
    advapi32.dll comctl32.dll comdlg32.dll crypt32.dll d3d9.dll dbghelp.dll dsound.dll gdi32.dll
    gdiplus.dll imm32.dll kernel32.dll msctf.dll msvcrt.dll ole32.dll oleaut32.dll setupapi.dll
    shell32.dll shfolder.dll shlwapi.dll user32.dll version.dll wininet.dll winmm.dll ws2_32.dll
    # The outside audio kit behind the FMOD device
    fmodkit.dll)
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if (failed)
    message(FATAL_ERROR "${OBJDUMP} could not read ${PROGRAM}")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" names "${dump}")
if (NOT names)
    message(FATAL_ERROR "${PROGRAM}: no imports found")
endif()
foreach (line ${names})
    string(REGEX REPLACE "DLL Name: " "" dll "${line}")
    string(TOLOWER "${dll}" dll)
    list(FIND allowed "${dll}" found)
    if (found EQUAL -1)
        message(FATAL_ERROR "${PROGRAM} imports ${dll}, which is neither a system DLL nor an outside library it binds")
    endif()
endforeach()
