# Helpers shared by every part of the build.

set(ZEL_HARNESS_DIR ${CMAKE_SOURCE_DIR}/tests/harness)
set(ZEL_HARNESS_STATE ${CMAKE_BINARY_DIR}/harness)

# zel_add_gtest(<name> SOURCES ... [LIBS ...] [NEEDS X11|MARIADB ...] [TIMEOUT s] [LABELS ...])
# Builds a GoogleTest executable and registers it with CTest. NEEDS names the
# harness fixtures the test requires (a private Xvfb display, a private MariaDB
# server); the test then runs through with-harness.sh, which exports DISPLAY and
# the ZEL_TEST_DB_* variables of the running fixtures.
function(zel_add_gtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;NEEDS;LABELS;INCLUDES;DEFINES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main ${T_LIBS})
  if(T_INCLUDES)
    target_include_directories(${name} PRIVATE ${T_INCLUDES})
  endif()
  if(T_DEFINES)
    target_compile_definitions(${name} PRIVATE ${T_DEFINES})
  endif()
  zel_register_test(${name} COMMAND $<TARGET_FILE:${name}> NEEDS ${T_NEEDS}
                    TIMEOUT ${T_TIMEOUT} LABELS ${T_LABELS})
endfunction()

# zel_register_test(<name> COMMAND cmd args... [NEEDS ...] [TIMEOUT s] [LABELS ...])
# Registers any command (a script, a program) as a test, with the same fixtures.
function(zel_register_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "COMMAND;NEEDS;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_test(NAME ${name}
           COMMAND ${ZEL_HARNESS_DIR}/with-harness.sh ${ZEL_HARNESS_STATE} ${T_COMMAND}
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set(fixtures "")
  foreach(need ${T_NEEDS})
    if(need STREQUAL "X11")
      list(APPEND fixtures ZelXvfb)
      # Synthetic input and focus are global to the display: X tests run one at a time.
      set_tests_properties(${name} PROPERTIES RESOURCE_LOCK ZelXvfbInput)
    elseif(need STREQUAL "MARIADB")
      list(APPEND fixtures ZelMariaDB)
    else()
      message(FATAL_ERROR "zel_register_test(${name}): unknown fixture ${need}")
    endif()
  endforeach()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "ZEL_SOURCE_DIR=${CMAKE_SOURCE_DIR};ZEL_BINARY_DIR=${CMAKE_BINARY_DIR};LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizer/lsan.supp:print_suppressions=0;ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  if(fixtures)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${fixtures}")
  endif()
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# zel_add_plugin(<target> SOURCES ...): a folder or class library loaded with dlopen.
# Built as "<target>.so" without the "lib" prefix; runtime and editor symbols are
# resolved from the host process.
function(zel_add_plugin target)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${target} MODULE ${P_SOURCES})
  set_target_properties(${target} PROPERTIES PREFIX "")
  target_link_libraries(${target} PRIVATE ${P_LIBS})
  # The library's own records (ICONDEF_<icon>, its tables) bind to its own
  # definitions, also where the editor exports a record of the same name.
  target_link_options(${target} PRIVATE -Wl,-Bsymbolic)
endfunction()

# zel_add_benchmark(<name> SOURCES ... [LIBS ...]): a Google Benchmark program.
function(zel_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
  if(NOT ZEL_BENCH)
    return()
  endif()
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${B_LIBS})
  if(B_INCLUDES)
    target_include_directories(${name} PRIVATE ${B_INCLUDES})
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# zel_add_subdirectories([FIRST dir...]): adds every subdirectory of the current
# source directory that has a CMakeLists.txt, the FIRST ones before the others.
function(zel_add_subdirectories)
  cmake_parse_arguments(S "" "" "FIRST" ${ARGN})
  foreach(n ${S_FIRST})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${n}/CMakeLists.txt)
      add_subdirectory(${n})
    endif()
  endforeach()
  file(GLOB dirs LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT dirs)
  foreach(d ${dirs})
    get_filename_component(n ${d} NAME)
    if(IS_DIRECTORY ${d} AND EXISTS ${d}/CMakeLists.txt AND NOT n IN_LIST S_FIRST)
      add_subdirectory(${n})
    endif()
  endforeach()
endfunction()
