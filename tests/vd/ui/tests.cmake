# The interface's program: the tests of vd/ui and of every folder below it
# (tests/CMakeLists.txt), on the interface's fixture.
include(${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/uitests.cmake)
vd_ui_test_fixture(${name} ${folderTests})

# The screenshot files against djpeg and Pillow, and the BMP written when GDI+ is switched
# off: screen_files.py runs this folder's program twice (one screenshot test each).
add_test(NAME vd/ui/screen_files
         COMMAND ${CMAKE_COMMAND} -E env "VD_UI_CONTENT=${VD_UI_CONTENT_WIN}" VD_CRASH_QUIET=1 "VD_TEST_DIR=${CMAKE_CURRENT_SOURCE_DIR}/vd/ui"
                 ${VD_REALM_LAUNCH} ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/screen_files.py
                 ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:test_vd_ui>)
set_tests_properties(vd/ui/screen_files PROPERTIES TIMEOUT ${VD_TEST_TIMEOUT} FIXTURES_REQUIRED "uicontent;crashlog"
                     RESOURCE_LOCK desktop)

# The game screen's capture, left by this folder's program (ui_game.png, its arguments
# in ui_game.args), against the numbers of the tests' flat client map (the file servers'
# "map flat") as tests/realm/mapshot.py --plain computes them, after the checker's own
# pictures.
add_test(NAME vd/ui/game_capture
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/realm/mapshot.py --self-test --plain
                 $<TARGET_FILE_DIR:test_vd_ui>/ui_game.png @$<TARGET_FILE_DIR:test_vd_ui>/ui_game.args)
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_SETUP uigamecapture)
set_tests_properties(vd/ui/game_capture PROPERTIES FIXTURES_REQUIRED uigamecapture TIMEOUT ${VD_TEST_TIMEOUT})

# The realm's composite set (tests/vd/composite/tests.cmake: gen_fixture.py): the
# select and creation pages read the data file variants from it.
string(REPLACE "/" "\\" uiCompositeFilesWin "Z:${CMAKE_BINARY_DIR}/compositefiles")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED compositefiles)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_COMPOSITE_FILES=${uiCompositeFilesWin}")
