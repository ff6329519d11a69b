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
