# The cinematic tests (in the agent views' program) read the scripts and camera samples
# that gen_cinematic.py writes with the realm's encoder and camera model.
set(VD_CINEMATIC_CASES ${CMAKE_BINARY_DIR}/cinematic/cases.txt)
add_test(NAME vd/cinematic/cases
         COMMAND ${VD_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/gen_cinematic.py ${VD_CINEMATIC_CASES})
set_tests_properties(vd/cinematic/cases PROPERTIES FIXTURES_SETUP cinematiccases TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" cinematicCasesWin "Z:${VD_CINEMATIC_CASES}")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED cinematiccases)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_CINEMATIC_CASES=${cinematicCasesWin}")

# A scene's post-processing on Wine's device shows a window on the one desktop: an entry
# of its own (the agent views' program leaves CinematicPicture.* to it).
add_test(NAME "vd/cinematic#picture" COMMAND ${VD_REALM_LAUNCH} ${CMAKE_CROSSCOMPILING_EMULATOR}
    $<TARGET_FILE:${name}> --gtest_brief=1 --gtest_filter=CinematicPicture.*)
set_tests_properties("vd/cinematic#picture" PROPERTIES
    ENVIRONMENT "VD_CRASH_QUIET=1;VD_TEST_DIR=${CMAKE_CURRENT_SOURCE_DIR}/${dir};VD_CINEMATIC_CASES=${cinematicCasesWin}"
    TIMEOUT ${VD_TEST_TIMEOUT} FIXTURES_REQUIRED "crashlog;cinematiccases" RESOURCE_LOCK desktop)
