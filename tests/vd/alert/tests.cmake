# The alert tests show windows on the one desktop that every program of the Wine prefix
# shares, park the pointer and read what the windows show: one such program at a time.
set_property(TEST ${folderTests} APPEND PROPERTY RESOURCE_LOCK desktop)
