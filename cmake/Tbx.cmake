# Project-wide compiler settings and helpers.

if(WIN32)
  set(TBX_WINDOWS ON)
else()
  set(TBX_WINDOWS OFF)
endif()

add_library(tbx_options INTERFACE)
target_compile_options(tbx_options INTERFACE -Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # Text in memory and in every file is Windows-1252 on both targets.
  target_compile_options(tbx_options INTERFACE -finput-charset=UTF-8 -fexec-charset=CP1252)
endif()
if(TBX_WINDOWS)
  target_compile_definitions(tbx_options INTERFACE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
  target_link_options(tbx_options INTERFACE -static-libgcc -static-libstdc++)
endif()

option(TBX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(TBX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# GoogleTest from Debian's sources, built for the target at hand.
if(BUILD_TESTING)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  if(EXISTS /usr/src/googletest/CMakeLists.txt)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  else()
    message(FATAL_ERROR "googletest sources not found: install the Debian package googletest")
  endif()
  include(GoogleTest)
endif()

# Windows test programs run through this wrapper (prefix under the build tree).
if(TBX_WINDOWS AND CMAKE_CROSSCOMPILING)
  set(TBX_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
endif()

# tbx_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [PROPERTIES ...])
# A GoogleTest program whose cases become CTest tests. Under Wine the
# programs that take the lock wine_desktop (window tests that post input)
# run in a prefix of their own: its wineserver keeps their desktop, cursor
# and capture apart from the windows of the programs the other tests run
# (dorn.exe), which would otherwise lie under the test's points and answer
# its messages late or not at all.
function(tbx_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  if(NOT BUILD_TESTING)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tbx_options GTest::gtest_main GTest::gmock)
  if(TBX_WINDOWS)
    target_link_options(${name} PRIVATE -static)
  endif()
  set(props ENVIRONMENT "TBX_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(TBX_WINDOWS AND CMAKE_CROSSCOMPILING AND "wine_desktop" IN_LIST T_PROPERTIES)
    # (A second property: the discovered tests take no list as a value.)
    list(APPEND props ENVIRONMENT_MODIFICATION "TBX_WINEPREFIX=set:${CMAKE_BINARY_DIR}/wineprefix-desktop")
  endif()
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 300
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       PROPERTIES ${props} ${T_PROPERTIES})
endfunction()

# tbx_program(<name> SOURCES ... [LIBS ...]): an executable of the system.
function(tbx_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS} tbx_options)
  if(TBX_WINDOWS)
    target_link_options(${name} PRIVATE -static)
  endif()
endfunction()

# tbx_ua_import_library(<target> <var>): an import library of tbxuaapi.dll
# made from the library's .def, every export under its C++ name and bound by
# ordinal only. <target> builds it; <var> is set to the library's path.
function(tbx_ua_import_library target var)
  set(ua_def ${PROJECT_SOURCE_DIR}/uaapi/tbxuaapi.def)
  set(import_def ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
  file(STRINGS ${ua_def} ua_lines REGEX "=[A-Za-z_0-9]+ @[0-9]+")
  set(import_text "LIBRARY tbxuaapi.dll\nEXPORTS\n")
  foreach(line IN LISTS ua_lines)
    string(REGEX REPLACE "^ *[A-Za-z_0-9]+=([A-Za-z_0-9]+) @([0-9]+).*$" "    \\1 @\\2 NONAME" entry "${line}")
    string(APPEND import_text "${entry}\n")
  endforeach()
  file(WRITE ${import_def} "${import_text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ua_def})
  find_program(TBX_DLLTOOL NAMES x86_64-w64-mingw32-dlltool REQUIRED)
  set(import_lib ${CMAKE_CURRENT_BINARY_DIR}/lib${target}.a)
  add_custom_command(OUTPUT ${import_lib}
    COMMAND ${TBX_DLLTOOL} -d ${import_def} -l ${import_lib} -D tbxuaapi.dll
    DEPENDS ${import_def} VERBATIM)
  add_custom_target(${target} DEPENDS ${import_lib})
  set(${var} ${import_lib} PARENT_SCOPE)
endfunction()

# tbx_catalogues(<target>): the message catalogues beside the program, where
# the tools look for them (tools/common/tool_catalogue.h).
function(tbx_catalogues name)
  foreach(language se en)
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/resources/tbx${language}.msg
              $<TARGET_FILE_DIR:${name}>/tbx${language}.msg)
  endforeach()
endfunction()

# Every C and C++ source is as .clang-format lays it out (native preset only:
# the result is the same in every build).
if(BUILD_TESTING AND NOT TBX_WINDOWS AND NOT TBX_SANITIZE)
  add_test(NAME source_format COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check_format)
endif()
