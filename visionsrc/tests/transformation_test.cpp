/*
 * Exercises channel selection and the run sequence of CTransformation through two small
 * subclasses, one recording its calls and one leaving the base operations in place. Single-channel
 * mode calls the operation once per selected channel and lets the output share the other planes;
 * multi-channel mode passes the selected channels together as one image and yields one channel.
 * setInput must come before any selection and selects all channels again, and exec also needs an
 * output. With nothing selected, exec does nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CException.h"
#include "CTransformation.h"
#include "test_images.h"

namespace {

// Adds 1 to every pixel in single-channel mode; records what multi-channel
// mode receives.
template <typename T>
class Probe : public CTransformation<T> {
 public:
  // Counts add up over all runs of one object, so a test can tell a skipped hook from one called
  // once.
  int pre = 0, post = 0, singleCalls = 0;
  std::vector<T> multiFirstPixels;
  void preOperation() override { ++pre; }
  void postOperation() override { ++post; }
  void singleChannelOperation(const CImage<T>& src, CImage<T>& dst) override {
    ++singleCalls;
    // Source and destination are addressed as channel 0 whichever channel is being processed.
    // Adding 1 makes a repeated application visible: 20 must become 21, not 22.
    for (int y = 0; y < src.height(); ++y)
      for (int x = 0; x < src.width(); ++x) dst.setPixel(x, y, 0, static_cast<T>(src.getPixel(x, y, 0) + 1));
  }
  void multiChannelOperation(const CImage<T>& src, CImage<T>& dst) override {
    // Cleared first, so only the latest run is recorded. The number of channels received is left
    // in the output's first pixel for the test to read.
    multiFirstPixels.clear();
    for (int c = 0; c < src.channels(); ++c) multiFirstPixels.push_back(src.getPixel(0, 0, c));
    dst.setPixel(0, 0, 0, static_cast<T>(src.channels()));
  }
};

// Uses the base operations for both modes.
template <typename T>
class Bare : public CTransformation<T> {
 public:
  void preOperation() override {}
  void postOperation() override {}
};

CImage<unsigned char> channelsNumbered(int n) {
  CImage<unsigned char> img(2, 2, n);
  // Channel c holds 10 * (c + 1), so 10, 20, 30 tell which channel a pixel came from.
  for (int c = 0; c < n; ++c)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) img.setPixel(x, y, c, static_cast<unsigned char>(10 * (c + 1)));
  return img;
}

std::vector<bool> maskOf(const CTransformation<unsigned char>& f, int n) {
  std::vector<bool> v;
  for (int c = 0; c < n; ++c) v.push_back(f.isSelected(c));
  return v;
}

}  // namespace

TEST(SelectionString, AcceptedAndRejected) {
  // A result of 1 means accepted, 0 refused; mask is the selection expected after the call.
  struct Case {
    int channels;
    const char* text;
    int result;
    std::vector<bool> mask;
  };
  // X or x selects a channel and # deselects one; a number before them repeats them, with 0
  // counting as 1. '+' selects and '*' deselects all remaining channels, and text after '*' is
  // ignored. Otherwise the total must match the channel count: "2X 2#" fills 4 channels, "3X" only
  // 3 and is refused. A refused string leaves nothing selected.
  const Case cases[] = {
      {4, "X#X#", 1, {true, false, true, false}},
      {4, "2X 2#", 1, {true, true, false, false}},
      {4, "#+", 1, {false, true, true, true}},
      {4, "X*", 1, {true, false, false, false}},
      {4, "3X", 0, {false, false, false, false}},
      {4, "XXXXX", 0, {false, false, false, false}},
      {2, "0X#", 1, {true, false}},
      {2, "X 1#", 1, {true, false}},
      {2, "#x", 1, {false, true}},
      {2, "X?", 0, {false, false}},
      {2, "X*junk", 1, {true, false}},
      {2, "XX*", 1, {true, true}},
      {2, "XXX*", 0, {false, false}},
      {2, "3+", 1, {true, true}},  // the pending count before '+' is dropped
      {2, "", 0, {false, false}},
      {0, "", 1, {}},
      {3, "12", 0, {false, false, false}},
      {3, "999999999999X", 0, {false, false, false}},
      {3, "600X", 0, {false, false, false}},
      {600, "+", 0, std::vector<bool>(600, false)},
  };
  for (const Case& c : cases) {
    CImage<unsigned char> img(1, 1, c.channels);
    Probe<unsigned char> f;
    // This selects all channels, so an all-false mask afterwards proves that the refused string
    // cleared the selection.
    f.setInput(&img);
    testing::internal::CaptureStdout();
    EXPECT_EQ(f.selectChannel(c.text), c.result) << c.text;
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(maskOf(f, c.channels), c.mask) << c.text;
    int count = 0;
    for (bool b : c.mask) count += b;
    EXPECT_EQ(f.selected(), count) << c.text;
  }
}

TEST(SelectionString, Messages) {
  CImage<unsigned char> img(1, 1, 4);
  Probe<unsigned char> f;
  f.setInput(&img);
  testing::internal::CaptureStdout();
  f.selectChannel("X?");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            " Illegal token in selection string: '?'! Deselecting all channels!\a\n");
  testing::internal::CaptureStdout();
  // The same object is used again after a refusal: the length counted is 3, with nothing left over
  // from "X?".
  f.selectChannel("3X");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            " Illegal selection length: 3 set but 4 required!\a\n Deselecting all channels!\n");
}

TEST(TransformationRun, NothingSelectedLeavesOutputAndSkipsHooks) {
  CImage<unsigned char> in = channelsNumbered(2);
  CImage<unsigned char> out(5, 5, 1);
  // A marker in the far corner, which would be lost if the output were resized or written.
  out.setPixel(4, 4, 0, 99);
  Probe<unsigned char> f;
  f.setInput(&in);
  f.setOutput(&out);
  f.selectChannel(0, false);
  f.selectChannel(1, false);
  f.exec();
  EXPECT_EQ(f.pre + f.post, 0);
  EXPECT_EQ(out.width(), 5);
  EXPECT_EQ(out.getPixel(4, 4, 0), 99);
  testing::internal::CaptureStdout();
  // A refused string also deselects everything, so the next exec must skip the hooks as well.
  f.selectChannel("#?");
  testing::internal::GetCapturedStdout();
  f.exec();
  EXPECT_EQ(f.pre, 0);
}

TEST(TransformationRun, SingleChannelSharesUnselectedPlanes) {
  CImage<unsigned char> in = channelsNumbered(3);
  CImage<unsigned char> out(1, 1, 1);
  Probe<unsigned char> f;
  f.setInput(&in);
  f.selectChannel(0, false);
  f.selectChannel(2, false);
  f.setOutput(&out);
  f.exec();
  EXPECT_EQ(f.pre, 1);
  EXPECT_EQ(f.post, 1);
  EXPECT_EQ(f.singleCalls, 1);
  ASSERT_EQ(out.channels(), 3);
  // Unselected channels are not copied: input and output hold the same plane, hence two
  // references. The selected channel gets a plane of its own, leaving the input's at one reference
  // and its pixels unchanged.
  EXPECT_EQ(out.getChannelPtr(0), in.getChannelPtr(0));
  EXPECT_EQ(out.getChannelPtr(2), in.getChannelPtr(2));
  EXPECT_NE(out.getChannelPtr(1), in.getChannelPtr(1));
  EXPECT_EQ(in.getChannel(0)->refs(), 2);
  EXPECT_EQ(in.getChannel(1)->refs(), 1);
  EXPECT_EQ(out.getPixel(1, 1, 1), 21);
  EXPECT_EQ(in.getPixel(1, 1, 1), 20);
  // Repeated runs start again from the input.
  f.exec();
  EXPECT_EQ(out.getPixel(1, 1, 1), 21);
}

TEST(TransformationRun, SingleChannelInPlace) {
  CImage<unsigned char> img = channelsNumbered(2);
  Probe<unsigned char> f;
  f.setInput(&img);
  // Input and output are the same image here; each channel must still be raised exactly once.
  f.setOutput(&img);
  f.exec();
  EXPECT_EQ(img.getPixel(0, 0, 0), 11);
  EXPECT_EQ(img.getPixel(0, 0, 1), 21);
}

TEST(TransformationRun, MultiChannelGetsSelectedChannelsInOrder) {
  CImage<unsigned char> in = channelsNumbered(3);
  CImage<unsigned char> out(7, 7, 4);
  Probe<unsigned char> f;
  f.setMutliChannelOp(true);
  f.setInput(&in);
  f.selectChannel(1, false);
  f.setOutput(&out);
  f.exec();
  // Channels 0 and 2 arrive packed together in their original order. The output shrinks from 7x7x4
  // to 2x2x1, and its first pixel holds 2, the number of channels passed.
  EXPECT_EQ(f.multiFirstPixels, std::vector<unsigned char>({10, 30}));
  EXPECT_EQ(out.width(), 2);
  EXPECT_EQ(out.channels(), 1);
  EXPECT_EQ(out.getPixel(0, 0, 0), 2);
  EXPECT_EQ(in.channels(), 3);
  EXPECT_FALSE(in.isAttached());
}

TEST(TransformationRun, BaseOperationsReportMissingModes) {
  CImage<unsigned char> in = channelsNumbered(2);
  CImage<unsigned char> out(1, 1, 1);
  Bare<unsigned char> f;
  f.setInput(&in);
  f.setOutput(&out);
  testing::internal::CaptureStdout();
  f.exec();
  // The message appears twice because the operation is called once for each of the two selected
  // channels; multi-channel mode below reports once.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "No implementation for single-channel mode.\nNo implementation for single-channel mode.\n");
  // The output has still been resized to the input's shape, and its untouched planes read as 0.
  EXPECT_EQ(out.getPixel(1, 1, 0), 0);
  EXPECT_EQ(out.getPixel(1, 1, 1), 0);
  f.setMutliChannelOp(true);
  testing::internal::CaptureStdout();
  f.exec();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "No implementation for multi-channel mode.\n");
  EXPECT_EQ(out.channels(), 1);
}

TEST(TransformationMask, SetMaskCopiesOutResetAndSetInputReselect) {
  CImage<unsigned char> in = channelsNumbered(3);
  Probe<unsigned char> f;
  f.setInput(&in);
  f.selectChannel(1, false);
  // The array starts as the opposite of the expected selection, because setMask writes the current
  // selection into it and does not read from it.
  bool mask[3] = {false, true, false};
  f.setMask(mask);
  EXPECT_TRUE(mask[0]);
  EXPECT_FALSE(mask[1]);
  EXPECT_TRUE(mask[2]);
  EXPECT_FALSE(f.isSelected(1));
  EXPECT_EQ(f.selected(), 2);
  f.selectChannel(1, false);  // unchanged entry does not change the count
  EXPECT_EQ(f.selected(), 2);
  f.resetMask();
  EXPECT_EQ(f.selected(), 3);
  f.selectChannel(0, false);
  // Setting even the same image again discards the earlier deselection of channel 0.
  f.setInput(&in);
  EXPECT_EQ(f.selected(), 3);
  EXPECT_TRUE(f.isSelected(0));
  EXPECT_EQ(f.depth(), 8);
  Probe<float> g;
  EXPECT_EQ(g.depth(), 32);
}

TEST(TransformationMask, PreconditionsThrow) {
  Probe<unsigned short> f;
  CImage<unsigned short> in(2, 2, 2), out(1, 1, 1);
  // Until an input is set, selecting, resetting, reading the mask and running must all throw.
  EXPECT_THROW(f.selectChannel(0, true), CException);
  EXPECT_THROW(f.selectChannel("X"), CException);
  EXPECT_THROW(f.resetMask(), CException);
  bool mask[2];
  EXPECT_THROW(f.setMask(mask), CException);
  EXPECT_THROW(f.exec(), CException);
  EXPECT_THROW(f.setInput(nullptr), CException);
  f.setInput(&in);
  EXPECT_THROW(f.exec(), CException);  // no output
  EXPECT_THROW(f.setOutput(nullptr), CException);
  EXPECT_THROW(f.selectChannel(2, true), CException);
  EXPECT_THROW(f.selectChannel(-1, true), CException);
  EXPECT_THROW(f.selectChannel(static_cast<const char*>(nullptr)), CException);
  EXPECT_THROW(f.setMask(nullptr), CException);
  f.setOutput(&out);
  // The selection was made for two channels and no longer fits three. exec must notice this before
  // the first hook and before resizing the output, as the last two checks confirm.
  in.resize(2, 2, 3);  // channel count changed since setInput
  EXPECT_THROW(f.exec(), CException);
  EXPECT_EQ(f.pre, 0);
  EXPECT_EQ(out.width(), 1);
}
