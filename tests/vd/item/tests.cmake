# The item client's messages are fed through the message layer as the character client's
# are (tests/vd/char/charfeed.cpp); its realm tests connect to the game server on the
# chat tests' fixture (tests/vd/chat/chattest.cpp: the frame system, the login-server
# client and the program's archive).
target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/vd/char/charfeed.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/vd/chat/chattest.cpp)

# The name builder's tests read the constant texts from the realm's game-data file, which
# the character tests' fixture writes.
string(REPLACE "/" "\\" itemCharDataWin "Z:${CMAKE_BINARY_DIR}/chardata")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED chardata)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_CHAR_DATA=${itemCharDataWin}")

# The realm's English string files (language 0, as its file servers serve them), for the
# realm test that decodes an item's name and description.
set(VD_ITEM_STRINGS_DIR ${CMAKE_BINARY_DIR}/itemstrings)
add_test(NAME vd/item/strings
         COMMAND ${VD_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/realm/gen_strings.py
                 ${CMAKE_CURRENT_SOURCE_DIR}/realm/strings_en.txt ${VD_ITEM_STRINGS_DIR} lang0_ 1024 99)
set_tests_properties(vd/item/strings PROPERTIES FIXTURES_SETUP itemstrings TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" itemStringsWin "Z:${VD_ITEM_STRINGS_DIR}")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED itemstrings)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_ITEM_STRINGS=${itemStringsWin}")

# The realm's composite set (tests/vd/composite/tests.cmake: gen_fixture.py), whose data
# file variants give the composites' files.
string(REPLACE "/" "\\" itemCompositeFilesWin "Z:${CMAKE_BINARY_DIR}/compositefiles")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED compositefiles)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_COMPOSITE_FILES=${itemCompositeFilesWin}")
