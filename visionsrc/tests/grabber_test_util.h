// Recorded sources for the grabber tests: each test writes its sources into a
// directory of its own and names them in the layer's settings.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "vfl_test_source.h"

namespace gt {

class Sources : public ::testing::Test {
 protected:
  void SetUp() override {
    char t[] = "/tmp/zel-grab-XXXXXX";
    ASSERT_NE(mkdtemp(t), nullptr);
    dir_ = t;
  }
  void TearDown() override {
    for (int n = 0; n < 4; ++n) unsetenv(("ZEL_V4L1_VIDEO" + std::to_string(n)).c_str());
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // Serves src as /dev/video<n>.
  void Serve(int n, const vflt::Source& src) {
    std::string file = dir_ + "/video" + std::to_string(n) + "-" + std::to_string(++files_);
    ASSERT_TRUE(src.write(file));
    setenv(("ZEL_V4L1_VIDEO" + std::to_string(n)).c_str(), file.c_str(), 1);
  }
  // Names any other path for /dev/video<n> (opened through libv4l1).
  void ServePath(int n, const std::string& path) { setenv(("ZEL_V4L1_VIDEO" + std::to_string(n)).c_str(), path.c_str(), 1); }
  std::string Dir() const { return dir_; }

 private:
  std::string dir_;
  int files_ = 0;
};

}  // namespace gt
