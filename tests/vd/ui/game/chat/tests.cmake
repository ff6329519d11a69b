# The chat and social windows' program (tests/CMakeLists.txt) runs on the interface
# tests' fixture (tests/vd/ui/uitest.cpp): the interface started over the recording
# driver with the realm's forms, strings and art in an archive of its own
# (tests/vd/ui/uitests.cmake), the realm's servers for the cases that chat through them.
include(${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/uitests.cmake)
target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/uitest.cpp)
vd_ui_test_content(${name} ${folderTests})
