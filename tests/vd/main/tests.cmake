# The program's test starts the x86_64 Vd.exe, whose window appears on the one desktop
# that every program of the Wine prefix shares: one such program at a time.
add_dependencies(test_vd_main vd)
set_property(TEST ${folderTests} APPEND PROPERTY RESOURCE_LOCK desktop)

# The install check hands over only to a program signed as the running one: the program
# signs itself as the realm's, and the copies it installs are its own.
vd_sign_test_program(${name})
