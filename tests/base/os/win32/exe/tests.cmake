# The watchdog's tests press keys and read the key state of the one desktop that every
# program of the Wine prefix shares: one such program at a time.
set_property(TEST ${folderTests} APPEND PROPERTY RESOURCE_LOCK desktop)
