# The store's program (tests/CMakeLists.txt) runs on the interface tests' fixture
# (tests/vd/ui/uitest.cpp): the interface started over the recording driver, with the
# realm's forms, strings, art and game data in an archive of the test's own, and the
# signed stand-in login library for the realm's tests (tests/vd/ui/uitests.cmake). It
# needs no desktop but for its capture (below).
include(${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/uitests.cmake)
target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/uitest.cpp)
vd_ui_test_content(${name} ${folderTests})

# The store's own content, as the realm's file servers serve it (tests/realm/
# storecontent.py): the pictures, the backdrop and the background models, as
# "<file id>.bin" in build/<target>/storecontent.
set(VD_STORE_CONTENT ${CMAKE_BINARY_DIR}/storecontent)
add_test(NAME vd/ui/store/content
         COMMAND ${VD_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/realm/storecontent.py ${VD_STORE_CONTENT})
set_tests_properties(vd/ui/store/content PROPERTIES FIXTURES_SETUP storecontent TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" storeContentWin "Z:${VD_STORE_CONTENT}")

# What the cart must answer, as the store's rules read in Python (store_model.py, with
# numpy's f32 formatting), held against the client's cart.
find_program(VD_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
add_test(NAME vd/ui/store/model
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/store/store_model.py
                 ${CMAKE_BINARY_DIR}/store_model.txt)
set_tests_properties(vd/ui/store/model PROPERTIES FIXTURES_SETUP storemodel TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" storeModelWin "Z:${CMAKE_BINARY_DIR}/store_model.txt")

# What the address and login forms must answer (store_forms.py, ages by python3-dateutil):
# ages on given dates and the country list's order.
add_test(NAME vd/ui/store/forms
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/store/store_forms.py
                 ${CMAKE_BINARY_DIR}/store_forms.txt)
set_tests_properties(vd/ui/store/forms PROPERTIES FIXTURES_SETUP storeforms TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" storeFormsWin "Z:${CMAKE_BINARY_DIR}/store_forms.txt")

set(storeEnvironment "VD_STORE_CONTENT=${storeContentWin}" "VD_STORE_MODEL=${storeModelWin}"
    "VD_STORE_FORMS=${storeFormsWin}")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED "storecontent;storemodel;storeforms")
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT ${storeEnvironment})

# The capture on Wine's Direct3D 9 device opens a window on Wine's desktop: it runs as an
# entry of its own that holds the desktop, while the rest of the program runs beside other
# programs. It leaves store_capture.png and its arguments (store_capture.args) beside the
# program, which store_capture.py checks against its model of the background.
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-StoreCaptureTest.*")
add_test(NAME "vd/ui/store#capture"
         COMMAND ${VD_REALM_LAUNCH} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}> --gtest_brief=1
                 --gtest_filter=StoreCaptureTest.*)
set_tests_properties("vd/ui/store#capture" PROPERTIES TIMEOUT ${VD_TEST_TIMEOUT} RESOURCE_LOCK desktop
    FIXTURES_REQUIRED "crashlog;uicontent;storecontent" FIXTURES_SETUP storecapture
    ENVIRONMENT "VD_TEST_DIR=${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/store;VD_CRASH_QUIET=1;VD_REALM_ART=${VD_REALM_ART};VD_UI_CONTENT=${VD_UI_CONTENT_WIN};VD_STORE_CONTENT=${storeContentWin}")
add_test(NAME vd/ui/store/capture_model
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/store/store_capture.py
                 $<TARGET_FILE_DIR:${name}>/store_capture.args)
set_tests_properties(vd/ui/store/capture_model PROPERTIES FIXTURES_REQUIRED storecapture TIMEOUT ${VD_TEST_TIMEOUT})
