# The string files of the text tests: written by the realm's generator from strings.txt
# under the build folder before the tests run (language 0, 16 strings per file, 3 files).
set(VD_TEXT_FILES_DIR ${CMAKE_BINARY_DIR}/textfiles)
add_test(NAME engine/text/strings
         COMMAND ${VD_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/realm/gen_strings.py
                 ${CMAKE_CURRENT_SOURCE_DIR}/engine/text/strings.txt ${VD_TEXT_FILES_DIR} lang0_ 16 3)
add_test(NAME engine/text/rc4 COMMAND ${VD_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/realm/gen_strings.py --check-rc4)
# The committed tables of the Korean particles and the digit grouping match their script.
add_test(NAME engine/text/tables
         COMMAND ${VD_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/engine/text/gen_text_tables.py --check)
set_tests_properties(engine/text/strings PROPERTIES FIXTURES_SETUP textfiles TIMEOUT ${VD_TEST_TIMEOUT})
set_tests_properties(engine/text/rc4 engine/text/tables PROPERTIES TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" textFilesWin "Z:${VD_TEXT_FILES_DIR}")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED textfiles)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_TEXT_FILES=${textFilesWin}")
