# The program of the map, compass, quest and overhead-text windows (tests/CMakeLists.txt)
# runs on the interface tests' fixture (tests/vd/ui/uitest.cpp): the interface started
# over the recording driver, with the realm's forms, strings, art and game data in an
# archive of the test's own (tests/vd/ui/uitests.cmake). It needs no desktop.
include(${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/uitests.cmake)
target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/uitest.cpp)
vd_ui_test_content(${name} ${folderTests})

# The explored mask's blocks the program wrote (mask_<n>.dds and .txt, GmMapMaskTest)
# against mask_model.py's own corner model, decoded by Pillow.
find_program(VD_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_SETUP mapmask)
add_test(NAME vd/ui/game/map/mask_model
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/game/map/mask_model.py
                 $<TARGET_FILE_DIR:${name}>)
set_tests_properties(vd/ui/game/map/mask_model PROPERTIES FIXTURES_REQUIRED mapmask TIMEOUT ${VD_TEST_TIMEOUT})

# The frontier's intercepts the program wrote (frontier_<n>.txt, GmMapFrontierTest)
# against scikit-image's find_contours on the field computed from the same sources.
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_SETUP mapfrontier)
add_test(NAME vd/ui/game/map/frontier_model
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/game/map/frontier_model.py
                 $<TARGET_FILE_DIR:${name}>)
set_tests_properties(vd/ui/game/map/frontier_model PROPERTIES FIXTURES_REQUIRED mapfrontier TIMEOUT ${VD_TEST_TIMEOUT})
