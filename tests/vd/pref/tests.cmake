# The preference tests read the blocks of the realm's writer (tests/realm/servers/
# prefblock.py), written once per build by gen_blocks.py into build/<target>/prefblocks.
add_test(NAME vd/pref/blocks
         COMMAND ${VD_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/pref/gen_blocks.py ${CMAKE_BINARY_DIR}/prefblocks)
set_tests_properties(vd/pref/blocks PROPERTIES FIXTURES_SETUP prefblocks TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" prefBlocksWin "Z:${CMAKE_BINARY_DIR}/prefblocks")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED prefblocks)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_PREF_BLOCKS=${prefBlocksWin}")
# The account's preferences with the realm's login server: a login through the signed
# stand-in login library, which the client loads only from its own signer.
add_dependencies(${name} vd_portal_files)
vd_sign_test_program(${name})
vd_portal_environment(${folderTests})
# The profile the client saves, read with Python's configparser (one start of the
# program, for PrefProfileTest.ForPython).
add_test(NAME vd/pref/profile_ini
         COMMAND ${VD_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/pref/profile_ini.py
                 ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}> ${CMAKE_BINARY_DIR}/prefprofile)
set_tests_properties(vd/pref/profile_ini PROPERTIES TIMEOUT ${VD_TEST_TIMEOUT} FIXTURES_REQUIRED crashlog)
