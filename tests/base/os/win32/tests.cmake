# The clipboard test writes and reads the one clipboard that every program of the Wine
# prefix shares: one such program at a time.
set_property(TEST base/os/win32 APPEND PROPERTY RESOURCE_LOCK clipboard)
