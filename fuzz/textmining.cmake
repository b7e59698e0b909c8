# Text-mining pages: the tag stripper and the bag of words.
if(TARGET textmining)
  zel_add_fuzzer(textmining_page_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/textmining_page_fuzz.cpp LIBS textmining
                 INCLUDES ${CMAKE_SOURCE_DIR}/textmining/textmining)
endif()
