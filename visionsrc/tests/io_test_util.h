// Helpers of the image file tests: scratch files, byte buffers, zlib
// inflation, captured standard output and outside tools run by argv.
#ifndef ZELVISION_IO_TEST_UTIL_H
#define ZELVISION_IO_TEST_UTIL_H

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// A directory of its own per test, below the working directory.
inline std::string scratchDir() {
  // This is null when no test is running, so the function can only be called from within a test.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Typed and parameterised suites carry a slash in their name, such as "MedianTest/0". Turned
  // into "_", it keeps the scratch path at one directory level per test.
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  const std::filesystem::path dir = std::filesystem::current_path() / "io_scratch" / name;
  // The name is the same on each call, so a second call within one test wipes what the first
  // call's directory held.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

inline void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

inline Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The stream buffer iterators take raw bytes, white space included. A file that cannot be opened
  // gives an empty vector, just like an empty file.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool fileExists(const std::string& path) {
  return std::filesystem::exists(path);
}

// Whole content of a gzip file (or of a plain file, which zlib passes through).
inline Bytes inflateFile(const std::string& path) {
  Bytes out;
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) return out;
  unsigned char buf[4096];
  // gzread returns 0 at the end and -1 on an error. Both end the loop, so a damaged file yields
  // the bytes inflated up to that point.
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
  gzclose(f);
  return out;
}

inline void deflateFile(const std::string& path, const Bytes& bytes) {
  gzFile f = gzopen(path.c_str(), "wb");
  gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size()));
  // Closing flushes the pending compressed data and writes the gzip trailer; before that the file
  // is incomplete.
  gzclose(f);
}

// The put helpers overwrite and never grow the vector, so it must already reach past the last byte
// written. Here 0x1234 is stored as 0x12, 0x34.
inline void putBE16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<unsigned char>(v >> 8);
  b[at + 1] = static_cast<unsigned char>(v);
}
inline void putBE32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}
inline void putLE16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<unsigned char>(v);
  b[at + 1] = static_cast<unsigned char>(v >> 8);
}
inline void putLE32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}
inline uint32_t getBE32(const Bytes& b, size_t at) {
  // Each byte is widened before the shift, because a byte of 0x80 or more shifted by 24 would not
  // fit a signed int.
  return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
         static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}
inline uint32_t getLE32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at + 3]) << 24 | static_cast<uint32_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(b[at + 1]) << 8 | b[at];
}
inline uint32_t floatBits(float f) {
  uint32_t u;
  // Copying the bytes reads the bit pattern without breaking the aliasing rules: 1.0f gives
  // 0x3F800000.
  std::memcpy(&u, &f, 4);
  return u;
}

// Path of an executable found along PATH, or "".
inline std::string findTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // The comparison includes the end so that a trailing colon counts: for "/bin:" start becomes 5,
  // the length, and one last empty entry is tried.
  while (start <= dirs.size()) {
    const size_t end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // An empty PATH entry stands for the current directory.
    const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return "";
}

// GTEST_SKIP returns from the enclosing function, so this belongs directly in a test body. The
// name must be a string literal, since it is joined to the message text.
#define REQUIRE_TOOL(name)                                                       \
  do {                                                                           \
    if (findTool(name).empty()) GTEST_SKIP() << "outside tool " name " absent"; \
  } while (0)

// Runs argv (no shell); standard input from stdinFile when given, standard
// output into *out when given. Returns the exit status, or -1.
inline int runTool(const std::vector<std::string>& argv, std::string* out = nullptr, const std::string& stdinFile = "",
                   const std::string& stdoutFile = "") {
  int pipefd[2] = {-1, -1};
  if (out && pipe(pipefd) != 0) return -1;
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (!stdinFile.empty()) {
      FILE* f = std::freopen(stdinFile.c_str(), "rb", stdin);
      if (!f) _exit(126);
    }
    // A file takes precedence over the pipe: when both are given, *out ends up empty.
    if (!stdoutFile.empty()) {
      FILE* f = std::freopen(stdoutFile.c_str(), "wb", stdout);
      if (!f) _exit(126);
    } else if (out) {
      dup2(pipefd[1], 1);
      close(pipefd[0]);
      close(pipefd[1]);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only if execvp fails. _exit skips the exit handlers and stdio buffers inherited from
    // the test process, which would otherwise run or be flushed twice.
    _exit(127);
  }
  if (out) {
    // The parent must drop its own write end, or read would never report the end of the data. The
    // pipe is drained before waitpid, since a child blocked on a full pipe would never exit.
    close(pipefd[1]);
    char buf[4096];
    ssize_t n;
    out->clear();
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0) out->append(buf, static_cast<size_t>(n));
    close(pipefd[0]);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  // A child ended by a signal has no exit status and is reported as -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Packs a file with Unix compress (".Z"): `compress -c -f -b bits < in > out`.
inline bool compressFile(const std::string& in, const std::string& out, int bits = 16) {
  return runTool({"compress", "-c", "-f", "-b", std::to_string(bits)}, nullptr, in, out) == 0;
}

#endif
