# Popup menu definitions (the icon popup lists come from circuit files).
if(TARGET zelcore)
  zel_add_fuzzer(zel_popup_menu_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zel_popup_menu_fuzz.cpp LIBS zelcore_objects)
endif()
