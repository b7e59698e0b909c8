# The model test links neither the editor's library nor X11 itself.
# cmake -DPROGRAM=zel_model_test -P zel_model_links_check.cmake
execute_process(COMMAND readelf -d ${PROGRAM} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${PROGRAM}")
endif()
string(REGEX MATCHALL "Shared library: \\[[^]]*\\]" needed "${out}")
foreach(lib IN LISTS needed)
  if(lib MATCHES "libX|libxcb|libzelcore")
    message(FATAL_ERROR "${PROGRAM} needs ${lib}")
  endif()
endforeach()
message(STATUS "${PROGRAM}: ${needed}")
