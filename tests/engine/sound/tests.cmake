# The sound system's tests play files of the decoder's corpus, made by the fixture of
# tests/engine/sound/mp3/tests.cmake.
string(REPLACE "/" "\\" corpusWin "Z:${CMAKE_BINARY_DIR}/mp3corpus")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED mp3corpus)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_MP3_CORPUS=${corpusWin}")
set_property(TEST ${folderTests} APPEND PROPERTY RESOURCE_LOCK registry)
