# The realm tests of the character messages run on the login-server client's fixture.
target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/vd/net/cli/netclitest.cpp)

# The character client's tests and the constant tables' (tests/vd/const, built into this
# folder's program) read the realm's game-data file and the weekly rotations as
# Python's datetime computes them, written into build/<target>/chardata by gen_fixture.py.
add_test(NAME vd/char/fixture
         COMMAND ${VD_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/char/gen_fixture.py ${CMAKE_BINARY_DIR}/chardata)
set_tests_properties(vd/char/fixture PROPERTIES FIXTURES_SETUP chardata TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" charDataWin "Z:${CMAKE_BINARY_DIR}/chardata")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED chardata)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_CHAR_DATA=${charDataWin}")

# The controlled character's walks run on a map whose path chunk the path writer made
# (gen_char_maps.py, with Debian's python3-shapely like the agent tests' maps).
find_program(VD_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(VD_CHAR_MAPS_DIR ${CMAKE_BINARY_DIR}/charmaps)
add_test(NAME vd/char/maps
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/char/gen_char_maps.py ${VD_CHAR_MAPS_DIR})
set_tests_properties(vd/char/maps PROPERTIES FIXTURES_SETUP charmaps TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" charMapsWin "Z:${VD_CHAR_MAPS_DIR}")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED charmaps)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_CHAR_MAPS=${charMapsWin}")
