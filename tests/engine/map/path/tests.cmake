# The path tests' files, written once per build before the tests run: floor plans with
# their trapezoids, damaged chunks and reference answers (tests/realm/pathwriter.py, with
# Debian's python3-shapely and python3-networkx, which serve Debian's own python3), and
# the stand-in path-finding library for both architectures.
find_program(VD_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(VD_PATH_FILES_DIR ${CMAKE_BINARY_DIR}/paths)
add_test(NAME engine/map/path/files
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/realm/pathwriter.py ${VD_PATH_FILES_DIR})
set_tests_properties(engine/map/path/files PROPERTIES FIXTURES_SETUP pathfiles TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" pathFilesWin "Z:${VD_PATH_FILES_DIR}")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED pathfiles)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_PATH_FILES=${pathFilesWin}")

include(${CMAKE_CURRENT_SOURCE_DIR}/support/pathengine/pathengine.cmake)
add_dependencies(${name} vd_pathengine_standin vd_pathengine_i686)
vd_pathengine_environment(${folderTests})
