# The props tests' files, written once per build before the tests run: model collision
# streams, stripped props chunks and the full form propswriter.py expects of each.
find_program(VD_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(VD_PROPS_FILES_DIR ${CMAKE_BINARY_DIR}/props)
add_test(NAME engine/map/props/files
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/gen_props_cases.py ${VD_PROPS_FILES_DIR})
set_tests_properties(engine/map/props/files PROPERTIES FIXTURES_SETUP propsfiles TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" propsFilesWin "Z:${VD_PROPS_FILES_DIR}")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED propsfiles)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_PROPS_FILES=${propsFilesWin}")
# The device test draws on Wine's Direct3D 9 device under Xvfb: one display at a time.
set_property(TEST ${folderTests} APPEND PROPERTY RESOURCE_LOCK desktop)
