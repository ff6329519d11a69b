# The mission client's messages are fed through the message layer as the character
# client's are (tests/vd/char/charfeed.cpp), and its realm tests run on the login-server
# client's fixture, whose archive is also the default one of the other tests.
target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/vd/char/charfeed.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/vd/net/cli/netclitest.cpp)

# The mission cache as the client saved it (archive file 5, copied out by the program into
# build/<target>/missioncache.bin), read by a reader of its own.
string(REPLACE "/" "\\" missionCacheWin "Z:${CMAKE_BINARY_DIR}/missioncache.bin")
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_MISSION_CACHE=${missionCacheWin}")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_SETUP missioncache)
add_test(NAME vd/mission/cache_reader
         COMMAND ${VD_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/mission/cache_reader.py ${CMAKE_BINARY_DIR}/missioncache.bin)
set_tests_properties(vd/mission/cache_reader PROPERTIES FIXTURES_REQUIRED missioncache TIMEOUT ${VD_TEST_TIMEOUT})

# The realm's English string files, as the interface's tests have them (vd/ui/tests.cmake:
# gen_content.py), for the decoded lines of what a game shows.
string(REPLACE "/" "\\" missionUiContentWin "Z:${CMAKE_BINARY_DIR}/uicontent")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED uicontent)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_UI_CONTENT=${missionUiContentWin}")

# The realm's composite set (tests/vd/composite/tests.cmake: gen_fixture.py), whose data
# file variants give the composites' files.
string(REPLACE "/" "\\" missionCompositeFilesWin "Z:${CMAKE_BINARY_DIR}/compositefiles")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED compositefiles)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_COMPOSITE_FILES=${missionCompositeFilesWin}")
