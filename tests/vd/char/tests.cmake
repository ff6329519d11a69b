# The realm tests of the character messages run on the login-server client's fixture.
target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/vd/net/cli/netclitest.cpp)

# The constant tables' tests read the realm's game-data file and the weekly rotations as
# Python's datetime computes them, written into build/<target>/chardata by gen_fixture.py.
add_test(NAME vd/char/fixture
         COMMAND ${VD_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/char/gen_fixture.py ${CMAKE_BINARY_DIR}/chardata)
set_tests_properties(vd/char/fixture PROPERTIES FIXTURES_SETUP chardata TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" charDataWin "Z:${CMAKE_BINARY_DIR}/chardata")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED chardata)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_CHAR_DATA=${charDataWin}")

# The time formatters' table of cases is what gen_timecases.py writes from datetime.
add_test(NAME vd/char/timecases
         COMMAND ${VD_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/char/gen_timecases.py --check
                 ${CMAKE_CURRENT_SOURCE_DIR}/vd/char/consttime_cases.inc)
set_tests_properties(vd/char/timecases PROPERTIES TIMEOUT ${VD_TEST_TIMEOUT})
