# Best-match search of a dataset beside the same brute-force search in Eigen 3.4.
find_package(Eigen3 3.4 REQUIRED NO_MODULE)
zel_add_benchmark(dataset_bestmatch SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataset_bestmatch.cpp
                  LIBS mlbase Eigen3::Eigen)
