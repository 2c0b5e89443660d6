# The captures of the stacked-layer sessions, checked by tshark (natively;
# the test fails when tshark is missing).
if(BUILD_TESTING AND NOT TBX_WINDOWS AND TARGET comm_lower_tests)
  add_test(NAME comm_lower_tshark_captures
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/tshark_check.sh $<TARGET_FILE:comm_lower_tests>
                   ${CMAKE_CURRENT_BINARY_DIR}/tshark-check)
  set_tests_properties(comm_lower_tshark_captures PROPERTIES TIMEOUT 300
                       ENVIRONMENT "TBX_TEST_LIB=${PROJECT_SOURCE_DIR}/tests/lib")
endif()
