# The controls decode coded strings of the text tests' string files (engine/text/tests.cmake
# writes them in the textfiles fixture).
string(REPLACE "/" "\\" ctlTextFilesWin "Z:${CMAKE_BINARY_DIR}/textfiles")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED textfiles)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_TEXT_FILES=${ctlTextFilesWin}")
