// Gzip streams: round trips, plain input, refused modes, buffer sizes and
// put-back across refills.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "igzstream.h"
#include "ogzstream.h"

// Checks the gzip output and input streams against each other, against raw file bytes and against
// the gzip program. Each test writes a file under a path built from its own name, ends the writer
// by close() or destruction so that the pending characters reach the file, then reads it back and
// removes it. The last two tests go below the stream interface to the stream buffers and pin down
// how many characters move at a time and how far a reader can step back.
extern char** environ;

namespace {

// The tag keeps the files of one test apart and the test name keeps tests apart, as in
// mlbase_gz_rt_TextAndBinaryRoundTrip. Call it only from a running test: outside one,
// current_test_info() is null.
std::string tempPath(const std::string& tag) {
  return ::testing::TempDir() + "mlbase_gz_" + tag + "_" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// Reads one character at a time until get() fails. A file that cannot be opened therefore gives an
// empty string, not an error.
std::string readAll(const std::string& path) {
  igzstream in(path.c_str());
  std::string s;
  char c;
  while (in.get(c)) s.push_back(c);
  return s;
}

// Returns the bytes as stored, without decompression, so that a test can look at the gzip header
// or at gunzipped output.
std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Decompresses with the gzip program: its exit status and output.
int gunzipTo(const std::string& path, const std::string& out) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The child opens the output file as its descriptor 1, so gzip's standard output lands there
  // without a shell.
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // posix_spawnp takes pointers to non-const char, hence the casts, and the null pointer ends the
  // list. With -dc gzip writes to standard output and keeps its input file.
  std::vector<char*> argv{const_cast<char*>("gzip"), const_cast<char*>("-dc"), const_cast<char*>(path.c_str()),
                          nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "gzip", &fa, nullptr, argv.data(), environ) != 0) return -1;
  posix_spawn_file_actions_destroy(&fa);
  int status = 0;
  // Waiting here also ensures that the output file is complete when the caller reads it.
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// 7 and 26 share no factor, so the letters run through all 26 before they repeat: a, h, o, v, c
// and so on. Neighbours always differ, which makes a lost or doubled character visible.
std::string pattern(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + (i * 7) % 26));
  return s;
}

}  // namespace

TEST(MlGzstream, TextAndBinaryRoundTrip) {
  const std::string path = tempPath("rt");
  std::string binary;
  // 31 is odd, so the low byte takes all 256 values, among them 0, the line break and 0xff, which
  // must not be taken for end of file.
  for (int i = 0; i < 5000; ++i) binary.push_back(static_cast<char>(i * 31));
  {
    ogzstream out(path.c_str());
    ASSERT_TRUE(out.good());
    // Inserting the literal writes no terminator, so the zero byte is added by hand; getline()
    // below uses it as its delimiter.
    out << "CDataset 0.1" << '\0' << 42 << ' ' << 2.5 << std::endl;
    out.write(binary.data(), static_cast<long>(binary.size()));
    // An explicit close lets the next line see a failed final write in the stream state, which a
    // destructor could not show.
    out.close();
    EXPECT_TRUE(out.good());
  }
  const std::string bytes = fileBytes(path);
  ASSERT_GE(bytes.size(), 2u);
  // These are the two gzip magic bytes. The round trip alone would not prove compression, because
  // igzstream reads plain files as well.
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x1f);
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0x8b);

  igzstream in(path.c_str());
  ASSERT_TRUE(in.good());
  std::string type;
  std::getline(in, type, '\0');
  EXPECT_EQ(type, "CDataset 0.1");
  int i;
  double d;
  in >> i >> d;
  EXPECT_EQ(i, 42);
  EXPECT_EQ(d, 2.5);
  // Extracting the double stops in front of the line break; left unread, it would shift the binary
  // block by one byte.
  in.get();  // the line break
  std::string back(binary.size(), '\0');
  in.read(&back[0], static_cast<long>(back.size()));
  EXPECT_EQ(back, binary);
  // A short read sets end-of-file and fail and leaves the rest of the buffer.
  char tail[4] = {'x', 'x', 'x', 'x'};
  in.read(tail, 4);
  EXPECT_TRUE(in.eof());
  EXPECT_TRUE(in.fail());
  EXPECT_EQ(tail[0], 'x');

  // The gzip program reads the file too.
  const std::string plain = tempPath("rt_plain");
  ASSERT_EQ(gunzipTo(path, plain), 0);
  // The text header comes first in the plain output, so only the last 5000 bytes are compared.
  EXPECT_EQ(fileBytes(plain).substr(fileBytes(plain).size() - binary.size()), binary);
  std::remove(path.c_str());
  std::remove(plain.c_str());
}

TEST(MlGzstream, DestructorWritesPendingOutput) {
  const std::string path = tempPath("dtor");
  {
    ogzstream out(path.c_str());
    out << "pending";
  }
  EXPECT_EQ(readAll(path), "pending");
  std::remove(path.c_str());
}

TEST(MlGzstream, PlainFileReadsUnchanged) {
  const std::string path = tempPath("plain");
  { std::ofstream(path, std::ios::binary) << "not compressed\n" << pattern(700); }
  EXPECT_EQ(readAll(path), "not compressed\n" + pattern(700));
  std::remove(path.c_str());
}

TEST(MlGzstream, RefusedOpensLeaveTheStreamClosedAndBad) {
  const std::string path = tempPath("modes");
  { ogzstream(path.c_str()) << "x"; }
  struct Case {
    const char* what;
    int mode;
  } cases[] = {
      {"input and output", std::ios::in | std::ios::out},
      {"append", std::ios::out | std::ios::app},
      {"at end", std::ios::in | std::ios::ate},
      {"neither input nor output", std::ios::binary},
  };
  // The file exists and is valid, so the mode alone causes each refusal. The refused output opens
  // must not truncate it either, since 'x' is read from it below.
  for (const auto& c : cases) {
    igzstream in;
    in.open(path.c_str(), c.mode);
    EXPECT_TRUE(in.bad()) << c.what;
    EXPECT_FALSE(in.rdbuf()->is_open()) << c.what;
    char ch;
    EXPECT_FALSE(in.get(ch)) << c.what;
    ogzstream out(path.c_str(), c.mode);
    EXPECT_TRUE(out.bad()) << c.what;
    EXPECT_FALSE(out.rdbuf()->is_open()) << c.what;
  }
  igzstream missing((path + ".missing").c_str());
  EXPECT_TRUE(missing.bad());

  // A second open of an open stream fails and keeps the first file.
  igzstream twice(path.c_str());
  ASSERT_TRUE(twice.good());
  twice.open((path + ".missing").c_str());
  EXPECT_TRUE(twice.bad());
  EXPECT_TRUE(twice.rdbuf()->is_open());
  // The failed open set badbit, and get() would fail on that alone although the buffer still has
  // the first file.
  twice.clear();
  char ch = 0;
  EXPECT_TRUE(twice.get(ch));
  EXPECT_EQ(ch, 'x');
  // Closing a stream that is not open does nothing.
  igzstream closed;
  closed.close();
  EXPECT_TRUE(closed.good());
  std::remove(path.c_str());
}

TEST(MlGzstream, OutputLeavesTheBufferToZlibIn303ByteBlocks) {
  const std::string path = tempPath("blocks");
  ogzstream out(path.c_str());
  const std::string s = pattern(303);
  out.rdbuf()->sputn(s.data(), 302);
  // 302 characters are still pending...
  EXPECT_EQ(out.rdbuf()->flush_buffer(), 302);
  // The flush emptied the buffer, so 302 characters fit once more and the next one triggers the
  // write.
  out.rdbuf()->sputn(s.data(), 302);
  out.rdbuf()->sputc(s[302]);
  // ...the 303rd went out with them.
  EXPECT_EQ(out.rdbuf()->flush_buffer(), 0);
  out.close();
  EXPECT_EQ(readAll(path), s.substr(0, 302) + s);
  std::remove(path.c_str());
}

TEST(MlGzstream, InputRefillsOf299BytesWithPutBack) {
  const std::string path = tempPath("refill");
  const std::string data = pattern(1000);
  { ogzstream(path.c_str()) << data; }
  igzstream in(path.c_str());
  gzstreambuf* b = in.rdbuf();
  std::vector<std::streamsize> refills;
  std::string got;
  // sgetc() refills an empty buffer without consuming anything, so in_avail() right after it gives
  // the size of the fresh block.
  while (b->sgetc() != EOF) {
    refills.push_back(b->in_avail());
    for (std::streamsize k = refills.back(); k > 0; --k) got.push_back(static_cast<char>(b->sbumpc()));
  }
  // Three full blocks make 897 characters, which leaves 103 of the 1000.
  EXPECT_EQ(refills, (std::vector<std::streamsize>{299, 299, 299, 103}));
  EXPECT_EQ(got, data);

  igzstream again(path.c_str());
  std::string first(300, '\0');
  again.read(&first[0], 300);  // one refill behind
  // One character of the second block has been read, and four of the first are kept in front of
  // it: five steps back succeed and the sixth gives EOF.
  for (int k = 0; k < 5; ++k) EXPECT_TRUE(again.unget()) << k;
  again.clear();
  EXPECT_EQ(again.rdbuf()->sungetc(), EOF);
  std::string reread(5, '\0');
  again.read(&reread[0], 5);
  // Five steps back from position 300 is position 295.
  EXPECT_EQ(reread, data.substr(295, 5));
  std::remove(path.c_str());
}
