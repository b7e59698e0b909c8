# The solver bridge's result parser and the sdpsol problem language.
if(TARGET sdpsol_wrapper)
  zel_add_fuzzer(sdpsol_result_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sdpsol_result_fuzz.cpp LIBS sdpsol_wrapper)
endif()
if(TARGET sdpsol_lang)
  zel_add_fuzzer(sdpsol_language_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sdpsol_language_fuzz.cpp LIBS sdpsol_lang)
endif()
