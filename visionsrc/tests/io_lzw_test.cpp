// The ".Z" decoder behind CCompressedIFStream: files packed by Debian's
// compress at every code width, hand-packed code sequences for the corner
// cases and malformed data, and decodings in several threads at once.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <thread>

#include "CCompressedIFStream.h"
#include "io_test_util.h"
#include "lzw.h"

namespace {

constexpr int kClearMark = -1;  // a clear code, which ends its group of codes

// Packs 9-bit codes the way compress groups them: eight codes in nine bytes,
// a clear code padding the rest of its group. Only for sequences that leave
// the table below 512 entries.
Bytes packCodes(const std::vector<int>& codes, unsigned char flags = 0x90) {
  Bytes out = {0x1F, 0x9D, flags};
  std::vector<std::vector<int>> groups(1);
  for (int c : codes) {
    groups.back().push_back(c == kClearMark ? 256 : c);
    if (c == kClearMark || groups.back().size() == 8) groups.emplace_back();
  }
  for (size_t g = 0; g < groups.size(); ++g) {
    const bool last = g + 1 == groups.size();
    if (last && groups[g].empty()) break;
    const size_t bytes = last ? (groups[g].size() * 9 + 7) / 8 : 9;
    Bytes group(9, 0);
    for (size_t i = 0; i < groups[g].size(); ++i)
      for (int b = 0; b < 9; ++b)
        if (groups[g][i] >> b & 1) group[(i * 9 + b) / 8] |= static_cast<unsigned char>(1 << ((i * 9 + b) % 8));
    out.insert(out.end(), group.begin(), group.begin() + static_cast<long>(bytes));
  }
  return out;
}

Bytes decodeAll(const std::string& path, int count, int* result) {
  CCompressedIFStream in;
  in.open(path.c_str(), std::ios::in | std::ios::binary);
  Bytes buf(static_cast<size_t>(count), 0xEE);
  *result = in.CRead(reinterpret_cast<char*>(buf.data()), 0, count);
  return buf;
}

Bytes sampleContent(const std::string& kind) {
  std::mt19937 gen(7);
  Bytes b;
  if (kind == "text") {
    const std::string s = "the quick brown fox jumps over the lazy dog; ";
    for (int i = 0; i < 2000; ++i) b.insert(b.end(), s.begin(), s.end() - (i % 7));
  } else if (kind == "random") {
    // Incompressible: the table fills and block mode emits clear codes.
    b.resize(300000);
    for (auto& v : b) v = static_cast<unsigned char>(gen());
  } else if (kind == "zeros") {
    b.assign(400000, 0);  // long strings deep in the table
  } else {
    // Runs of few symbols, then noise, then runs again.
    for (int i = 0; i < 150000; ++i) b.push_back(static_cast<unsigned char>((i / 37) % 3));
    for (int i = 0; i < 60000; ++i) b.push_back(static_cast<unsigned char>(gen()));
    for (int i = 0; i < 90000; ++i) b.push_back(static_cast<unsigned char>("ab"[i % 2]));
  }
  return b;
}

}  // namespace

TEST(VisionIoLzw, FilesOfOutsideCompressDecodeLikeThePlainFileAtEveryWidth) {
  REQUIRE_TOOL("compress");
  const std::string dir = scratchDir();
  for (const std::string kind : {"text", "random", "zeros", "mixed"}) {
    const Bytes content = sampleContent(kind);
    const std::string plain = dir + "/" + kind + ".bin";
    writeFile(plain, content);
    // At 9 bits Debian's compress keeps 9-bit codes once the table is full;
    // its incompressible 9-bit output is beyond its own decompressor, so 9
    // bits are tried on text only.
    std::vector<int> widths = {10, 12, 16};
    if (kind == "text") widths.insert(widths.begin(), 9);
    for (int bits : widths) {
      SCOPED_TRACE(kind + " -b " + std::to_string(bits));
      const std::string packed = dir + "/" + kind + std::to_string(bits) + ".Z";
      ASSERT_TRUE(compressFile(plain, packed, bits));
      const Bytes z = readFile(packed);
      ASSERT_GE(z.size(), 3u);
      EXPECT_EQ(z[2], 0x80 | bits);

      CCompressedIFStream in;
      in.open(packed.c_str(), std::ios::in | std::ios::binary);
      ASSERT_TRUE(in.is_open());
      EXPECT_EQ(in.contentLength(), static_cast<long>(content.size()));
      Bytes all(content.size());
      ASSERT_EQ(in.CRead(reinterpret_cast<char*>(all.data()), 0, static_cast<int>(all.size())), 1);
      EXPECT_TRUE(all == content);
      // The last block first, then earlier ones: every read starts afresh.
      const int n = static_cast<int>(content.size());
      for (int offset : {n - 17, 10, n / 2, 0, n - 1}) {
        Bytes part(17, 0);
        const int count = std::min(17, n - offset);
        ASSERT_EQ(in.CRead(reinterpret_cast<char*>(part.data()), offset, count), 1) << offset;
        EXPECT_TRUE(std::equal(part.begin(), part.begin() + count, content.begin() + offset)) << offset;
      }
    }
  }
}

TEST(VisionIoLzw, HandPackedCodesDecodeOrAreRefused) {
  const std::string dir = scratchDir();
  struct Case {
    const char* name;
    std::vector<int> codes;
    unsigned char flags;
    int count;
    int result;
    std::string expected;  // bytes stored (also for a refusal)
  };
  const Case cases[] = {
      {"literals", {65, 66, 67}, 0x90, 3, 1, "ABC"},
      {"entry before use", {65, 66, 257}, 0x90, 4, 1, "ABAB"},
      // A code equal to the next free entry: previous string and its first byte.
      {"code equal to free entry", {65, 257}, 0x90, 3, 1, "AAA"},
      {"clear restarts the table", {65, 66, kClearMark, 67, 257}, 0x90, 5, 1, "ABCCC"},
      // Without block mode 256 is an ordinary entry.
      {"no block mode", {65, 66, 256}, 0x10, 4, 1, "ABAB"},
      {"stops at count", {65, 66, 257, 258}, 0x90, 3, 1, "ABA"},
      {"code above free entry", {65, 300, 66}, 0x90, 3, 0, "A"},
      {"first code not a literal", {300, 65}, 0x90, 2, 0, ""},
      {"first code is clear", {kClearMark, 65}, 0x90, 1, 0, ""},
      {"ends after clear", {65, 66, kClearMark}, 0x90, 3, 0, "AB"},
      {"no codes", {}, 0x90, 1, 0, ""},
      // Two clear codes make entries 256 and 257 each other's prefix: the
      // string would never end; the bounded string stack refuses it.
      {"prefix loop", {65, 66, kClearMark, 256, 68, 257, kClearMark, 256, 257}, 0x90, 100000, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/case.Z";
    writeFile(path, packCodes(c.codes, c.flags));
    int result = -1;
    const Bytes got = decodeAll(path, c.count, &result);
    EXPECT_EQ(result, c.result);
    if (c.name != std::string("prefix loop")) {
      EXPECT_EQ(std::string(got.begin(), got.begin() + static_cast<long>(c.expected.size())), c.expected);
      for (size_t i = c.expected.size(); i < got.size(); ++i) ASSERT_EQ(got[i], 0xEE) << "byte " << i << " was touched";
    }
  }
}

TEST(VisionIoLzw, GetcodeReadsNineBitCodesGroupByGroup) {
  std::vector<int> codes;
  for (int i = 0; i < 20; ++i) codes.push_back(i * 13 % 256);
  const Bytes packed = packCodes(codes);
  std::istringstream in(std::string(packed.begin() + 3, packed.end()));
  CLzwDecoder decoder(in, packed[2]);
  for (size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(decoder.getcode(i == 0), codes[i]) << i;
  EXPECT_EQ(decoder.getcode(0), -1);
}

TEST(VisionIoLzw, TooWideCodesAreRefusedWithAMessage) {
  const std::string path = scratchDir() + "/wide.Z";
  Bytes packed = packCodes({65, 66});
  packed[2] = 0x91;  // 17-bit codes
  writeFile(path, packed);
  CCompressedIFStream in;
  in.open(path.c_str(), std::ios::in | std::ios::binary);
  char buf[4] = {'x', 'x', 'x', 'x'};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(in.CRead(buf, 0, 2), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "compressed with 17 bits, can only handle 16 bits\n");
  EXPECT_EQ(std::string(buf, 4), "xxxx");
  EXPECT_EQ(in.contentLength(), -1);
}

TEST(VisionIoLzw, ShortDecodingFillsPartAndFails) {
  const std::string path = scratchDir() + "/short.Z";
  writeFile(path, packCodes({72, 73}));
  int result = -1;
  const Bytes got = decodeAll(path, 4, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(got, (Bytes{'H', 'I', 0xEE, 0xEE}));
  CCompressedIFStream in;
  in.open(path.c_str(), std::ios::in | std::ios::binary);
  EXPECT_EQ(in.contentLength(), 2);
  char tail[2];
  EXPECT_EQ(in.CRead(tail, 1, 1), 1);
  EXPECT_EQ(tail[0], 'I');
  EXPECT_EQ(in.CRead(tail, 2, 1), 0);  // past the end
}

// A final read shorter than one code (found by fuzzing: one byte after the
// flags) holds no code; the bits past it were never read.
TEST(VisionIoLzw, AFinalReadShorterThanACodeEndsTheCodes) {
  for (const Bytes& file : {Bytes{0x1F, 0x9D, 0x0A, 0x0A}, Bytes{0x1F, 0x9D, 0x10, 0x41}}) {
    std::istringstream in(std::string(file.begin() + 3, file.end()));
    CLzwDecoder decoder(in, file[2]);
    EXPECT_EQ(decoder.getcode(1), -1);
    const std::string path = scratchDir() + "/one_byte.Z";
    writeFile(path, file);
    CCompressedIFStream z;
    z.open(path.c_str(), std::ios::in | std::ios::binary);
    char b[2];
    EXPECT_LE(z.contentLength(), 0);
    EXPECT_EQ(z.CRead(b, 0, 1), 0);
  }
  // Two codes in three bytes: the six bits left over are not a third code.
  const Bytes two = packCodes({72, 73});
  std::istringstream in(std::string(two.begin() + 3, two.end()));
  CLzwDecoder decoder(in, two[2]);
  EXPECT_EQ(decoder.getcode(1), 72);
  EXPECT_EQ(decoder.getcode(0), 73);
  EXPECT_EQ(decoder.getcode(0), -1);
}

TEST(VisionIoLzw, DecodingsInSeveralThreadsAtOnce) {
  REQUIRE_TOOL("compress");
  const std::string dir = scratchDir();
  std::vector<Bytes> contents = {sampleContent("text"), sampleContent("mixed")};
  for (size_t i = 0; i < contents.size(); ++i) {
    writeFile(dir + "/c" + std::to_string(i), contents[i]);
    ASSERT_TRUE(compressFile(dir + "/c" + std::to_string(i), dir + "/c" + std::to_string(i) + ".Z"));
  }
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      const size_t which = static_cast<size_t>(t % 2);
      const Bytes& content = contents[which];
      CCompressedIFStream in;
      in.open((dir + "/c" + std::to_string(which) + ".Z").c_str(), std::ios::in | std::ios::binary);
      for (int r = 0; r < 6; ++r) {
        const int offset = static_cast<int>((content.size() - 1000) * static_cast<size_t>(r) / 6);
        Bytes part(1000);
        if (in.CRead(reinterpret_cast<char*>(part.data()), offset, 1000) != 1 ||
            !std::equal(part.begin(), part.end(), content.begin() + offset))
          ++wrong;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}
