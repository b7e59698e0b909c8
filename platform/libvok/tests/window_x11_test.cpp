// The window layer on the private Xvfb display.
#include <gtest/gtest.h>

#include "vok.h"

TEST(VokX11, DisplayOpens) {
  vok_init_X11();
  ASSERT_EQ(vok_X11_is_open(), 1);
}
