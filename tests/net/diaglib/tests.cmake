# The diagnostic's dialog is a window on the one shared desktop.
set_property(TEST ${folderTests} APPEND PROPERTY RESOURCE_LOCK desktop)
