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
