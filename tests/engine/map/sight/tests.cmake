# The sight tests' files, written once per build before the tests run: a scene of random
# convex solids with its chunk, a map carrying it and numpy's reference answers
# (Debian's python3-numpy serves Debian's own python3).
find_program(VD_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(VD_SIGHT_FILES_DIR ${CMAKE_BINARY_DIR}/sight)
add_test(NAME engine/map/sight/files
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/gen_sight_cases.py ${VD_SIGHT_FILES_DIR})
set_tests_properties(engine/map/sight/files PROPERTIES FIXTURES_SETUP sightfiles TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" sightFilesWin "Z:${VD_SIGHT_FILES_DIR}")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED sightfiles)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_SIGHT_FILES=${sightFilesWin}")
