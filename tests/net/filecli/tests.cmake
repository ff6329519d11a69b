# The realm tests that wait on the client's own timers (the 10-s retry of a server on the
# other port, the 30-s drop of a silent server, two of them for files never served, the
# 5-s pause before a lost server's data centre is tried again) run as programs of their own, each with its own realm,
# beside the rest of the folder's tests: together they would take most of a program's
# time limit on a loaded machine.
set(slowFileRealmTests
    "port|FileRealm.PortEightyFailsThenTheOtherPortIsSaved"
    "silent|FileRealm.SilentServerIsDroppedAfterThirtySeconds"
    "unserved|FileRealm.UnservedFilesAreDroppedAndHoldUpNoOtherRequest"
    "lost|FileRealm.LostServerGetsTheSameRequests:FileRealm.BadListTwiceIsReportedUntilAGoodOne:FileRealm.AServerLostBeforeItsReportArrivesStaysLost")
set(slowFilter)
foreach (entry ${slowFileRealmTests})
    string(REPLACE "|" ";" entry ${entry})
    list(GET entry 0 part)
    list(GET entry 1 filter)
    add_test(NAME "net/filecli#${part}" COMMAND ${VD_REALM_LAUNCH} ${CMAKE_CROSSCOMPILING_EMULATOR}
        $<TARGET_FILE:${name}> --gtest_brief=1 --gtest_filter=${filter})
    # A high cost starts them first, so that their waits overlap the other programs.
    set_tests_properties("net/filecli#${part}" PROPERTIES
        ENVIRONMENT "VD_CRASH_QUIET=1;VD_TEST_DIR=${CMAKE_CURRENT_SOURCE_DIR}/${dir}"
        TIMEOUT ${VD_TEST_TIMEOUT} COST 1000 FIXTURES_REQUIRED crashlog)
    string(APPEND slowFilter ":${filter}")
endforeach()
string(SUBSTRING ${slowFilter} 1 -1 slowFilter)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-${slowFilter}")
