# The compass's texture as the program wrote it (compass_map.dds with the chunks it was
# cut from and compass_map.txt) decoded by Pillow against the chunks' pixels with
# wrap-around, and its spline coefficients against numpy's Catmull-Rom matrix form
# (compass_model.py).
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_SETUP compassfiles)
add_test(NAME vd/ui/game/compass/compass_model
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/game/compass/compass_model.py
                 $<TARGET_FILE_DIR:${name}>)
set_tests_properties(vd/ui/game/compass/compass_model PROPERTIES FIXTURES_REQUIRED compassfiles
    TIMEOUT ${VD_TEST_TIMEOUT})
