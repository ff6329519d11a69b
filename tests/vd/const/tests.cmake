# The constant tables' tests build into the character client's program and read its
# game-data fixture (tests/vd/char/tests.cmake).

# The time formatters' table of cases is what gen_timecases.py writes from datetime.
add_test(NAME vd/const/timecases
         COMMAND ${VD_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/const/gen_timecases.py --check
                 ${CMAKE_CURRENT_SOURCE_DIR}/vd/const/consttime_cases.inc)
set_tests_properties(vd/const/timecases PROPERTIES TIMEOUT ${VD_TEST_TIMEOUT})
