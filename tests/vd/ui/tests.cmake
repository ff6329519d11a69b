# The interface's tests read their content from an archive of their own: the realm's
# form file, its English string files and the art the build drew, written as
# "<file id>.bin" into build/<target>/uicontent by gen_content.py.
add_test(NAME vd/ui/content COMMAND ${CMAKE_COMMAND} -E env "VD_REALM_ART=${VD_REALM_ART}"
         ${VD_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/gen_content.py ${CMAKE_BINARY_DIR}/uicontent)
set_tests_properties(vd/ui/content PROPERTIES FIXTURES_SETUP uicontent TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" uiContentWin "Z:${CMAKE_BINARY_DIR}/uicontent")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED uicontent)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_UI_CONTENT=${uiContentWin}")
# The card carousel's row as numpy computes it (card_row.py), held against the client's.
find_program(VD_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
add_test(NAME vd/ui/card_row COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/card_row.py
         ${CMAKE_BINARY_DIR}/card_row.txt)
set_tests_properties(vd/ui/card_row PROPERTIES FIXTURES_SETUP cardrow TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" cardRowWin "Z:${CMAKE_BINARY_DIR}/card_row.txt")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED cardrow)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_CARD_ROW=${cardRowWin}")
# Character summaries as the realm's packer reads and writes them (tests/realm/
# summarywriter.py), held against the client's.
add_test(NAME vd/ui/char_summary COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/realm/summarywriter.py cases
         ${CMAKE_BINARY_DIR}/char_summary.txt)
set_tests_properties(vd/ui/char_summary PROPERTIES FIXTURES_SETUP charsummary TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" charSummaryWin "Z:${CMAKE_BINARY_DIR}/char_summary.txt")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED charsummary)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_CHAR_SUMMARY=${charSummaryWin}")
# The interface's windows on Wine's desktop: one such program at a time (its shards,
# tests/CMakeLists.txt, one after the other).
set_property(TEST ${folderTests} APPEND PROPERTY RESOURCE_LOCK desktop)

# The screenshot files against djpeg and Pillow, and the BMP written when GDI+ is switched
# off: screen_files.py runs this folder's program twice (one screenshot test each).
add_test(NAME vd/ui/screen_files
         COMMAND ${CMAKE_COMMAND} -E env "VD_UI_CONTENT=${uiContentWin}" VD_CRASH_QUIET=1 "VD_TEST_DIR=${CMAKE_CURRENT_SOURCE_DIR}/vd/ui"
                 ${VD_REALM_LAUNCH} ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/screen_files.py
                 ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:test_vd_ui>)
set_tests_properties(vd/ui/screen_files PROPERTIES TIMEOUT ${VD_TEST_TIMEOUT} FIXTURES_REQUIRED "uicontent;crashlog"
                     RESOURCE_LOCK desktop)

# The sound options page opens DirectSound on the prefix's one ALSA device and reads the
# stand-in music library (tests/engine/sound/tests.cmake) through Wine's registry.
set_property(TEST ${folderTests} APPEND PROPERTY RESOURCE_LOCK sound registry)
add_dependencies(test_vd_ui veldrune_good)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_VELDRUNE=${veldruneWin}")

# The login screen logs in through the signed stand-in login library, which the client
# loads only from its own signer.
add_dependencies(${name} vd_portal_files)
vd_sign_test_program(${name})
vd_portal_environment(${folderTests})

# The game screen's capture, left by this folder's program (ui_game.png, its arguments
# in ui_game.args), against the numbers of the realm's map as tests/realm/mapshot.py
# computes them, after the checker's own pictures.
add_test(NAME vd/ui/game_capture
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/realm/mapshot.py --self-test
                 $<TARGET_FILE_DIR:test_vd_ui>/ui_game.png @$<TARGET_FILE_DIR:test_vd_ui>/ui_game.args)
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_SETUP uigamecapture)
set_tests_properties(vd/ui/game_capture PROPERTIES FIXTURES_REQUIRED uigamecapture TIMEOUT ${VD_TEST_TIMEOUT})

# The realm's composite set (tests/vd/composite/tests.cmake: gen_fixture.py): the
# select and creation pages read the data file variants from it.
string(REPLACE "/" "\\" uiCompositeFilesWin "Z:${CMAKE_BINARY_DIR}/compositefiles")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED compositefiles)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_COMPOSITE_FILES=${uiCompositeFilesWin}")
