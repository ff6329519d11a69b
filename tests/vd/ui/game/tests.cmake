# The game's windows: the tests of vd/ui/game and of its family folders build into one
# program (tests/CMakeLists.txt), on the interface's fixture; character creation's
# (charcreate) go with the pre-game's program instead.
include(${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/uitests.cmake)
vd_ui_test_fixture(${name} ${folderTests})
