# libzelcore's dynamic symbols are its C interface and nothing more: the
# names declared in zel_main.h and with ZEL_PLUGIN_API in zel_plugin.h, and
# the records of its built-in folder (zel_exported_names): every one defined
# and exported, nothing else.
# cmake -DLIB=libzelcore.so -DHEADERS="a.h|b.h" -DFOLDERS=stdr.cpp -P zel_exports_check.cmake
string(REPLACE "|" ";" HEADERS "${HEADERS}")
string(REPLACE "|" ";" FOLDERS "${FOLDERS}")
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ZelExports.cmake)
zel_exported_names(expected HEADERS ${HEADERS} FOLDERS ${FOLDERS})

execute_process(COMMAND nm -D --defined-only ${LIB} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REPLACE "\n" ";" out_lines "${out}")
set(exported "")
foreach(line IN LISTS out_lines)
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] ([^ @]+)")
    list(APPEND exported ${CMAKE_MATCH_1})
  endif()
endforeach()
list(REMOVE_DUPLICATES exported)
list(SORT exported)

set(extra ${exported})
list(REMOVE_ITEM extra ${expected})
set(missing ${expected})
if(exported)
  list(REMOVE_ITEM missing ${exported})
endif()
list(LENGTH expected n)
if(extra OR missing)
  message(FATAL_ERROR "libzelcore exports beyond its headers: [${extra}]\nnot exported: [${missing}]")
endif()
message(STATUS "libzelcore exports exactly the ${n} names of its headers")
