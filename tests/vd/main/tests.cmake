# The program's test starts the x86_64 Vd.exe, whose window appears on the one desktop
# that every program of the Wine prefix shares: one such program at a time.
add_dependencies(test_vd_main vd)
set_property(TEST ${folderTests} APPEND PROPERTY RESOURCE_LOCK desktop)
