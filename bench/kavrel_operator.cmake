# Cost per operand run of the computeIAOp operator of an LWFSCLM unit, for two
# feature dimensions.
if(TARGET kavrel_units AND TARGET vok)
  zel_add_benchmark(kavrel_operator SOURCES ${CMAKE_CURRENT_LIST_DIR}/kavrel_operator.cpp LIBS kavrel_units vok)
endif()
