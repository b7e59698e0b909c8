// The folder table with folder libraries of the tests' own: installing,
// version refusal, name clashes, withdrawal and re-adding, the folder file
// with its groups, and the "{folders}" section.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "folders/folders.h"
#include "model/icons.h"
#include "shell/circuits.h"
#include "shell/dialogs.h"
#include "zel_test_util.h"

namespace {

std::string g_messages;
void printer(const char* txt) { g_messages += txt ? txt : ""; }

std::string ReadFile(const std::string& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class Folders : public ::testing::Test {
 protected:
  void SetUp() override {
    zt::SetUpEditor();
    set_vok_errorhandler(printer, nullptr);
    vok_script_clear();
    g_messages.clear();
    dir_ = zt::TempDir("folders");
    log_ = dir_ + "/log";
    setenv("ZEL_FGOOD_LOG", log_.c_str(), 1);
  }
  void TearDown() override {
    vok_script_clear();
    set_vok_errorhandler(nullptr, nullptr);
    FolderSlot* s = ZelFindFolderByName("fgood");
    if (s && s->info->handle) ZelAppendOrWithdrawFolder("-fgood=x");
  }
  std::string dir_, log_;
};

TEST_F(Folders, GoodLibraryInstallsAndReportsTheClash) {
  ASSERT_NE(zt::LoadTestFolder(), nullptr);
  int before = NUMICONFOLDERS;
  EXPECT_EQ(ZelAppendOrWithdrawFolder((std::string("+fgood=") + ZEL_FGOOD).c_str()), 1);
  EXPECT_EQ(NUMICONFOLDERS, before + 1);
  FolderSlot* s = ZelFindFolderByName("fgood");
  ASSERT_NE(s, nullptr);
  int slot = ZelFolderIndex(s);
  EXPECT_NE(searchFolderForDef("gadget", slot), nullptr);
  EXPECT_EQ(NumSubiconsOf(ZelIconBoxOfFolder(slot)), 2);
  EXPECT_EQ(ReadFile(log_), "init\n");
  EXPECT_NE(g_messages.find("newly loaded icon  \"loopop\" in folder \"fgood\" will be shadowed"), std::string::npos)
      << g_messages;
  EXPECT_NE(g_messages.find("by existing icon \"for_op\" in folder \"stdr\""), std::string::npos) << g_messages;
  // The same name again is refused.
  EXPECT_EQ(ZelAppendOrWithdrawFolder((std::string("+fgood=") + ZEL_FGOOD).c_str()), -1);
}

TEST_F(Folders, WrongVersionIsRefused) {
  int before = NUMICONFOLDERS;
  EXPECT_EQ(ZelAppendOrWithdrawFolder((std::string("+fold=") + ZEL_FOLD).c_str()), 0);
  EXPECT_EQ(NUMICONFOLDERS, before);
  EXPECT_EQ(ZelFindFolderByName("fold"), nullptr);
  EXPECT_NE(g_messages.find(" Unable to load folder \"fold\" in shared library"), std::string::npos) << g_messages;
  EXPECT_NE(g_messages.find("ZEL version mismatch: \n ZEL 6.2 01/01/99 ZV vs. ZEL 7.9 17/07/02 ZV, \n recompile this "
                            "folder before use!"),
            std::string::npos)
      << g_messages;
}

TEST_F(Folders, WithdrawIsRefusedWhileIconsLiveAndSlotsMoveDown) {
  ASSERT_NE(zt::LoadTestFolder(), nullptr);
  ASSERT_EQ(ZelAppendOrWithdrawFolder((std::string("+fgood=") + ZEL_FGOOD).c_str()), 1);
  const int zslot = ZelFolderIndex(ZelFindFolderByName("ztest"));
  const int good = ZelFolderIndex(ZelFindFolderByName("fgood"));
  ASSERT_EQ(good, zslot + 1);
  const int group_good = gasFolders[good].info->group;
  ASSERT_NE(searchFolderForDef("gadget", good), nullptr);

  // A live icon of the folder keeps it; its prototype alone does not.
  vok_script_answer("Create_Unit*", "Ok");
  unitptr icon = icon_unit(0, 0, "gadget", nullptr, nullptr, nullptr, guRootIcon);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(ZelAppendOrWithdrawFolder("-fgood=x"), -1);
  EXPECT_NE(ZelFindFolderByName("fgood"), nullptr);
  EXPECT_EQ(ReadFile(log_), "init\n");
  RemoveUnit(icon);

  EXPECT_EQ(ZelAppendOrWithdrawFolder("-nosuch=x"), -1);
  EXPECT_EQ(ZelAppendOrWithdrawFolder("-stdr=x"), -1);  // built in
  EXPECT_NE(ZelFindFolderByName("stdr"), nullptr);

  // Withdrawing ztest moves fgood down with its own group; its definitions know the slot.
  int before = NUMICONFOLDERS;
  EXPECT_EQ(ZelAppendOrWithdrawFolder("-ztest=x"), 1);
  EXPECT_EQ(NUMICONFOLDERS, before - 1);
  EXPECT_EQ(ZelFolderIndex(ZelFindFolderByName("fgood")), zslot);
  EXPECT_EQ(gasFolders[zslot].info->group, group_good);
  VokIconDef_* d = searchFolderForDef("gadget", zslot);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(ZelTypeRecordOf(d)->folder, zslot);
  EXPECT_EQ(gasFolders[NUMICONFOLDERS].name, nullptr);
  EXPECT_NE(gasFolders[NUMICONFOLDERS].info->icon_box, nullptr);

  EXPECT_EQ(ZelAppendOrWithdrawFolder("-fgood=x"), 1);
  EXPECT_EQ(ZelFindFolderByName("fgood"), nullptr);
  EXPECT_EQ(ReadFile(log_), "init\nfini\nunload\n");  // fini before the library is closed

  // Re-adding works and initialises the library again.
  EXPECT_EQ(ZelAppendOrWithdrawFolder((std::string("+fgood=") + ZEL_FGOOD).c_str()), 1);
  EXPECT_NE(searchFolderForDef("gadget", ZelFolderIndex(ZelFindFolderByName("fgood"))), nullptr);
  EXPECT_EQ(ReadFile(log_), "init\nfini\nunload\ninit\n");
}

TEST_F(Folders, FolderFileLoadsFoldersIntoGroups) {
  std::string file = dir_ + "/.zelfolders";
  zt::WriteFile(file, std::string("# folders of the tests\n") + "FOLDERGROUP  tools\n" + "  fgood  " + ZEL_FGOOD +
                          "\n" + "FOLDERGROUP  [closed]\n" + "  +ztest  " + ZEL_TESTFOLDER + "\n" +
                          "{end}\n" + "  fnever  " + ZEL_FOLD + "\n");
  if (ZelFindFolderByName("ztest")) ASSERT_EQ(ZelAppendOrWithdrawFolder("-ztest=x"), 1);
  int before = NUMICONFOLDERS;
  EXPECT_EQ(ZelAddFoldersFromFile(nullptr, dir_.c_str(), ".zelfolders", 0), 2);
  EXPECT_EQ(NUMICONFOLDERS, before + 2);
  int g1 = ZelFolderGroupOf(ZelFolderIndex(ZelFindFolderByName("fgood")));
  int g2 = ZelFolderGroupOf(ZelFolderIndex(ZelFindFolderByName("ztest")));
  ASSERT_GT(g1, 0);
  ASSERT_GT(g2, 0);
  EXPECT_STREQ(ZelFolderGroupName(g1), "tools");
  EXPECT_STREQ(ZelFolderGroupName(g2), "closed");
  EXPECT_EQ(ZelFolderGroupSize(g2), 1);
  EXPECT_EQ(ZelFindFolderByName("fnever"), nullptr);  // after "{end}"

  // The "{folders}" section of a circuit with two icons of one library folder.
  vok_script_answer("Create_Unit*", "Ok");
  unitptr a = icon_unit(0, 0, "gadget", nullptr, nullptr, nullptr, guRootIcon);
  vok_script_answer("Create_Unit*", "Ok");
  unitptr b = icon_unit(0, 0, "gadget", nullptr, nullptr, nullptr, guRootIcon);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  char* text = nullptr;
  size_t len = 0;
  FILE* fp = open_memstream(&text, &len);
  ZelWriteReferencedFolders(fp, guRootIcon);
  std::fclose(fp);
  std::string expected = std::string("{folders}\n  +fgood  ") + ZEL_FGOOD + "\n{end}\n";
  EXPECT_EQ(text, expected);
  std::free(text);
  RemoveUnit(a);
  RemoveUnit(b);
  // Only built-in icons: no section.
  fp = open_memstream(&text, &len);
  ZelWriteReferencedFolders(fp, guRootIcon);
  std::fclose(fp);
  EXPECT_EQ(len, 0u);
  std::free(text);
  EXPECT_EQ(ZelAppendOrWithdrawFolder("-ztest=x"), 1);
  ZelSetFolderGroup("NONE");
}

// Runs last: it closes the libraries of the process.
TEST_F(Folders, ExitKeepsALibraryOpenWhileItsUnitsExist) {
  ASSERT_EQ(ZelAppendOrWithdrawFolder((std::string("+fgood=") + ZEL_FGOOD).c_str()), 1);
  vok_script_answer("Create_Unit*", "Ok");
  unitptr icon = icon_unit(0, 0, "gadget", nullptr, nullptr, nullptr, guRootIcon);
  ASSERT_NE(icon, nullptr);
  ZelUnloadAllLibraries();
  EXPECT_EQ(ReadFile(log_), "init\n");
  EXPECT_NE(ZelFindFolderByName("fgood")->info->handle, nullptr);
  RemoveUnit(icon);
  ZelUnloadAllLibraries();
  EXPECT_EQ(ReadFile(log_), "init\nunload\n");  // no fini at exit
  EXPECT_EQ(ZelFindFolderByName("fgood")->info->handle, nullptr);
}

}  // namespace
