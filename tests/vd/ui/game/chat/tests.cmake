# The chat and social windows' program (tests/CMakeLists.txt) runs on the interface
# tests' fixture (tests/vd/ui/uitest.cpp): the interface started over the recording
# driver with the realm's forms, strings and art in an archive of its own
# (tests/vd/ui/uitests.cmake), the realm's servers for the cases that chat through them.
include(${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/uitests.cmake)
target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/uitest.cpp)
vd_ui_test_content(${name} ${folderTests})

# The capture on Wine's Direct3D 9 device opens a window on Wine's desktop: it runs as an
# entry of its own that holds the desktop, while the rest of the program runs without one.
# It leaves chat_open.png and chat_idle.png with their arguments (chat.args) beside the
# program, which chatshot.py checks against the lines' colours by comm type.
find_program(VD_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-GmChatUiCaptureTest.*")
add_test(NAME "vd/ui/game/chat#capture"
         COMMAND ${VD_REALM_LAUNCH} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}> --gtest_brief=1
                 --gtest_filter=GmChatUiCaptureTest.*)
set_tests_properties("vd/ui/game/chat#capture" PROPERTIES TIMEOUT ${VD_TEST_TIMEOUT} RESOURCE_LOCK desktop
    FIXTURES_REQUIRED "crashlog;uicontent" FIXTURES_SETUP chatcapture
    ENVIRONMENT "VD_TEST_DIR=${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/game/chat;VD_CRASH_QUIET=1;VD_REALM_ART=${VD_REALM_ART};VD_UI_CONTENT=${VD_UI_CONTENT_WIN}")
add_test(NAME vd/ui/game/chat/capture_model
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/game/chat/chatshot.py --self-test
                 $<TARGET_FILE_DIR:${name}>/chat_open.png $<TARGET_FILE_DIR:${name}>/chat_idle.png
                 @$<TARGET_FILE_DIR:${name}>/chat.args)
set_tests_properties(vd/ui/game/chat/capture_model PROPERTIES FIXTURES_REQUIRED chatcapture TIMEOUT ${VD_TEST_TIMEOUT})
