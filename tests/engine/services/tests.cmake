# The reference cases of the grid walks and the point-in-polygon test: written once per
# build by gen_spatial_cases.py (exact rational walks; containment by shapely, Debian's
# python3-shapely, which serves Debian's own python3) before the tests compare with them.
find_program(VD_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(VD_SPATIAL_CASES ${CMAKE_BINARY_DIR}/spatial/cases.txt)
add_test(NAME engine/services/cases
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/gen_spatial_cases.py
                 ${VD_SPATIAL_CASES})
set_tests_properties(engine/services/cases PROPERTIES FIXTURES_SETUP spatialcases TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" spatialCasesWin "Z:${VD_SPATIAL_CASES}")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED spatialcases)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_SPATIAL_CASES=${spatialCasesWin}")
