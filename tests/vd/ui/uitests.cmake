# What every test program of the interface's windows needs (tests/vd/ui's, and a program
# of its own for a subsystem's windows: its folder's tests.cmake includes this file and
# calls vd_ui_test_fixture(${name} ${folderTests}), or vd_ui_test_content for a program
# whose windows need neither the desktop nor the pre-game's models).
# - Content: the realm's form file, its English string files and the art the build drew,
#   written as "<file id>.bin" into build/<target>/uicontent by gen_content.py
#   (VD_UI_CONTENT).
# - The card carousel's row as numpy computes it (card_row.py, VD_CARD_ROW) and character
#   summaries as the realm's packer reads and writes them (tests/realm/summarywriter.py,
#   VD_CHAR_SUMMARY), held against the client's.
# - A desktop (tests/CMakeLists.txt): the windows run on a Wine desktop, one such program
#   (or shard) on each at a time. The sound device and Wine's registry: the sound options
#   page opens DirectSound on the prefix's ALSA device and reads the stand-in music
#   library (tests/engine/sound/tests.cmake) through the registry.
# - The login screen logs in through the signed stand-in login library, which the client
#   loads only from its own signer.
find_program(VD_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(VD_UI_TESTS_DIR ${CMAKE_CURRENT_LIST_DIR})
string(REPLACE "/" "\\" VD_UI_CONTENT_WIN "Z:${CMAKE_BINARY_DIR}/uicontent")

# The content and the signed stand-in login library, without the desktop.
function(vd_ui_test_content target)
    set(tests ${ARGN})
    # The fixture is made once, whichever program asks first.
    if (NOT TEST vd/ui/content)
        add_test(NAME vd/ui/content COMMAND ${CMAKE_COMMAND} -E env "VD_REALM_ART=${VD_REALM_ART}"
                 ${VD_PYTHON} ${VD_UI_TESTS_DIR}/gen_content.py ${CMAKE_BINARY_DIR}/uicontent)
        set_tests_properties(vd/ui/content PROPERTIES FIXTURES_SETUP uicontent TIMEOUT ${VD_TEST_TIMEOUT})
    endif()
    set_property(TEST ${tests} APPEND PROPERTY FIXTURES_REQUIRED uicontent)
    set_property(TEST ${tests} APPEND PROPERTY ENVIRONMENT "VD_UI_CONTENT=${VD_UI_CONTENT_WIN}")
    add_dependencies(${target} vd_portal_files)
    vd_sign_test_program(${target})
    vd_portal_environment(${tests})
endfunction()

function(vd_ui_test_fixture target)
    set(tests ${ARGN})
    vd_ui_test_content(${target} ${tests})
    # The fixtures are made once, whichever program asks first.
    if (NOT TEST vd/ui/card_row)
        add_test(NAME vd/ui/card_row COMMAND ${VD_SYSTEM_PYTHON} ${VD_UI_TESTS_DIR}/card_row.py
                 ${CMAKE_BINARY_DIR}/card_row.txt)
        set_tests_properties(vd/ui/card_row PROPERTIES FIXTURES_SETUP cardrow TIMEOUT ${VD_TEST_TIMEOUT})
        add_test(NAME vd/ui/char_summary
                 COMMAND ${VD_SYSTEM_PYTHON} ${PROJECT_SOURCE_DIR}/tests/realm/summarywriter.py cases
                         ${CMAKE_BINARY_DIR}/char_summary.txt)
        set_tests_properties(vd/ui/char_summary PROPERTIES FIXTURES_SETUP charsummary TIMEOUT ${VD_TEST_TIMEOUT})
    endif()
    string(REPLACE "/" "\\" cardRowWin "Z:${CMAKE_BINARY_DIR}/card_row.txt")
    string(REPLACE "/" "\\" charSummaryWin "Z:${CMAKE_BINARY_DIR}/char_summary.txt")
    set_property(TEST ${tests} APPEND PROPERTY FIXTURES_REQUIRED cardrow charsummary)
    set_property(TEST ${tests} APPEND PROPERTY ENVIRONMENT
                 "VD_CARD_ROW=${cardRowWin}" "VD_CHAR_SUMMARY=${charSummaryWin}" "VD_VELDRUNE=${veldruneWin}")
    set_property(TEST ${tests} APPEND PROPERTY RESOURCE_LOCK desktop sound registry)
    add_dependencies(${target} veldrune_good)
endfunction()
