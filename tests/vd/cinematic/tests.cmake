# The cinematic tests (in the agent views' program) read the scripts and camera samples
# that gen_cinematic.py writes with the realm's encoder and camera model.
set(VD_CINEMATIC_CASES ${CMAKE_BINARY_DIR}/cinematic/cases.txt)
add_test(NAME vd/cinematic/cases
         COMMAND ${VD_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/gen_cinematic.py ${VD_CINEMATIC_CASES})
set_tests_properties(vd/cinematic/cases PROPERTIES FIXTURES_SETUP cinematiccases TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" cinematicCasesWin "Z:${VD_CINEMATIC_CASES}")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED cinematiccases)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_CINEMATIC_CASES=${cinematicCasesWin}")
