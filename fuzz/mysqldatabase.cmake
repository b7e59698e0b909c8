# The database library's parsers: token texts of bags and the table after "FROM ".
if(TARGET mysqldatabase_text)
  zel_add_fuzzer(mysqldatabase_text_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mysqldatabase_text_fuzz.cpp
                 LIBS mysqldatabase_text)
endif()
