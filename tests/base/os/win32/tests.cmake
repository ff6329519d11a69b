# The clipboard test writes and reads the one clipboard that every program of the Wine
# prefix shares, and the input and window tests show windows, take the capture and the
# focus on the one shared desktop: one such program at a time.
set_property(TEST ${folderTests} APPEND PROPERTY RESOURCE_LOCK clipboard desktop)

# Line breaks under Japanese settings: Wine reads the code page and the user's language
# from LANG when a program starts, so the one test runs as a program start of its own.
add_test(NAME "base/os/win32#japanese" COMMAND ${VD_REALM_LAUNCH} ${CMAKE_CROSSCOMPILING_EMULATOR}
    $<TARGET_FILE:${name}> --gtest_brief=1 --gtest_also_run_disabled_tests --gtest_filter=OsWindowJapanese.*)
set_tests_properties("base/os/win32#japanese" PROPERTIES
    ENVIRONMENT "LANG=ja_JP.UTF-8;LC_ALL=ja_JP.UTF-8;VD_CRASH_QUIET=1;VD_TEST_DIR=${CMAKE_CURRENT_SOURCE_DIR}/${dir}"
    TIMEOUT ${VD_TEST_TIMEOUT} FIXTURES_REQUIRED crashlog RESOURCE_LOCK "clipboard;desktop")

# Input-method modules beside the test program, loaded by their file names: one named
# like a system Taiwan input method of version 6.0 with no exports, one of version 1.2
# with the reading-string exports.
enable_language(RC)
foreach (ime "MSTCIPHA;6;0;OFF" "VDREAD;1;2;ON")
    list(GET ime 0 imeName)
    list(GET ime 1 imeMajor)
    list(GET ime 2 imeMinor)
    list(GET ime 3 imeReading)
    set(imeTarget ${name}_ime_${imeName})
    add_library(${imeTarget} SHARED ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/imedll/imedll.c
        ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/imedll/imedll.rc)
    target_compile_definitions(${imeTarget} PRIVATE VD_IME_MAJOR=${imeMajor} VD_IME_MINOR=${imeMinor}
        $<$<BOOL:${imeReading}>:VD_IME_READING>)
    target_compile_options(${imeTarget} PRIVATE $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra -Werror>)
    target_link_options(${imeTarget} PRIVATE -static)
    set_target_properties(${imeTarget} PROPERTIES PREFIX "" OUTPUT_NAME ${imeName} SUFFIX ".IME"
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    add_dependencies(${name} ${imeTarget})
endforeach()
# The input-method tests check the layer against the system's IMM32 directly.
target_link_libraries(${name} PRIVATE imm32)

# The code-signing check reads the stand-in login library's signed and unsigned files.
add_dependencies(${name} vd_portal_files)
vd_portal_environment(${folderTests} "base/os/win32#japanese")

# The self-update tests run copies of this program as the program under update: it
# carries the program's version resource and the realm's signature, and its newer,
# older, other-product and other-signer builds are written to VD_PATCH_IMAGES.
target_link_libraries(${name} PRIVATE vd_version)
set(patchImagesDir ${CMAKE_BINARY_DIR}/patchimages)
vd_sign_test_program(${name} VARIANTS ${patchImagesDir})
string(REPLACE "/" "\\" patchImagesWin "Z:${patchImagesDir}")
set_property(TEST ${folderTests} "base/os/win32#japanese" APPEND PROPERTY ENVIRONMENT "VD_PATCH_IMAGES=${patchImagesWin}")
