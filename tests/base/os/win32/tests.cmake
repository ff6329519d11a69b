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
