# The model files: written once per build by the realm's model writer
# (tests/realm/modelwriter.py) under the build folder, with the manifest of what each
# holds, before the model tests (and the controls' model tests) read them.
set(VD_MODEL_FILES_DIR ${CMAKE_BINARY_DIR}/modelfiles)
add_test(NAME engine/model/files COMMAND ${VD_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/realm/modelwriter.py ${VD_MODEL_FILES_DIR})
set_tests_properties(engine/model/files PROPERTIES FIXTURES_SETUP modelfiles TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" modelFilesWin "Z:${VD_MODEL_FILES_DIR}")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED modelfiles)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_MODEL_FILES=${modelFilesWin}")
# The device test draws on Wine's Direct3D 9 device under Xvfb: one display at a time.
set_property(TEST ${folderTests} APPEND PROPERTY RESOURCE_LOCK desktop)
# The mesh quadrics that numpy computes (Debian's python3-numpy, for Debian's own python3)
# for the writer's meshes and random height fields, written once per build.
find_program(VD_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(VD_MESH_QUADRICS ${CMAKE_BINARY_DIR}/meshquadrics/quadrics.bin)
add_test(NAME engine/model/mesh_quadrics
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/mesh_quadrics.py ${VD_MESH_QUADRICS})
set_tests_properties(engine/model/mesh_quadrics PROPERTIES FIXTURES_SETUP meshquadrics TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" meshQuadricsWin "Z:${VD_MESH_QUADRICS}")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED meshquadrics)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_MESH_QUADRICS=${meshQuadricsWin}")
# The animation references that numpy and scipy (Debian's python3-numpy and python3-scipy)
# compute from the written rules: key searches, quaternion blends and rows, and the
# writer's three-bone arm posed at set times.
set(VD_ANIM_REFERENCE ${CMAKE_BINARY_DIR}/animreference/anim.txt)
add_test(NAME engine/model/anim_reference
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/anim_reference.py ${VD_ANIM_REFERENCE})
set_tests_properties(engine/model/anim_reference PROPERTIES FIXTURES_SETUP animreference TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" animReferenceWin "Z:${VD_ANIM_REFERENCE}")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED animreference)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_ANIM_REFERENCE=${animReferenceWin}")
# Quaternions of random rotation keys, from scipy (Debian's python3-scipy), written once
# per build.
set(VD_ROTATIONS ${CMAKE_BINARY_DIR}/modelrotations/rotations.txt)
add_test(NAME engine/model/rotations
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/gen_rotations.py ${VD_ROTATIONS})
set_tests_properties(engine/model/rotations PROPERTIES FIXTURES_SETUP modelrotations TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" rotationsWin "Z:${VD_ROTATIONS}")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED modelrotations)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_ROTATIONS=${rotationsWin}")
# The end-to-end test downloads the realm's stored models through the file client, whose
# storing expands them through the download layer.
vd_link(${name} vd_filecli vd_download)
# The material effects files of the realm's writer (good ones and ones that break one
# rule each), written once per build.
set(VD_AMET_FILES_DIR ${CMAKE_BINARY_DIR}/ametfiles)
add_test(NAME engine/model/amet_files COMMAND ${VD_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/realm/ametwriter.py ${VD_AMET_FILES_DIR})
set_tests_properties(engine/model/amet_files PROPERTIES FIXTURES_SETUP ametfiles TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" ametFilesWin "Z:${VD_AMET_FILES_DIR}")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED ametfiles)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_AMET_FILES=${ametFilesWin}")
# A model whose collision volumes are random planes, and their corners from scipy's
# HalfspaceIntersection (Debian's python3-scipy), written once per build.
set(VD_HULL_DIR ${CMAKE_BINARY_DIR}/hullreference)
add_test(NAME engine/model/hull_reference
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/collision_reference.py ${VD_HULL_DIR})
set_tests_properties(engine/model/hull_reference PROPERTIES FIXTURES_SETUP hullreference TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" hullWin "Z:${VD_HULL_DIR}")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED hullreference)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_HULL_REFERENCE=${hullWin}")
# The white texture and the mip view's levels, left as DDS files by the tests with the
# colours each should show, decoded by Pillow (Debian's python3-pil) after the tests ran.
set(VD_MODEL_DXT_DIR ${CMAKE_BINARY_DIR}/model_dxt)
add_test(NAME engine/model/dxt_clear COMMAND ${CMAKE_COMMAND} -E rm -rf ${VD_MODEL_DXT_DIR})
add_test(NAME engine/model/dxt_pillow
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/engine/map/terrain/dxt_pillow.py ${VD_MODEL_DXT_DIR})
set_tests_properties(engine/model/dxt_clear PROPERTIES FIXTURES_SETUP modeldxt TIMEOUT ${VD_TEST_TIMEOUT})
set_tests_properties(engine/model/dxt_pillow PROPERTIES FIXTURES_CLEANUP modeldxt TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" modelDxtWin "Z:${VD_MODEL_DXT_DIR}")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED modeldxt)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_MODEL_DXT=${modelDxtWin}")
