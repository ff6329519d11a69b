# The realm test of the account messages runs on the chat folder's fixture: an event
# context with the frame system, on which the login-server client connects the game server.
target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/vd/chat/chattest.cpp)

# The template codes' tests read the realm's game-data file and our packer's cases,
# written into build/<target>/accountdata by templatecode.py; the codes the client writes
# go to accountdata/client_codes.txt, which the packer's reader checks after the tests.
set(VD_ACCOUNT_DATA ${CMAKE_BINARY_DIR}/accountdata)
add_test(NAME vd/account/codes
         COMMAND ${VD_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/account/templatecode.py cases ${VD_ACCOUNT_DATA})
add_test(NAME vd/account/client_codes
         COMMAND ${VD_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/account/templatecode.py check ${VD_ACCOUNT_DATA}/client_codes.txt)
set_tests_properties(vd/account/codes PROPERTIES FIXTURES_SETUP accountdata TIMEOUT ${VD_TEST_TIMEOUT})
set_tests_properties(vd/account/client_codes PROPERTIES FIXTURES_CLEANUP accountdata TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" accountDataWin "Z:${VD_ACCOUNT_DATA}")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED accountdata)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_ACCOUNT_DATA=${accountDataWin}"
             "VD_ACCOUNT_CODES_OUT=${accountDataWin}\\client_codes.txt")
