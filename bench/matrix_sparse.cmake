# Sparse against dense scalar products, and the matrix product beside Eigen 3.4.
find_package(Eigen3 3.4 REQUIRED NO_MODULE)
zel_add_benchmark(matrix_sparse SOURCES ${CMAKE_CURRENT_LIST_DIR}/matrix_sparse.cpp LIBS mlbase Eigen3::Eigen)
