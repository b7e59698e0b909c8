# Fuzzer of the documentation's editable-page reader.
if(TARGET zelcore)
  zel_add_fuzzer(zel_html_page_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zel_html_page_fuzz.cpp LIBS zelcore_objects)
endif()
