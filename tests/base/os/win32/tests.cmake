# The clipboard test writes and reads the one clipboard that every program of the Wine
# prefix shares: one such program at a time.
set_property(TEST ${folderTests} APPEND PROPERTY RESOURCE_LOCK clipboard)
