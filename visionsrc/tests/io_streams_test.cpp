// Offset reads of plain files and big-endian values written and read at byte
// offsets.
#include <gtest/gtest.h>

#include <cmath>

#include "CCompressedIFStream.h"
#include "CCompressedOFStream.h"
#include "io_test_util.h"

namespace {
// Seven is odd, so the low byte of i * 7 + 1 does not repeat within 256 entries. A read at a wrong
// offset therefore gives other bytes.
Bytes counting(int n) {
  Bytes b(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) b[static_cast<size_t>(i)] = static_cast<unsigned char>(i * 7 + 1);
  return b;
}
}  // namespace

TEST(VisionIoStreams, PlainAndPackedFilesGiveTheSameBytesAtAnOffset) {
  const std::string dir = scratchDir();
  const Bytes content = counting(64);
  writeFile(dir + "/plain", content);
  CCompressedIFStream plain;
  plain.open((dir + "/plain").c_str(), std::ios::in | std::ios::binary);
  char buf[4];
  // CRead takes the target, the byte offset and the length, and answers 1 for success, not the
  // number of bytes.
  ASSERT_EQ(plain.CRead(buf, 10, 4), 1);
  EXPECT_EQ(std::string(buf, 4), std::string(reinterpret_cast<const char*>(content.data()) + 10, 4));
  EXPECT_EQ(plain.contentLength(), 64);

  // 0x1F without 0x9D is no packed file.
  Bytes almost = content;
  almost[0] = 0x1F;
  // 0x1F 0x8B is how a gzip file begins. The stream must hand such a file over byte for byte
  // instead of trying to unpack it.
  almost[1] = 0x8B;
  writeFile(dir + "/almost", almost);
  CCompressedIFStream a;
  a.open((dir + "/almost").c_str(), std::ios::in | std::ios::binary);
  ASSERT_EQ(a.CRead(buf, 0, 3), 1);
  EXPECT_EQ(static_cast<unsigned char>(buf[0]), 0x1F);
  EXPECT_EQ(static_cast<unsigned char>(buf[1]), 0x8B);
  EXPECT_EQ(static_cast<unsigned char>(buf[2]), content[2]);

  // The checks above have already run at this point; only the packed part depends on the tool.
  if (findTool("compress").empty()) GTEST_SKIP() << "outside tool compress absent";
  ASSERT_TRUE(compressFile(dir + "/plain", dir + "/packed.Z"));
  EXPECT_EQ(readFile(dir + "/packed.Z")[2], 0x90);
  CCompressedIFStream packed;
  packed.open((dir + "/packed.Z").c_str(), std::ios::in | std::ios::binary);
  char zbuf[4];
  // The offset counts unpacked bytes, so the same 10 gives the same four bytes as in the plain
  // file.
  ASSERT_EQ(packed.CRead(zbuf, 10, 4), 1);
  EXPECT_EQ(std::string(zbuf, 4), std::string(reinterpret_cast<const char*>(content.data()) + 10, 4));
}

TEST(VisionIoStreams, ShortReadsAndUnopenedStreamsFail) {
  const std::string dir = scratchDir();
  writeFile(dir + "/f", counting(8));
  CCompressedIFStream in;
  in.open((dir + "/f").c_str(), std::ios::in | std::ios::binary);
  char buf[6] = {9, 9, 9, 9, 9, 9};
  // The file has 8 bytes and the read starts at 5. It fails, yet the bytes that were there are
  // delivered: entry 5 is 5 * 7 + 1 = 36.
  EXPECT_EQ(in.CRead(buf, 5, 6), 0);  // three bytes there
  EXPECT_EQ(buf[0], 36);
  EXPECT_EQ(buf[3], 9);  // the rest untouched
  unsigned short s[4];
  // Four values from offset 2 need 8 bytes, but 6 remain. Three values fit exactly, and that read
  // must work although the one before it ran into the end of the file.
  EXPECT_EQ(in.CReadAsUShort(s, 4, 2), 0);
  EXPECT_EQ(in.CReadAsUShort(s, 3, 2), 6);  // the stream recovers
  EXPECT_EQ(in.CRead(buf, -1, 1), 0);
  // Offset 8 is the end of the file; asking for nothing there is a success.
  EXPECT_EQ(in.CRead(buf, 8, 0), 1);

  CCompressedIFStream closed;
  EXPECT_EQ(closed.CRead(buf, 0, 1), 0);
  // -1 tells a stream without a file from an empty one, whose length would be 0.
  EXPECT_EQ(closed.contentLength(), -1);
  CCompressedOFStream none;
  EXPECT_EQ(none.WriteAsInt(1, 0), 0);
  CCompressedOFStream missing;
  missing.open((dir + "/no/such/dir").c_str(), std::ios::out | std::ios::binary);
  EXPECT_FALSE(missing.is_open());
  EXPECT_EQ(missing.WriteAsDouble(1.0, 0), 0);
}

TEST(VisionIoStreams, ValuesAreBigEndianInTheFileAndComeBack) {
  const std::string path = scratchDir() + "/values";
  {
    // The stream lives in its own block so that it is closed, and its buffer written out, before
    // the file is read back.
    CCompressedOFStream out;
    out.open(path.c_str(), std::ios::out | std::ios::binary);
    ASSERT_TRUE(out.is_open());
    // The flag is 1 on a little-endian machine, where big-endian output needs the bytes reversed;
    // the test expects to run on one.
    EXPECT_EQ(out.swapFlag, 1);
    EXPECT_EQ(out.WriteAsUShort(0x0102, 4), 2);
    // This write jumps far ahead and the next ones go back, so writes must be placed by offset,
    // not by order. The file ends at 188 + 8 = 196 bytes.
    EXPECT_EQ(out.WriteAsDouble(1.0, 188), 8);
    EXPECT_EQ(out.WriteAsShort(-2, 6), 2);
    EXPECT_EQ(out.WriteAsInt(-3, 8), 4);
    EXPECT_EQ(out.WriteAsUInt(0x2AE389B8u, 12), 4);
    EXPECT_EQ(out.WriteAsFloat(1.5f, 16), 4);
    EXPECT_EQ(out.WriteAsChar('z', 20), 1);
    EXPECT_EQ(out.WriteAsUChar(200, 21), 1);
  }
  const Bytes b = readFile(path);
  ASSERT_EQ(b.size(), 196u);
  EXPECT_EQ(b[4], 0x01);
  EXPECT_EQ(b[5], 0x02);
  // 1.0 as an IEEE double is 0x3FF0000000000000, highest byte first.
  EXPECT_EQ(Bytes(b.begin() + 188, b.end()), (Bytes{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(getBE32(b, 12), 0x2AE389B8u);
  EXPECT_EQ(getBE32(b, 16), floatBits(1.5f));
  EXPECT_EQ(b[0], 0);  // the gaps read as zero
  EXPECT_EQ(b[100], 0);

  CCompressedIFStream in;
  in.open(path.c_str(), std::ios::in | std::ios::binary);
  unsigned short us;
  short ss;
  int si;
  unsigned int ui;
  float f;
  double d;
  char c;
  unsigned char uc;
  // The typed reads take the target, the number of values and the byte offset, and return the
  // bytes read.
  EXPECT_EQ(in.CReadAsUShort(&us, 1, 4), 2);
  EXPECT_EQ(us, 0x0102);
  EXPECT_EQ(in.CReadAsShort(&ss, 1, 6), 2);
  EXPECT_EQ(ss, -2);
  EXPECT_EQ(in.CReadAsInt(&si, 1, 8), 4);
  EXPECT_EQ(si, -3);
  EXPECT_EQ(in.CReadAsUInt(&ui, 1, 12), 4);
  EXPECT_EQ(ui, 0x2AE389B8u);
  EXPECT_EQ(in.CReadAsFloat(&f, 1, 16), 4);
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(in.CReadAsChar(&c, 1, 20), 1);
  EXPECT_EQ(c, 'z');
  EXPECT_EQ(in.CReadAsUChar(&uc, 1, 21), 1);
  EXPECT_EQ(uc, 200);
  EXPECT_EQ(in.CReadAsDouble(&d, 1, 188), 8);
  EXPECT_EQ(d, 1.0);
}

TEST(VisionIoStreams, ArrayWritesLeaveTheCallersBufferAsItWas) {
  const std::string path = scratchDir() + "/arrays";
  float floats[3] = {1.0f, -2.5f, 1e-3f};
  unsigned short shorts[3] = {1, 0x8001, 0xFFFF};
  int ints[2] = {-1, 0x01020304};
  unsigned int uints[2] = {7, 0x80000000u};
  short sshorts[2] = {-300, 300};
  double doubles[2] = {-0.5, 1e300};
  unsigned char bytes[3] = {1, 2, 255};
  char chars[2] = {'a', 'b'};
  {
    CCompressedOFStream out;
    out.open(path.c_str(), std::ios::out | std::ios::binary);
    // Each offset is the sum of the sizes before it: 12 bytes of floats, then 6 of shorts up to
    // 18, and so on to 57 + 2 = 59. Several values lie at offsets that are not multiples of their
    // size.
    EXPECT_EQ(out.WriteAsFloat(floats, 3, 0), 12);
    EXPECT_EQ(out.WriteAsUShort(shorts, 3, 12), 6);
    EXPECT_EQ(out.WriteAsInt(ints, 2, 18), 8);
    EXPECT_EQ(out.WriteAsUInt(uints, 2, 26), 8);
    EXPECT_EQ(out.WriteAsShort(sshorts, 2, 34), 4);
    EXPECT_EQ(out.WriteAsDouble(doubles, 2, 38), 16);
    EXPECT_EQ(out.WriteAsUChar(bytes, 3, 54), 3);
    EXPECT_EQ(out.WriteAsChar(chars, 2, 57), 2);
  }
  // Writing swaps bytes, and doing that in the caller's array would leave reversed values here.
  // The entries checked change when their bytes are reversed.
  EXPECT_EQ(floats[1], -2.5f);
  EXPECT_EQ(shorts[1], 0x8001);
  EXPECT_EQ(ints[1], 0x01020304);
  EXPECT_EQ(doubles[1], 1e300);
  const Bytes b = readFile(path);
  ASSERT_EQ(b.size(), 59u);
  EXPECT_EQ(getBE32(b, 4), floatBits(-2.5f));
  // The second short starts at 12 + 2 = 14, and 0x8001 is stored high byte first.
  EXPECT_EQ(b[14], 0x80);
  EXPECT_EQ(b[15], 0x01);
  EXPECT_EQ(getBE32(b, 22), 0x01020304u);

  CCompressedIFStream in;
  in.open(path.c_str(), std::ios::in | std::ios::binary);
  float f[3];
  unsigned short s[3];
  int i[2];
  unsigned int u[2];
  short ss[2];
  double d[2];
  ASSERT_EQ(in.CReadAsFloat(f, 3, 0), 12);
  ASSERT_EQ(in.CReadAsUShort(s, 3, 12), 6);
  ASSERT_EQ(in.CReadAsInt(i, 2, 18), 8);
  ASSERT_EQ(in.CReadAsUInt(u, 2, 26), 8);
  ASSERT_EQ(in.CReadAsShort(ss, 2, 34), 4);
  ASSERT_EQ(in.CReadAsDouble(d, 2, 38), 16);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(f[k], floats[k]);
    EXPECT_EQ(s[k], shorts[k]);
  }
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(i[k], ints[k]);
    EXPECT_EQ(u[k], uints[k]);
    EXPECT_EQ(ss[k], sshorts[k]);
    EXPECT_EQ(d[k], doubles[k]);
  }
}

TEST(VisionIoStreams, SwapHelpersReverseEachValueOnlyWhenSwapping) {
  CCompressedIFStream in;
  char v[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Source and target are the same array, so the helper must not overwrite a byte it still needs.
  // The count is in values: two values cover four bytes.
  in.swap16(v, v, 2);
  EXPECT_EQ(std::string(v, 4), std::string("\2\1\4\3", 4));
  char w[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  in.swap32(w, w, 2);
  // The escapes are octal, so \10 is the byte 8.
  EXPECT_EQ(std::string(w, 8), std::string("\4\3\2\1\10\7\6\5", 8));
  char x[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  in.swap64(x, x, 1);
  EXPECT_EQ(std::string(x, 8), std::string("\10\7\6\5\4\3\2\1", 8));
  in.swapFlag = 0;
  // The array is already reversed from the call before and starts with 8. With the flag at 0 it
  // must stay that way; another swap would bring back 1.
  in.swap64(x, x, 1);
  EXPECT_EQ(x[0], 8);
  // Clearing the flag of one stream does not change the answer of the static function.
  EXPECT_EQ(CCompressedIFStream::swapping(), 1);
}
