# The captures of the stacked-layer sessions, checked by tshark (natively,
# when tshark is installed).
if(BUILD_TESTING AND NOT TBX_WINDOWS AND TARGET comm_lower_tests)
  find_program(TBX_TSHARK tshark)
  if(TBX_TSHARK)
    add_test(NAME comm_lower_tshark_captures
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/tshark_check.sh $<TARGET_FILE:comm_lower_tests>
                     ${CMAKE_CURRENT_BINARY_DIR}/tshark-check)
    set_tests_properties(comm_lower_tshark_captures PROPERTIES TIMEOUT 300)
  endif()
endif()
