# The agent views' tests stand test views on the model writer's agent box
# (engine/model/tests.cmake writes it in the modelfiles fixture), compare the variant ids
# with gen_seqvariants.py's, and meet the realm's game server on the login-server
# client's fixture in the character room of gen_char_maps.py (vd/char/tests.cmake).
string(REPLACE "/" "\\" avModelFilesWin "Z:${CMAKE_BINARY_DIR}/modelfiles")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED modelfiles)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_MODEL_FILES=${avModelFilesWin}")

set(VD_SEQ_VARIANTS ${CMAKE_BINARY_DIR}/seqvariants/variants.txt)
add_test(NAME vd/agentview/seqvariants
         COMMAND ${VD_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/gen_seqvariants.py ${VD_SEQ_VARIANTS})
set_tests_properties(vd/agentview/seqvariants PROPERTIES FIXTURES_SETUP seqvariants TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" seqVariantsWin "Z:${VD_SEQ_VARIANTS}")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED seqvariants)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_SEQ_VARIANTS=${seqVariantsWin}")

target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/vd/net/cli/netclitest.cpp)
string(REPLACE "/" "\\" avCharMapsWin "Z:${CMAKE_BINARY_DIR}/charmaps")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED charmaps)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_CHAR_MAPS=${avCharMapsWin}")

# Footprints laid on the terrain against shapely's intersections of the same prints with
# the terrain's triangles (Debian's python3 has shapely).
find_program(VD_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(VD_PRINT_CUTS ${CMAKE_BINARY_DIR}/printcuts/cuts.txt)
add_test(NAME vd/agentview/print_cuts
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/gen_print_cuts.py ${VD_PRINT_CUTS})
set_tests_properties(vd/agentview/print_cuts PROPERTIES FIXTURES_SETUP printcuts TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" printCutsWin "Z:${VD_PRINT_CUTS}")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED printcuts)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_PRINT_CUTS=${printCutsWin}")

# The picture on Wine's device shows a window on the one desktop: it runs as an entry of
# its own, so that the rest of the program holds none, and avshot.py then checks the
# picture it leaves beside the program (av_picture.bmp, its arguments in av_picture.args)
# against its own model of where the ring, the shadow and the prints lie.
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-AgentViewPicture.*:CinematicPicture.*")
add_test(NAME "vd/agentview#picture" COMMAND ${VD_REALM_LAUNCH} ${CMAKE_CROSSCOMPILING_EMULATOR}
    $<TARGET_FILE:${name}> --gtest_brief=1 --gtest_filter=AgentViewPicture.*)
set_tests_properties("vd/agentview#picture" PROPERTIES
    ENVIRONMENT "VD_CRASH_QUIET=1;VD_TEST_DIR=${CMAKE_CURRENT_SOURCE_DIR}/${dir};VD_REALM_ART=${VD_REALM_ART};VD_MODEL_FILES=${avModelFilesWin}"
    TIMEOUT ${VD_TEST_TIMEOUT} FIXTURES_REQUIRED "crashlog;modelfiles" FIXTURES_SETUP avpicture RESOURCE_LOCK desktop)
add_test(NAME vd/agentview/picture_check
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/avshot.py --self-test
                 $<TARGET_FILE_DIR:${name}>/av_picture.bmp @$<TARGET_FILE_DIR:${name}>/av_picture.args)
set_tests_properties(vd/agentview/picture_check PROPERTIES FIXTURES_REQUIRED avpicture TIMEOUT ${VD_TEST_TIMEOUT})

# Projectile arcs against gen_arcs.py's numpy reference of the same cases.
set(VD_ARC_CASES ${CMAKE_BINARY_DIR}/arcs/arcs.txt)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/arcs)
add_test(NAME vd/agentview/arcs
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/gen_arcs.py ${VD_ARC_CASES})
set_tests_properties(vd/agentview/arcs PROPERTIES FIXTURES_SETUP arcs TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" arcCasesWin "Z:${VD_ARC_CASES}")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED arcs)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_ARC_CASES=${arcCasesWin}")
