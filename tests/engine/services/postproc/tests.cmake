# The device tests draw on Wine's Direct3D 9 device under Xvfb: one display at a time.
set_property(TEST ${folderTests} APPEND PROPERTY RESOURCE_LOCK desktop)
