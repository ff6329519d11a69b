# The playback capture against a bitmap reader of the checker's own: capture_check.py
# runs this folder's program (CaptureTest) in a folder holding "Capture" and reads the
# files it wrote. The decode tests read the text tests' string files.
add_test(NAME engine/frame/capture
         COMMAND ${VD_REALM_LAUNCH} ${VD_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/engine/frame/capture_check.py
                 ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:test_engine_frame> ${CMAKE_BINARY_DIR}/frame_capture)
set_tests_properties(engine/frame/capture PROPERTIES TIMEOUT ${VD_TEST_TIMEOUT} FIXTURES_REQUIRED crashlog)
string(REPLACE "/" "\\" frameTextFilesWin "Z:${CMAKE_BINARY_DIR}/textfiles")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED textfiles)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_TEXT_FILES=${frameTextFilesWin}")
