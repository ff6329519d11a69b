# The folder chooser is a window on the one desktop that every program of the Wine prefix
# shares: one such program at a time.
set_property(TEST ${folderTests} APPEND PROPERTY RESOURCE_LOCK desktop)

# The installer installs copies of this program: it carries the program's version
# resource and the realm's signature, which an uninstall checks the installed file for.
target_link_libraries(${name} PRIVATE vd_version)
vd_sign_test_program(${name})
# The uninstall tests name another signer's file as the program: the stand-in login
# library's other-signed copy.
add_dependencies(${name} vd_portal_files)
vd_portal_environment(${folderTests})
