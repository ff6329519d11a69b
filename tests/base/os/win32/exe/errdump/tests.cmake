# The crash tests show the crash dialog on the one desktop that every program of the Wine
# prefix shares, and press its buttons: one such program at a time.
set_property(TEST ${folderTests} APPEND PROPERTY RESOURCE_LOCK desktop)
