# The login library tests store the signed stand-in (and its unsigned, other-signer and
# incomplete twins) in the archive; the client loads one only when the running program
# has the same signer, so the test program is signed too.
add_dependencies(${name} vd_portal_files)
vd_sign_test_program(${name})
vd_portal_environment(${folderTests})
# The first-run test (gcstartup_test.cpp) fetches the start-up set, the login library
# among it, through the download layer before the login.
vd_link(${name} vd_download)
