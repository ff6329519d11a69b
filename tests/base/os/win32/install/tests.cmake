# The folder chooser is a window on the one desktop that every program of the Wine prefix
# shares: one such program at a time.
set_property(TEST ${folderTests} APPEND PROPERTY RESOURCE_LOCK desktop)
