# Dense vector operations of mlbase beside the same operations in Eigen 3.4.
find_package(Eigen3 3.4 REQUIRED NO_MODULE)
zel_add_benchmark(vectors SOURCES ${CMAKE_CURRENT_LIST_DIR}/vectors.cpp LIBS mlbase Eigen3::Eigen)
# Every loop of the program starts on a 64-byte line of code: a short loop
# across two lines runs up to 1.7 times slower on the machines measured, so the
# pairs would otherwise compare where the linker happened to put each side.
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-falign-loops=64 ZEL_BENCH_ALIGN_LOOPS)
if(ZEL_BENCH_ALIGN_LOOPS AND TARGET vectors)
  target_compile_options(vectors PRIVATE -falign-loops=64)
endif()
