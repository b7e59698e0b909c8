// Withdrawing the folder "zelvision": refused while images of its pin type or
// programs and objects of its class library live; afterwards the pin type has
// no hooks, and a second load binds the class library again.
#include <gtest/gtest.h>

#include <string>

#include "vision_test_util.h"

namespace {

std::string g_said;
void keep(const char* t) { g_said += t ? t : ""; }

unitptr Prog(unitptr host, const char* text) {
  unitptr u = prog_unit(0, 0, 0, 0, "....", text, host);
  EXPECT_NE(u, nullptr) << g_said;
  return u;
}

TEST(VisionUnload, WithdrawalWaitsForImagesAndObjects) {
  ASSERT_NE(vt::Library(), nullptr);
  set_vok_errorhandler(keep, nullptr);
  EXPECT_TRUE(vok_type_is_registered("zelvision.CImage"));
  unitptr host = void_unit(0, 0, ROOT);
  unitptr prog = Prog(host, "#import <zelvision>\nCImage g;\nvoid init() { g = CImage(8, 2, 2, 1); }\nmethod main() {}\n");
  ASSERT_NE(prog, nullptr);
  EXPECT_EQ(ZelAppendOrWithdrawFolder("-zelvision"), -1);
  remove_unit(prog);
  unitptr holder = primitive_unit(VOK_OUT, VOK_TYPED, "zelvision.CImage", VOK_HOST, host);
  vt::Pin(holder, true, 0)->val = new CImage<unsigned short>(3, 3, 1);
  EXPECT_EQ(ZelAppendOrWithdrawFolder("-zelvision"), -1);
  remove_unit(holder);
  ASSERT_EQ(ZelAppendOrWithdrawFolder("-zelvision"), 1) << g_said;
  EXPECT_EQ(ZelFindFolderByName("zelvision"), nullptr);
  // The hooks went with the library.
  EXPECT_FALSE(vok_type_is_registered("zelvision.CImage"));
  EXPECT_EQ(dlopen(ZEL_VISION_LIBRARY, RTLD_LAZY | RTLD_NOLOAD), nullptr);
  EXPECT_EQ(prog_unit(0, 0, 0, 0, "....", "#import <zelvision>\nmethod main() { CImage a(8); }\n", host), nullptr);

  // Loaded again: the pin type and the class library are there again.
  ASSERT_EQ(ZelAddDynamicFolder(ZEL_VISION_LIBRARY, "zelvision"), 1);
  EXPECT_TRUE(vok_type_is_registered("zelvision.CImage"));
  unitptr again =
      Prog(host, "#import <zelvision>\nmethod main(out float w) { CImage a(16, 5, 2, 1); w = a.width(); }\n");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(exec_unit(again), 0);
  EXPECT_EQ(*static_cast<float*>(vt::Pin(again, true, 0)->val), 5.0f);
  remove_unit(host);
  set_vok_errorhandler(nullptr, nullptr);
}

}  // namespace
