# The composite tests read the realm's composite set and game data, written once per
# build into build/<target>/compositefiles by gen_fixture.py.
set(VD_COMPOSITE_FILES_DIR ${CMAKE_BINARY_DIR}/compositefiles)
add_test(NAME vd/composite/fixture
         COMMAND ${VD_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/composite/gen_fixture.py ${VD_COMPOSITE_FILES_DIR})
set_tests_properties(vd/composite/fixture PROPERTIES FIXTURES_SETUP compositefiles TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" compositeFilesWin "Z:${VD_COMPOSITE_FILES_DIR}")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED compositefiles)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_COMPOSITE_FILES=${compositeFilesWin}")
# The reference compositor (compositor.py, numpy from Debian's python3-numpy for Debian's
# own python3): the scenario of the device test and the blit textures it should end with,
# computed from the set once per build.
find_program(VD_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(VD_COMPOSITOR_DIR ${CMAKE_BINARY_DIR}/compositor)
add_test(NAME vd/composite/compositor
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/composite/compositor.py ${VD_COMPOSITE_FILES_DIR}
                 ${VD_COMPOSITOR_DIR})
set_tests_properties(vd/composite/compositor PROPERTIES FIXTURES_SETUP compositor FIXTURES_REQUIRED compositefiles
                     TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" compositorWin "Z:${VD_COMPOSITOR_DIR}")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED compositor)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_COMPOSITOR=${compositorWin}")
# The device test draws on Wine's Direct3D 9 device under Xvfb: one display at a time.
set_property(TEST ${folderTests} APPEND PROPERTY RESOURCE_LOCK desktop)
