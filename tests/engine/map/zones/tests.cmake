# The zones tests' files, written once per build before the tests run: model collision
# streams, zones chunks in both forms with the writer's conversion, the placements an
# independent scatter expects, shapely's answers for the polygon tests and damaged chunks.
find_program(VD_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(VD_ZONES_FILES_DIR ${CMAKE_BINARY_DIR}/zones)
add_test(NAME engine/map/zones/files
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/gen_zones_cases.py ${VD_ZONES_FILES_DIR})
set_tests_properties(engine/map/zones/files PROPERTIES FIXTURES_SETUP zonesfiles TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" zonesFilesWin "Z:${VD_ZONES_FILES_DIR}")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED zonesfiles)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_ZONES_FILES=${zonesFilesWin}")
# The render test draws on Wine's Direct3D 9 device under Xvfb: one display at a time.
set_property(TEST ${folderTests} APPEND PROPERTY RESOURCE_LOCK desktop)
# The map's picture draws the map tests' client map.
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED mapfiles)
string(REPLACE "/" "\\" mapFilesWinZones "Z:${CMAKE_BINARY_DIR}/maps")
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_MAP_FILES=${mapFilesWinZones}")
# The "props" map's prop stands on a model of the model writer.
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED modelfiles)
string(REPLACE "/" "\\" modelFilesOfMaps "Z:${CMAKE_BINARY_DIR}/modelfiles")
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_MODEL_FILES=${modelFilesOfMaps}")
