# The interface's tests read their content from an archive of their own: the realm's
# form file, its English string files and the art the build drew, written as
# "<file id>.bin" into build/<target>/uicontent by gen_content.py.
add_test(NAME vd/ui/content COMMAND ${CMAKE_COMMAND} -E env "VD_REALM_ART=${VD_REALM_ART}"
         ${VD_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/gen_content.py ${CMAKE_BINARY_DIR}/uicontent)
set_tests_properties(vd/ui/content PROPERTIES FIXTURES_SETUP uicontent TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" uiContentWin "Z:${CMAKE_BINARY_DIR}/uicontent")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED uicontent)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_UI_CONTENT=${uiContentWin}")
# The interface's windows on Wine's desktop: one such program at a time.
set_property(TEST ${folderTests} APPEND PROPERTY RESOURCE_LOCK desktop)
