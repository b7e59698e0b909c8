// Exceptions, precondition checks and the element-array allocator.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <csignal>
#include <string>

#include "CDenseVector.h"
#include "CException.h"
#include "MLCheck.h"

using ::testing::HasSubstr;
using ::testing::KilledBySignal;

namespace {

// Failing checks are run as death tests, and the complete standard error text is compared with a
// line rebuilt here from the macro name, this source path, the line and the failed relation. The
// small fail functions give each macro a known line number through the constant declared directly
// above them. The remaining tests cover passing checks, the critical message, the text and output
// trace of exceptions, and the zeroing array allocator.
std::string expectedLine(const char* macro, int line, const std::string& rest) {
  return std::string(macro) + " failed in File: " + __FILE__ + " Line: " + std::to_string(line) +
         ". " + rest + "\n";
}

// Each check fails with its own operator in the message.
constexpr int kLsLine = __LINE__ + 1;
void failLess(int i, int n) { ML_LS_CHK(i, n); }
// Each constant has to stay on the line directly above its function, with nothing in between:
// __LINE__ + 1 is the line the macro reports, and the expected message is built from it.
constexpr int kLeqLine = __LINE__ + 1;
void failLeq(int iNbItems, int n) { ML_LEQ_CHK(iNbItems, n); }
constexpr int kEqLine = __LINE__ + 1;
void failEq(int iDim, int n) { ML_EQ_CHK(iDim, n); }
constexpr int kGeqLine = __LINE__ + 1;
void failGeq(int n) { ML_GEQ_CHK(n, 0); }

}  // namespace

TEST(MlCheckDeathTest, MessagesHaveTheFixedForm) {
  // The threadsafe style starts the test binary anew for the child process instead of continuing
  // in a plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(failLess(5, 5), KilledBySignal(SIGABRT),
              ::testing::Eq(expectedLine("ML_LS_CHK", kLsLine, "i=5 >= 5")));
  EXPECT_EXIT(failLeq(4, 3), KilledBySignal(SIGABRT),
              ::testing::Eq(expectedLine("ML_LEQ_CHK", kLeqLine, "iNbItems=4 > 3")));
  EXPECT_EXIT(failEq(2, 3), KilledBySignal(SIGABRT),
              ::testing::Eq(expectedLine("ML_EQ_CHK", kEqLine, "iDim=2 != 3")));
  EXPECT_EXIT(failGeq(-1), KilledBySignal(SIGABRT),
              ::testing::Eq(expectedLine("ML_GEQ_CHK", kGeqLine, "n=-1 < 0")));
}

TEST(MlCheckDeathTest, PassingChecksEvaluateOnceAndDoNothing) {
  int calls = 0;
  auto next = [&calls] { return ++calls; };
  // next() yields 1, 2, 3 and 4 in turn. The last three checks sit exactly on their limits (2 <=
  // 2, 3 == 3, 4 >= 4), so a macro that evaluated its argument twice would fail them or spoil the
  // final count.
  ML_LS_CHK(next(), 10);
  ML_LEQ_CHK(next(), 2);
  ML_EQ_CHK(next(), 3);
  ML_GEQ_CHK(next(), 4);
  EXPECT_EQ(calls, 4);
}

TEST(MlCheckDeathTest, DenseElementAccessStopsAtTheDimension) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CDenseVector<float> v(5);
  const CDenseVector<float>& cv = v;
  EXPECT_EXIT(v[5] = 1.0f, KilledBySignal(SIGABRT),
              ::testing::MatchesRegex("ML_LS_CHK failed in File: .*CDenseVector\\.h Line: [0-9]+\\. "
                                      "i=5 >= 5\n"));
  EXPECT_EXIT((void)cv[7], KilledBySignal(SIGABRT), HasSubstr(". i=7 >= 5\n"));
  // A negative index is caught as well.
  EXPECT_EXIT((void)cv[-1], KilledBySignal(SIGABRT), HasSubstr("ML_GEQ_CHK failed in File: "));
  // With dimension 0 even index 0 is out of range.
  EXPECT_EXIT((void)CDenseVector<int>(0)[0], KilledBySignal(SIGABRT), HasSubstr("i=0 >= 0"));
}

TEST(MlCheck, CriticalMessageForm) {
  ::testing::internal::CaptureStderr();
  // The macro must follow on the very next line, as its reported line is compared with this
  // number.
  const int line = __LINE__ + 1;
  ML_CRITICAL_MSG("Unable to produce CVector object");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, std::string("ML_CRITICAL_MSG in File: ") + __FILE__ + " Line: " +
                     std::to_string(line) + "\nUnable to produce CVector object\n\n");
}

TEST(MlException, FormatsAndTracesOnStandardOutput) {
  ::testing::internal::CaptureStdout();
  {
    CException e("value %d of %s", 7, "seven");
    EXPECT_STREQ(e.what(), "value 7 of seven");
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "getting message\ndestructor \n");

  ::testing::internal::CaptureStdout();
  try {
    // A ready string is not used as a format, so the %d stays in the text.
    throw CException(std::string("plain %d text"));
  } catch (const CException& e) {
    EXPECT_STREQ(e.what(), "plain %d text");
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "getting message\ndestructor \n");
}

TEST(MlException, LongMessagesAreCutTo999Characters) {
  const std::string big(2000, 'x');
  ::testing::internal::CaptureStdout();
  {
    CException e("%s", big.c_str());
    EXPECT_EQ(std::string(e.what()).size(), 999u);
    // The copy is made from a message that was already cut, and must hold the same 999 characters.
    CException copy(e);
    EXPECT_STREQ(copy.what(), e.what());
  }
  ::testing::internal::GetCapturedStdout();
}

TEST(MlCheck, NewArrayIsZeroedAndAcceptsZero) {
  // A zero-length array still has a non-null address and must be released with delete[].
  int* empty = NEWARRAY<int>(0);
  EXPECT_NE(empty, nullptr);
  delete[] empty;
  double* d = NEWARRAY<double>(100);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(d[i], 0.0);
  delete[] d;
}
