# The agent tests' maps, written once per build before the tests run by the path writer
# (tests/realm/pathwriter.py, with Debian's python3-shapely, which serves Debian's own
# python3): a room with an obstacle and a corridor.
find_program(VD_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(VD_AGENT_FILES_DIR ${CMAKE_BINARY_DIR}/agentmaps)
add_test(NAME engine/agent/files
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/gen_agent_maps.py ${VD_AGENT_FILES_DIR})
set_tests_properties(engine/agent/files PROPERTIES FIXTURES_SETUP agentmaps TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" agentFilesWin "Z:${VD_AGENT_FILES_DIR}")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED agentmaps)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_AGENT_MAPS=${agentFilesWin}")
