# The controls decode coded strings of the text tests' string files (engine/text/tests.cmake
# writes them in the textfiles fixture).
string(REPLACE "/" "\\" ctlTextFilesWin "Z:${CMAKE_BINARY_DIR}/textfiles")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED textfiles)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_TEXT_FILES=${ctlTextFilesWin}")
# Labels of the button and static text tests in two languages, written beside them
# (strings_0.txt and strings_1.txt, one file of 16 strings each, "ctl<language>_0.bin").
foreach (language 0 1)
    add_test(NAME engine/controls/strings${language}
             COMMAND ${VD_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/realm/gen_strings.py
                     ${CMAKE_CURRENT_SOURCE_DIR}/engine/controls/strings_${language}.txt ${CMAKE_BINARY_DIR}/textfiles
                     ctl${language}_ 16 1)
    set_tests_properties(engine/controls/strings${language} PROPERTIES FIXTURES_SETUP ctltextfiles
        TIMEOUT ${VD_TEST_TIMEOUT})
endforeach()
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED ctltextfiles)
# The model tests show the model writer's box (engine/model/tests.cmake writes it in the
# modelfiles fixture).
string(REPLACE "/" "\\" ctlModelFilesWin "Z:${CMAKE_BINARY_DIR}/modelfiles")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED modelfiles)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_MODEL_FILES=${ctlModelFilesWin}")
# The edit's input-method test reads the device window's input context through IMM32.
target_link_libraries(${name} PRIVATE imm32)
# The edit's device test opens a Direct3D window on the display and takes the keyboard
# focus for its input method: one display user at a time.
set_property(TEST ${folderTests} APPEND PROPERTY RESOURCE_LOCK desktop)
