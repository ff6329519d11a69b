# The writer's test maps carry an environment chunk; the pictures of the sky draw on
# Wine's Direct3D 9 device under Xvfb, one display at a time.
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED mapfiles)
set_property(TEST ${folderTests} APPEND PROPERTY RESOURCE_LOCK desktop)
string(REPLACE "/" "\\" envMapFilesWin "Z:${CMAKE_BINARY_DIR}/maps")
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_MAP_FILES=${envMapFilesWin}")
