# The text form of a sparse recurrent network's states and weights.
if(TARGET sparsernn AND TARGET rnnbase)
  zel_add_fuzzer(rnn_sparse_text_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/rnn_sparse_text_fuzz.cpp
                 LIBS sparsernn rnnbase)
endif()
