# Tests of the libvok core (headless).
foreach(t units pins exec data threads)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/core_${t}_test.cpp)
    zel_add_gtest(vok_core_${t}_test
      SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/core_${t}_test.cpp
      INCLUDES ${CMAKE_CURRENT_SOURCE_DIR}/tests
      LIBS vok)
  endif()
endforeach()

# Server mode stays on once enabled: these tests have a process of their own.
if(EXISTS ${CMAKE_SOURCE_DIR}/platform/vokserver/CMakeLists.txt
   AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/core_server_test.cpp)
  zel_add_gtest(vok_core_server_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/core_server_test.cpp
    INCLUDES ${CMAKE_CURRENT_SOURCE_DIR}/tests
    LIBS vok ${CMAKE_DL_LIBS}
    DEFINES VOKSERVER_PATH="$<TARGET_FILE:vokserver>")
  add_dependencies(vok_core_server_test vokserver)
endif()
