# Dense vector operations of mlbase beside the same operations in Eigen 3.4.
find_package(Eigen3 3.4 REQUIRED NO_MODULE)
zel_add_benchmark(vectors SOURCES ${CMAKE_CURRENT_LIST_DIR}/vectors.cpp LIBS mlbase Eigen3::Eigen)
