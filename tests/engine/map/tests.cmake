# The map tests' files, written once per build before the tests run: the test maps of
# tests/realm/mapwriter.py with what each holds (maps.txt), and the reference cursor
# walks of gen_cursor_walks.py. The writer bloats terrain with numpy, which Debian's
# python3-numpy gives Debian's own python3.
find_program(VD_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(VD_MAP_FILES_DIR ${CMAKE_BINARY_DIR}/maps)
add_test(NAME engine/map/files
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/realm/mapwriter.py ${VD_MAP_FILES_DIR})
add_test(NAME engine/map/walks
         COMMAND ${VD_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/gen_cursor_walks.py ${VD_MAP_FILES_DIR}/walks.txt)
# The visibility cases: maps over random terrains and an independent sweep's result.
add_test(NAME engine/map/vis_cases
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/gen_vis_cases.py ${VD_MAP_FILES_DIR})
# The shore strips and the water's textures as the tests expect them.
add_test(NAME engine/map/layer_cases
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/gen_layer_cases.py ${VD_MAP_FILES_DIR})
set_tests_properties(engine/map/files engine/map/walks engine/map/vis_cases engine/map/layer_cases PROPERTIES
    FIXTURES_SETUP mapfiles TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" mapFilesWin "Z:${VD_MAP_FILES_DIR}")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED mapfiles)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_MAP_FILES=${mapFilesWin}")
# The end-to-end test downloads the realm's map through the file client, whose storing
# expands it through the download layer.
vd_link(${name} vd_filecli vd_download)
# The "props" map's prop stands on a model of the model writer.
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED modelfiles)
string(REPLACE "/" "\\" modelFilesOfMaps "Z:${CMAKE_BINARY_DIR}/modelfiles")
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_MODEL_FILES=${modelFilesOfMaps}")
