# Helpers of the whole-session tests (tests/session, tests/road, tests/line
# and the Windows line test of comm/lower): the communication program and
# the programs around it against the native simulated network (simnet on a
# pseudo-terminal). Natively with the native programs; under Wine with the
# .exe programs on a COM port mapped to the line of the native simnet.
include_guard(GLOBAL)

# Under Wine the line is the native preset's simnet (TBX_SIMNET); the
# fixture native_simnet builds it first (configuring the native preset when
# it is the default one) and fails when there is none.
if(TBX_WINDOWS AND CMAKE_CROSSCOMPILING)
  set(TBX_SIMNET ${PROJECT_SOURCE_DIR}/build/native/tools/simnet/simnet
      CACHE FILEPATH "The native simnet program for the Windows line tests")
  if(BUILD_TESTING)
    add_test(NAME native_simnet
             COMMAND bash ${PROJECT_SOURCE_DIR}/tests/lib/native_simnet.sh ${PROJECT_SOURCE_DIR} ${TBX_SIMNET})
    set_tests_properties(native_simnet PROPERTIES FIXTURES_SETUP native_simnet TIMEOUT 900)
  endif()
endif()

# tbx_session_tests_wanted(VAR): whether this build runs whole sessions
# (natively it needs simnet, under Wine a cross build).
function(tbx_session_tests_wanted var)
  set(wanted OFF)
  if(BUILD_TESTING AND TARGET dorn AND TARGET dorn_test_users)
    if(NOT TBX_WINDOWS AND TARGET simnet_peer)
      set(wanted ON)
    elseif(TBX_WINDOWS AND CMAKE_CROSSCOMPILING)
      set(wanted ON)
    endif()
  endif()
  set(${var} ${wanted} PARENT_SCOPE)
endfunction()

# tbx_session_test(NAME TIMEOUT SECONDS COMMAND ARGS... [ENVIRONMENT KEY=VALUE...]):
# one test in the environment of tests/session/session_lib.sh. Under Wine
# the tests run one at a time (every dorn.exe shares one single-instance
# guard, and the COM ports are shared), after the fixture native_simnet.
function(tbx_session_test name)
  cmake_parse_arguments(S "" "TIMEOUT" "COMMAND;ENVIRONMENT" ${ARGN})
  set(env SESSION_DORN=$<TARGET_FILE:dorn>
          SESSION_USERS=$<TARGET_FILE:dorn_test_users>
          SESSION_CHARSETS=$<TARGET_FILE_DIR:dorn>
          SESSION_SOURCE=${PROJECT_SOURCE_DIR}
          TBX_TEST_LIB=${PROJECT_SOURCE_DIR}/tests/lib)
  if(TBX_WINDOWS)
    list(APPEND env SESSION_SIMNET=${TBX_SIMNET} SESSION_EMULATOR=${CMAKE_BINARY_DIR}/wine-run
                    SESSION_VARIANT=win SESSION_DORN_CLOSE=$<TARGET_FILE:dorn_close>)
  else()
    list(APPEND env SESSION_SIMNET=$<TARGET_FILE:simnet_peer> SESSION_VARIANT=native)
  endif()
  list(APPEND env ${S_ENVIRONMENT})
  add_test(NAME ${name} COMMAND ${S_COMMAND})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${S_TIMEOUT} ENVIRONMENT "${env}")
  if(TBX_WINDOWS)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "wine_com_ports;dorn_wine_instance"
                         FIXTURES_REQUIRED native_simnet)
  endif()
endfunction()
