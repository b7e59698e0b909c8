// Helpers shared by the learning library's tests.
#ifndef MLBASE_TEST_UTIL_H
#define MLBASE_TEST_UTIL_H

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CException.h"
#include "CMatrix.h"

extern char** environ;

namespace mltest {

// A file name in the test directory, unique per test.
inline std::string tempFile(const std::string& tag) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string("mlbase_") + info->test_suite_name() + "_" + info->name() + "_" + tag;
  for (char& c : name)
    if (c == '/') c = '_';
  return ::testing::TempDir() + name;
}

inline std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

template <class V>
void appendRaw(std::string& out, V v) {
  char b[sizeof v];
  std::memcpy(b, &v, sizeof v);
  out.append(b, sizeof v);
}

// What f writes on standard output (CException traces there).
template <class F>
std::string stdoutOf(F f) {
  ::testing::internal::CaptureStdout();
  f();
  return ::testing::internal::GetCapturedStdout();
}

// The message of the CException f throws, or "(nothing thrown)".
template <class F>
std::string cexceptionText(F f) {
  std::string msg = "(nothing thrown)";
  stdoutOf([&] {
    try {
      f();
    } catch (const CException& e) {
      msg = e.what();
    }
  });
  return msg;
}

template <class F>
bool throwsCException(F f) {
  return cexceptionText(f) != "(nothing thrown)";
}

// A matrix from its elements listed row by row.
template <class T>
CMatrix<T> M(int rows, int cols, std::vector<T> rowByRow) {
  CMatrix<T> m(rows, cols, false);
  m.setData(rowByRow.data(), false);
  return m;
}

template <class T>
std::vector<T> rowsOf(const CMatrix<T>& m) {
  std::vector<T> v;
  for (int r = 0; r < m.rows(); ++r)
    for (int c = 0; c < m.columns(); ++c) v.push_back(m.getElement(r, c));
  return v;
}

// The elements in storage order (column by column).
template <class T>
std::vector<T> storage(const CMatrix<T>& m) {
  return std::vector<T>(m._data(), m._data() + m.rows() * m.columns());
}

// The elements of any vector kind, in order.
template <class T>
std::vector<T> elementsOf(const CVector<T>& v) {
  std::vector<T> r;
  for (int i = 0; i < v.dimension(); ++i) r.push_back(v.getElement(i));
  return r;
}

// Runs a program (found on PATH) with standard output into out and standard
// error discarded; its exit status, -1 when it did not run or was killed.
inline int runProgram(std::vector<std::string> args, const std::string& out) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  const int started = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (started != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs f in a child process; the child's peak resident size in MB, or -1 when
// it did not end normally.
template <class F>
long peakMegabytesOf(F f) {
  const pid_t pid = fork();
  if (pid == 0) {
    f();
    _exit(0);
  }
  int status = 0;
  struct rusage use {};
  if (pid < 0 || wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return use.ru_maxrss / 1024;
}

}  // namespace mltest

#endif
