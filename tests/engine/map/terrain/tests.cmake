# The terrain tests' chunks: tests/realm/terrainwriter.py writes them (both forms, with
# the heights, tile ids, variants, masks and shadow maps they hold, and client maps
# around them) once per build before the tests run; it computes intensity with numpy
# (Debian's python3-numpy, which serves Debian's own python3).
find_program(VD_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(VD_TERRAIN_FILES_DIR ${CMAKE_BINARY_DIR}/terrain)
add_test(NAME engine/map/terrain/files
         COMMAND ${VD_SYSTEM_PYTHON} ${PROJECT_SOURCE_DIR}/tests/realm/terrainwriter.py ${VD_TERRAIN_FILES_DIR})
set_tests_properties(engine/map/terrain/files PROPERTIES FIXTURES_SETUP terrainfiles TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" terrainFilesWin "Z:${VD_TERRAIN_FILES_DIR}")

# The DXT helpers' blocks, left as DDS files by the tests with the colours each should
# show, are decoded by Pillow (Debian's python3-pil) after the tests ran.
set(VD_TERRAIN_DXT_DIR ${CMAKE_BINARY_DIR}/terrain_dxt)
add_test(NAME engine/map/terrain/dxt_clear COMMAND ${CMAKE_COMMAND} -E rm -rf ${VD_TERRAIN_DXT_DIR})
add_test(NAME engine/map/terrain/dxt_pillow
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/dxt_pillow.py ${VD_TERRAIN_DXT_DIR})
set_tests_properties(engine/map/terrain/dxt_clear PROPERTIES FIXTURES_SETUP terraindxt TIMEOUT ${VD_TEST_TIMEOUT})
set_tests_properties(engine/map/terrain/dxt_pillow PROPERTIES FIXTURES_CLEANUP terraindxt TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" terrainDxtWin "Z:${VD_TERRAIN_DXT_DIR}")

# The ground queries' reference answers on random terrains, from numpy.
set(VD_TERRAIN_QUERIES_DIR ${CMAKE_BINARY_DIR}/terrain_queries)
add_test(NAME engine/map/terrain/queries
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/gen_query_cases.py ${VD_TERRAIN_QUERIES_DIR})
set_tests_properties(engine/map/terrain/queries PROPERTIES FIXTURES_SETUP terrainqueries TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" terrainQueriesWin "Z:${VD_TERRAIN_QUERIES_DIR}")

set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED terrainfiles terraindxt terrainqueries)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_TERRAIN_FILES=${terrainFilesWin}"
    "VD_TERRAIN_DXT=${terrainDxtWin}" "VD_TERRAIN_QUERIES=${terrainQueriesWin}")
set_property(TEST ${folderTests} APPEND PROPERTY RESOURCE_LOCK desktop)

# Tile textures: tests/realm/attxwriter.py writes them before the tests; the tests leave
# the mask cells of the files they convert there, which Pillow decodes afterwards.
set(VD_TERRAIN_TEX_DIR ${CMAKE_BINARY_DIR}/terrain_tex)
add_test(NAME engine/map/terrain/tiles
         COMMAND ${VD_SYSTEM_PYTHON} ${PROJECT_SOURCE_DIR}/tests/realm/attxwriter.py ${VD_TERRAIN_TEX_DIR})
add_test(NAME engine/map/terrain/tiles_pillow
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/tex_pillow.py ${VD_TERRAIN_TEX_DIR})
set_tests_properties(engine/map/terrain/tiles PROPERTIES FIXTURES_SETUP terraintex TIMEOUT ${VD_TEST_TIMEOUT})
set_tests_properties(engine/map/terrain/tiles_pillow PROPERTIES FIXTURES_CLEANUP terraintex TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" terrainTexWin "Z:${VD_TERRAIN_TEX_DIR}")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED terraintex)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_TERRAIN_TEX=${terrainTexWin}")
