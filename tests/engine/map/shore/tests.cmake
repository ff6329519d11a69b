# The pictures of water and shore draw on Wine's Direct3D 9 device under Xvfb: one
# display at a time. The strips' reference comes with the map tests' files.
set_property(TEST ${folderTests} APPEND PROPERTY RESOURCE_LOCK desktop)
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED mapfiles)
string(REPLACE "/" "\\" shoreMapFilesWin "Z:${CMAKE_BINARY_DIR}/maps")
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_MAP_FILES=${shoreMapFilesWin}")
