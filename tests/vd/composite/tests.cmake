# The composite tests read the realm's composite set and game data, written once per
# build into build/<target>/compositefiles by gen_fixture.py.
set(VD_COMPOSITE_FILES_DIR ${CMAKE_BINARY_DIR}/compositefiles)
add_test(NAME vd/composite/fixture
         COMMAND ${VD_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/composite/gen_fixture.py ${VD_COMPOSITE_FILES_DIR})
set_tests_properties(vd/composite/fixture PROPERTIES FIXTURES_SETUP compositefiles TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" compositeFilesWin "Z:${VD_COMPOSITE_FILES_DIR}")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED compositefiles)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_COMPOSITE_FILES=${compositeFilesWin}")
