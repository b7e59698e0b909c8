# Core: kind tests compare method addresses, so identical small methods must
# keep addresses of their own (the core's own kind methods are distinct by
# construction as well; GCC's identical-code folding is switched off for
# the methods of other modules, clang folds no functions unless asked).
# Calls inside the library bind directly (the executor calls itself once per
# unit).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(vok_objects PRIVATE -fno-ipa-icf)
endif()
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(vok_objects PRIVATE -fno-semantic-interposition)
endif()
