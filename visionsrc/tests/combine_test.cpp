/*
 * Checks how CCombineChannel folds the channels of a pixel into one value at byte, 16-bit and
 * float depth. Input, operator, channel selection and output image are set before exec does the
 * work. Stdout is captured around exec because the filter prints the image size and its error text
 * there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CCombineChannel.h"
#include "CException.h"
#include "test_images.h"

namespace {

// Runs one operation on a single pixel whose channels hold the given values. A negative op skips
// setOperator, so the filter's default applies.
template <typename T>
T combined(std::vector<double> values, int op, const char* selection = nullptr, std::string* printed = nullptr) {
  const int n = static_cast<int>(values.size());
  CImage<T> in(1, 1, n);
  for (int c = 0; c < n; ++c) in.setPixel(0, 0, c, static_cast<T>(values[c]));
  CCombineChannel<T> f;
  if (op >= 0) f.setOperator(static_cast<TOperation>(op));
  f.setInput(&in);
  if (selection) f.selectChannel(selection);
  CImage<T> out(1, 1, 1);
  f.setOutput(&out);
  testing::internal::CaptureStdout();
  f.exec();
  const std::string text = testing::internal::GetCapturedStdout();
  if (printed) *printed = text;
  return out.getPixel(0, 0, 0);
}

}  // namespace

TEST(CombineChannel, TableOfOperations) {
  EXPECT_EQ(combined<unsigned char>({10, 20, 31}, -1), 20);  // the default mean, truncated
  // Integer results wrap at the pixel depth: 300 - 256 = 44, 70000 - 65536 = 4464, and 16 * 16 =
  // 256 becomes 0.
  EXPECT_EQ(combined<unsigned char>({200, 100}, OP_SUM), 44);
  EXPECT_EQ(combined<float>({200, 100}, OP_SUM), 300.0f);
  EXPECT_EQ(combined<unsigned short>({60000, 10000}, OP_SUM), 4464);
  EXPECT_EQ(combined<unsigned char>({16, 16}, OP_MUL), 0);
  EXPECT_EQ(combined<float>({1.5, -2}, OP_MUL), -3.0f);
  // An even count takes the lower middle value: 1, 2, 3, 4 gives 2.
  EXPECT_EQ(combined<unsigned short>({4, 1, 3, 2}, OP_MEDIAN), 2);
  EXPECT_EQ(combined<float>({5, 1, 4}, OP_MEDIAN), 4.0f);
  // '#' drops the channel at its position, here the 9 and below the 3.
  EXPECT_EQ(combined<unsigned char>({9, 3, 5}, OP_MAX, "#XX"), 5);
  EXPECT_EQ(combined<unsigned char>({9, 3, 5}, OP_MIN, "X#X"), 5);
  EXPECT_EQ(combined<float>({1, 2}, OP_MEAN), 1.5f);
}

TEST(CombineChannel, SizeLineOutputShapeAndParameters) {
  CImage<float> in(320, 240, 3);
  CCombineChannel<float> f;
  f.setInput(&in);
  CImage<float> out(5, 5, 4);
  f.setOutput(&out);
  testing::internal::CaptureStdout();
  f.exec();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "320240\n");
  EXPECT_EQ(out.width(), 320);
  EXPECT_EQ(out.height(), 240);
  EXPECT_EQ(out.channels(), 1);
  // The fraction is cut toward zero; rounding 5.7 up or -0.5 down would give 6 or -1, both illegal
  // operators.
  const float median[1] = {5.7f}, sum[1] = {-0.5f}, maxv[1] = {2.9f};
  f.setParameters(median);
  EXPECT_EQ(f.operation(), OP_MEDIAN);
  f.setParameters(sum);
  EXPECT_EQ(f.operation(), OP_SUM);
  f.setParameters(maxv);
  EXPECT_EQ(f.operation(), OP_MAX);
}

TEST(CombineChannel, IllegalOperationThrowsAfterResize) {
  // Here -1 does reach setOperator, unlike in combined(). The size line and the resize come before
  // the throw.
  for (int op : {6, -1}) {
    CImage<unsigned char> in(4, 3, 2);
    CCombineChannel<unsigned char> f;
    f.setOperator(static_cast<TOperation>(op));
    f.setInput(&in);
    CImage<unsigned char> out(1, 1, 1);
    f.setOutput(&out);
    testing::internal::CaptureStdout();
    EXPECT_THROW(f.exec(), CException);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "43\nIllegal operation selected!\n");
    EXPECT_EQ(out.width(), 4);
    EXPECT_EQ(out.channels(), 1);
  }
}

// With every channel deselected, exec returns before it prints or resizes anything.
TEST(CombineChannel, NothingSelectedLeavesOutput) {
  CImage<unsigned char> in(2, 2, 2);
  CCombineChannel<unsigned char> f;
  f.setInput(&in);
  f.selectChannel(0, false);
  f.selectChannel(1, false);
  CImage<unsigned char> out(7, 7, 2);
  f.setOutput(&out);
  testing::internal::CaptureStdout();
  f.exec();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(out.width(), 7);
}
