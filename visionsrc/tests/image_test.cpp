/*
 * Covers how CImage holds its channels and how data gets in and out of it. Channels are
 * reference-counted planes: assignment, attaching, appending and extracting share them, so a write
 * through one image shows in the others, while copy construction, deepCopy, copy and detach give
 * private pixels. The tests therefore write through one image and read through another, backed by
 * isAttached and refs. The later groups check raw buffer layouts, conversion between pixel types
 * and the describe text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "CException.h"
#include "CImage.h"
#include "test_images.h"

template <typename T>
class ImageTest : public ::testing::Test {};
TYPED_TEST_SUITE(ImageTest, PixelTypes);

TYPED_TEST(ImageTest, ConstructionAndSizes) {
  CImage<TypeParam> img(4, 3, 2);
  EXPECT_EQ(img.width(), 4);
  EXPECT_EQ(img.height(), 3);
  EXPECT_EQ(img.channels(), 2);
  // All channels count here, 4 * 3 * 2 = 24, against 12 for a single one.
  EXPECT_EQ(img.pixels(), 24);
  EXPECT_EQ(img.pixelsPerChannel(), 12);
  EXPECT_STREQ(img.getName(), "No name");
  EXPECT_STREQ(img.getChannelInfo(1), "No info");
  EXPECT_FALSE(img.isAttached());
  CImage<TypeParam> none(3, 2, -4);
  EXPECT_EQ(none.channels(), 0);
  CImage<TypeParam> empty(0, 0, 1);
  EXPECT_EQ(empty.getChannelPtr(0), nullptr);
}

TYPED_TEST(ImageTest, AssignmentSharesAndDetachSeparates) {
  CImage<TypeParam> a(2, 2, 2), b(1, 1, 1);
  // Assignment gives b the size and channel count of a as well as its planes; the former 1 by 1
  // shape is gone.
  b = a;
  a.setPixel(0, 0, 0, 7);
  EXPECT_EQ(b.getPixel(0, 0, 0), TypeParam(7));
  EXPECT_TRUE(a.isAttached());
  EXPECT_TRUE(b.isAttached());
  EXPECT_EQ(b.width(), 2);
  EXPECT_EQ(b.channels(), 2);
  // -1 stands for every channel. Once a has its own planes, b is the only holder of the old ones,
  // so b stops being attached without any call on it.
  a.detach(-1);
  EXPECT_FALSE(a.isAttached());
  EXPECT_FALSE(b.isAttached());
  a.setPixel(0, 0, 0, 9);
  EXPECT_EQ(b.getPixel(0, 0, 0), TypeParam(7));
  EXPECT_EQ(a.getPixel(0, 0, 0), TypeParam(9));
}

TYPED_TEST(ImageTest, DetachOneChannelOnly) {
  CImage<TypeParam> a(2, 2, 2), b(1, 1, 1);
  b = a;
  a.detach(1);
  // Channel 0 is still shared, so this write reaches b; the next one goes to the plane a got from
  // detaching and does not.
  a.setPixel(1, 1, 0, 3);
  a.setPixel(1, 1, 1, 4);
  EXPECT_EQ(b.getPixel(1, 1, 0), TypeParam(3));
  EXPECT_EQ(b.getPixel(1, 1, 1), TypeParam(0));
}

TYPED_TEST(ImageTest, CopiesArePrivate) {
  CImage<TypeParam> a(2, 1, 1);
  a.setName("source");
  a.setChannelInfo("info", 0);
  a.setPixel(1, 0, 0, 5);
  // Construction from another image copies the pixels, whereas assigning to an existing image
  // shares them. Swapping one form for the other changes who sees later writes.
  CImage<TypeParam> c(a);
  CImage<TypeParam> d = a.deepCopy();
  for (CImage<TypeParam>* img : {&c, &d}) {
    EXPECT_FALSE(img->isAttached());
    EXPECT_STREQ(img->getName(), "source");
    EXPECT_STREQ(img->getChannelInfo(0), "info");
    img->setPixel(1, 0, 0, 6);
  }
  EXPECT_EQ(a.getPixel(1, 0, 0), TypeParam(5));
  EXPECT_FALSE(a.isAttached());
}

TYPED_TEST(ImageTest, CopyIntoDestinationAndHeap) {
  CImage<TypeParam> a(3, 2, 2);
  a.setPixel(2, 1, 1, 8);
  a.setName("a");
  // With a null destination the copy is made on the heap and belongs to the caller, hence the
  // unique_ptr.
  std::unique_ptr<CImage<TypeParam>> heap(a.copy(nullptr));
  EXPECT_EQ(heap->channels(), 2);
  EXPECT_EQ(heap->getPixel(2, 1, 1), TypeParam(8));
  EXPECT_STREQ(heap->getName(), "a");
  // A destination that shares a plane with another image: the other keeps its pixels.
  CImage<TypeParam> dst(3, 2, 1), other(1, 1, 1);
  dst.setPixel(0, 0, 0, 1);
  other = dst;
  // The destination must let go of the shared plane instead of writing into it, or other would
  // lose its 1. It also grows from one channel to two, and the same pointer comes back.
  EXPECT_EQ(a.copy(&dst), &dst);
  EXPECT_EQ(other.getPixel(0, 0, 0), TypeParam(1));
  EXPECT_EQ(dst.getPixel(2, 1, 1), TypeParam(8));
  EXPECT_FALSE(dst.isAttached());
  EXPECT_FALSE(other.isAttached());
}

TYPED_TEST(ImageTest, SelfAssignmentKeepsCounts) {
  CImage<TypeParam> a(2, 2, 1);
  a.setPixel(1, 1, 0, 2);
  CImage<TypeParam>& alias = a;
  // The image is the sole holder of its plane. Releasing it before taking it again would destroy
  // the pixel, and taking it without releasing would leave the count at 2.
  a = alias;
  EXPECT_EQ(a.getPixel(1, 1, 0), TypeParam(2));
  EXPECT_FALSE(a.isAttached());
}

TYPED_TEST(ImageTest, AttachChannelReleasesOldPlane) {
  CImage<TypeParam> a(2, 2, 2), b(2, 2, 2), c(1, 1, 1);
  b.setPixel(0, 0, 1, 4);
  c = a;  // a's planes now have count 2
  // The arguments are own channel, source channel, source image: channel 0 of a now is plane 1 of
  // b, and the old plane loses one holder.
  a.attachChannel(0, 1, b);
  EXPECT_EQ(a.getPixel(0, 0, 0), TypeParam(4));
  a.setPixel(0, 0, 0, 5);
  EXPECT_EQ(b.getPixel(0, 0, 1), TypeParam(5));
  // c keeps a's old plane 0, now held once.
  c.setPixel(1, 1, 0, 9);
  EXPECT_EQ(a.getPixel(1, 1, 0), TypeParam(0));
  EXPECT_EQ(c.getChannel(0)->refs(), 1);
  // Only channel 0 was replaced in a, so plane 1 is still held by both a and c.
  EXPECT_EQ(c.getChannel(1)->refs(), 2);
  // Attaching the plane already held changes nothing.
  a.attachChannel(0, 1, b);
  // Source and target are the same plane here, so its count must not fall to zero on the way.
  a.attachChannel(0, 0, a);
  EXPECT_EQ(a.getPixel(0, 0, 0), TypeParam(5));
}

TYPED_TEST(ImageTest, AppendRemoveSwapExtract) {
  CImage<TypeParam> a(2, 1, 3);
  for (int c = 0; c < 3; ++c) a.setPixel(0, 0, c, static_cast<TypeParam>(c + 1));
  a.removeChannel(1);
  ASSERT_EQ(a.channels(), 2);
  EXPECT_EQ(a.getPixel(0, 0, 0), TypeParam(1));
  EXPECT_EQ(a.getPixel(0, 0, 1), TypeParam(3));
  a.swapChannels(0, 1);
  EXPECT_EQ(a.getPixel(0, 0, 0), TypeParam(3));
  // The image holds 3, 1 and becomes 3, 1, 3, 1 with shared planes, so channels 0 and 2 are one
  // plane. The number of channels to append has to be fixed beforehand, since the list grows while
  // it is being read.
  a.appendImage(a);
  ASSERT_EQ(a.channels(), 4);
  a.setPixel(1, 0, 0, 7);
  EXPECT_EQ(a.getPixel(1, 0, 2), TypeParam(7));
  CImage<TypeParam> b(2, 1, 0);
  // Channel 3 of a is the plane holding 1, and b starts with no channels, so it becomes channel 0
  // there.
  b.appendChannel(3, a);
  EXPECT_EQ(b.channels(), 1);
  EXPECT_EQ(b.getPixel(0, 0, 0), TypeParam(1));
  CImage<TypeParam> five(2, 2, 5);
  five.setName("five");
  // The extracted image shares the plane with its source but does not take over the name.
  CImage<TypeParam> e = five.extractChannel(2);
  EXPECT_STREQ(e.getName(), "No name");
  EXPECT_TRUE(e.isAttached());
  e.setPixel(1, 1, 0, 6);
  EXPECT_EQ(five.getPixel(1, 1, 2), TypeParam(6));
  while (a.channels() > 0) a.removeChannel(0);
  EXPECT_EQ(a.channels(), 0);
}

TYPED_TEST(ImageTest, CheckedChannelAccessor) {
  CImage<TypeParam> a(2, 2, 2);
  EXPECT_EQ(a.getChannel(1)->getDataPtr(), a.getChannelPtr(1));
  CImage<TypeParam> none(2, 2, 0);
  try {
    none.getChannel(0);
    FAIL() << "no exception";
  } catch (const CException& e) {
    // The whole text is compared, including the position of the check inside the header. Moving
    // that check in CImage.h changes the message, and this string must follow. With no channels
    // even index 0 is out of range.
    EXPECT_STREQ(e.what(),
                 "Bad value: 0 for parameter 'iChannel' (File:CImage.h / Line:182).\nExpected was 0<=iChannel<0\n");
  }
  EXPECT_THROW(a.getChannel(2), CException);
  EXPECT_THROW(a.getChannel(-1), CException);
}

TEST(ImageData, InterleavedFlips) {
  const unsigned char buf[4] = {1, 2, 3, 4};
  struct Case {
    bool flipY, flipX;
    std::vector<double> rows;
  };
  for (const Case& c : {Case{false, false, {1, 2, 3, 4}}, Case{true, false, {3, 4, 1, 2}},
                        Case{false, true, {2, 1, 4, 3}}, Case{true, true, {4, 3, 2, 1}}}) {
    CImage<unsigned char> img(2, 2, 1);
    // With one channel, planar and interleaved data have the same order, so the flips alone make
    // the difference. FlipY turns 1, 2, 3, 4 into 3, 4, 1, 2, and flipX mirrors each row.
    img.setImageData(buf, false, c.flipY, c.flipX);
    EXPECT_EQ(rowsOf(img), c.rows) << c.flipY << c.flipX;
    // Planar ignores both flips.
    img.setImageData(buf, true, c.flipY, c.flipX);
    EXPECT_EQ(rowsOf(img), std::vector<double>({1, 2, 3, 4}));
  }
  CImage<unsigned char> img(2, 2, 1);
  // The last argument turns the rows upside down for a single channel.
  img.setChannelData(buf, 0, 1);
  EXPECT_EQ(rowsOf(img), std::vector<double>({3, 4, 1, 2}));
}

TEST(ImageData, PlanarAndInterleavedRoundTrip) {
  CImage<unsigned short> img(2, 1, 2);
  img.setPixel(0, 0, 0, 1);
  img.setPixel(1, 0, 0, 2);
  img.setPixel(0, 0, 1, 3);
  img.setPixel(1, 0, 1, 4);
  unsigned short planar[4], inter[4];
  img.getImageData(planar, true);
  // Planar output gives channel after channel, 1 2 then 3 4; interleaved output gives pixel after
  // pixel, 1 3 then 2 4.
  img.getImageData(inter, false);
  EXPECT_EQ(std::vector<unsigned short>(planar, planar + 4), std::vector<unsigned short>({1, 2, 3, 4}));
  EXPECT_EQ(std::vector<unsigned short>(inter, inter + 4), std::vector<unsigned short>({1, 3, 2, 4}));
  unsigned short values[2];
  img.getPixel(1, 0, values);
  EXPECT_EQ(values[0], 2);
  EXPECT_EQ(values[1], 4);
  const unsigned short set[2] = {9, 8};
  img.setPixel(0, 0, set);
  EXPECT_EQ(img.getPixel(0, 0, 1), 8);
  const bool sel[2] = {false, true};
  unsigned short filtered[2] = {0, 0};
  // Selected values are packed from the front, so channel 1 lands in filtered[0], and the return
  // value is how many were written.
  EXPECT_EQ(img.getFilteredPixel(1, 0, sel, filtered), 1);
  EXPECT_EQ(filtered[0], 4);
}

TEST(ImageData, CoordinateRecords) {
  CImage<unsigned char> img(3, 3, 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) img.setPixel(x, y, 0, static_cast<unsigned char>(10 * y + x));
  unsigned char buf[12];
  // A step of 2 on a 3 by 3 image visits 0 and 2 in both directions. Each visit writes x, y and
  // the value, so four records fill the 12 bytes, ending with 2, 2, 22.
  img.getImageDataWithCoordinates(buf, 2);
  EXPECT_EQ(std::vector<int>(buf, buf + 12), std::vector<int>({0, 0, 0, 2, 0, 2, 0, 2, 20, 2, 2, 22}));
  EXPECT_THROW(img.getImageDataWithCoordinates(buf, 0), CException);
  // Coordinates keep their low 8 bits in a byte image.
  CImage<unsigned char> wide(300, 1, 1);
  std::vector<unsigned char> rec(300 * 3);
  wide.getImageDataWithCoordinates(rec.data(), 1);
  EXPECT_EQ(rec[299 * 3], 299 % 256);
}

TEST(ImageData, FillAndCloneChannel) {
  CImage<float> a(2, 2, 2), b(2, 2, 1);
  b.setPixel(1, 1, 0, 2.5f);
  b.setChannelInfo("b0", 0);
  // Filling copies pixels only, so the info text stays as it was. Cloning, used below, brings the
  // text along.
  a.fillChannel(b, 0, 1);
  EXPECT_EQ(a.getPixel(1, 1, 1), 2.5f);
  EXPECT_STREQ(a.getChannelInfo(1), "No info");
  b.cloneChannel(0, &a, 0);
  EXPECT_EQ(a.getPixel(1, 1, 0), 2.5f);
  EXPECT_STREQ(a.getChannelInfo(0), "b0");
  a.setPixel(0, 0, 0, 1);
  // With the image itself as destination nothing changes: channel 0 has 1 at this pixel, yet
  // channel 1 keeps its 0.
  a.cloneChannel(0, &a, 1);
  EXPECT_EQ(a.getPixel(0, 0, 1), 0.0f);
  CImage<float> empty(0, 0, 1);
  b.cloneChannel(0, &empty, 0);
  EXPECT_STREQ(empty.getChannelInfo(0), "b0");
}

TEST(ImageData, ClearSharedPlane) {
  CImage<unsigned char> a(2, 1, 2), b(1, 1, 1);
  a.setPixel(0, 0, 0, 1);
  a.setPixel(0, 0, 1, 2);
  b = a;
  // Clearing does not detach first, so a sees the zeros too. Only the named channel is cleared,
  // and -1 clears them all.
  b.clear(1);
  EXPECT_EQ(a.getPixel(0, 0, 1), 0);
  EXPECT_EQ(a.getPixel(0, 0, 0), 1);
  b.clear(-1);
  EXPECT_EQ(a.getPixel(0, 0, 0), 0);
}

TEST(ImageNames, NameIsCutToSixtyThreeCharacters) {
  CImage<unsigned char> img(1, 1, 1);
  const std::string longName(100, 'n');
  img.setName(longName.c_str());
  EXPECT_EQ(std::string(img.getName()), std::string(63, 'n'));
}

TEST(ImageConvert, FloatToIntegerWraps) {
  CImage<float> f(6, 1, 1);
  const float v[6] = {255.9f, 256.0f, -0.5f, -1.0f, 65536.0f + 3.7f, std::numeric_limits<float>::quiet_NaN()};
  f.setChannelData(v, 0, 0);
  CImage<unsigned char> b = f.convertTo8Bit();
  // The fraction is dropped towards zero and the low bits are kept: 256 becomes 0, -1 becomes 255,
  // and 65539.7 becomes 65539, which leaves 3 in both widths. NaN gives 0.
  EXPECT_EQ(rowsOf(b), std::vector<double>({255, 0, 0, 255, 3, 0}));
  CImage<unsigned short> s = f.convertTo16Bit();
  EXPECT_EQ(rowsOf(s), std::vector<double>({255, 256, 0, 65535, 3, 0}));
  CImage<float> huge(1, 1, 1);
  huge.setPixel(0, 0, 0, 1e20f);
  EXPECT_EQ(huge.convertTo8Bit().getPixel(0, 0, 0), 0);
}

TEST(ImageConvert, IntegerConversionsAndTexts) {
  CImage<unsigned short> s(1, 1, 1);
  s.setPixel(0, 0, 0, 300);
  // 300 - 256 = 44: values that do not fit wrap round and are not held at 255.
  EXPECT_EQ(s.convertTo8Bit().getPixel(0, 0, 0), 44);
  EXPECT_EQ(s.convertTo32Bit().getPixel(0, 0, 0), 300.0f);
  CImage<unsigned char> b(1, 1, 2);
  b.setName("bytes");
  b.setChannelInfo("c0", 0);
  b.setPixel(0, 0, 1, 200);
  // Going to 32 bit carries the name and channel info over; from the same byte image, the 16 and 8
  // bit conversions below start with the default texts.
  CImage<float> f = b.convertTo32Bit();
  EXPECT_STREQ(f.getName(), "bytes");
  EXPECT_STREQ(f.getChannelInfo(0), "c0");
  EXPECT_EQ(f.getPixel(0, 0, 1), 200.0f);
  CImage<unsigned short> s2 = b.convertTo16Bit();
  EXPECT_STREQ(s2.getName(), "No name");
  EXPECT_STREQ(s2.getChannelInfo(0), "No info");
  EXPECT_EQ(s2.getPixel(0, 0, 1), 200);
  CImage<unsigned char> b2 = b.convertTo8Bit();
  EXPECT_STREQ(b2.getName(), "No name");
  // Converting to the depth the image already has still makes private planes.
  EXPECT_FALSE(b2.isAttached());
  EXPECT_EQ(b2.getPixel(0, 0, 1), 200);
}

TEST(ImageDescribe, HeaderChannelsAndEllipsis) {
  CImage<unsigned char> none(3, 2, 0);
  EXPECT_STREQ(none.describe(),
               "Image object:\nWidth    3 pixel\nHeight   2 pixel\nChannels 0\nDepth    8 bit\nTitle    No name\n"
               "Channel info:\n");
  CImage<float> twelve(4, 4, 12);
  twelve.setChannelInfo("first", 0);
  const std::string d = twelve.describe();
  EXPECT_NE(d.find("Depth    32 bit\n"), std::string::npos);
  EXPECT_NE(d.find(" 0: first\n"), std::string::npos);
  EXPECT_NE(d.find(" 9: No info\n"), std::string::npos);
  EXPECT_EQ(d.find(" 10: "), std::string::npos);
  // At most ten channels, 0 to 9, are listed. Twelve end in the ellipsis without a newline, while
  // exactly ten end with the line of channel 9.
  EXPECT_EQ(d.substr(d.size() - 7), " X: ...");
  CImage<float> ten(4, 4, 10);
  const std::string d10 = ten.describe();
  EXPECT_EQ(d10.find(" X: ..."), std::string::npos);
  EXPECT_EQ(d10.substr(d10.size() - 12), " 9: No info\n");
}
