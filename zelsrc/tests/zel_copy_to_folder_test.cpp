// Copying an icon into a folder directory: the type name, the versions and
// the questions when the name is taken, the file written whole, and the new
// prototype in the folder's box.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "folders/folder_dirs.h"
#include "folders/folders.h"
#include "model/icons.h"
#include "shell/circuit_file.h"
#include "shell/copy_to_folder.h"
#include "zel_folder_fixture.h"

namespace {

class CopyToFolder : public zt::FolderTest {
 protected:
  void SetUp() override {
    zt::SetUpEditor();
    set_vok_errorhandler([](const char* txt) { Said() += txt ? txt : ""; }, nullptr);
    Said().clear();
    vok_script_clear();
    dir_ = zt::TempDir("copyfolder") + "/pkg";
    ::mkdir(dir_.c_str(), 0777);
    ::mkdir((dir_ + "/circuits").c_str(), 0777);
    kept_folder_ = giCurrentFolder;
  }
  void TearDown() override {
    ZelEmptyRootIcon(guRootIcon);
    giCurrentFolder = kept_folder_;
    std::string spec = "-" + name_ + "=x";
    if (slot_ >= 0) ZelAppendOrWithdrawFolder(spec.c_str());
    TearDownFolder();
  }
  // The folder loaded, with the files it holds at the start.
  void LoadFolder(const std::vector<std::pair<std::string, std::string>>& files = {}) {
    for (auto& f : files) zt::WriteFile(dir_ + "/circuits/" + f.first, f.second);
    static int n = 0;
    name_ = "copyto" + std::to_string(++n);
    testing::internal::CaptureStderr();
    ASSERT_EQ(ZelAddLoadableOrDynamicFolder(dir_.c_str(), name_.c_str()), 1) << Said();
    testing::internal::GetCapturedStderr();
    slot_ = ZelFolderIndex(ZelFindFolderByName(name_.c_str()));
    giCurrentFolder = slot_;
  }
  unitptr Container(const std::string& label) {
    unitptr icon = Make("container", "Ok", 100, 100, ("0=\"" + zt::Escaped(label) + "\" Ok").c_str());
    EXPECT_NE(icon, nullptr) << Said();
    return icon;
  }
  std::string FolderFile(unitptr icon) {
    return zt::Written([&](FILE* fp) { ZelSaveCircuitForLoadableFolder(fp, icon); });
  }
  std::string File(const std::string& name) { return zt::Slurp(dir_ + "/circuits/" + name); }
  bool InBox(const std::string& label) {
    for (unitptr p = ZelIconBoxOfFolder(slot_)->first; p; p = p->next)
      if (ZelIconRecord(p)->label && label == ZelIconRecord(p)->label) return true;
    return false;
  }
  std::string dir_, name_;
  int slot_ = -1, kept_folder_ = 0;
};

TEST_F(CopyToFolder, ANewNameLosesItsForbiddenCharacters) {
  LoadFolder();
  unitptr icon = Container("a/b$c");
  vok_script_answer("Dialog*", "No");
  ZelCopyIconIntoLoadableFolder(icon);
  const std::string text = File("abc.VOK");
  EXPECT_NE(text.find("BOUNDING_AREA:"), std::string::npos) << zt::Files(dir_ + "/circuits").size();
  EXPECT_NE(text.find("##_____END_OF_CIRCUIT_____"), std::string::npos);
  EXPECT_EQ(zt::Files(dir_ + "/circuits"), std::vector<std::string>{"abc.VOK"}) << "no temporary is left";
  // The label the icon had is back; the box has the new type.
  EXPECT_STREQ(ZelIconRecord(icon)->label, "a/b$c");
  EXPECT_TRUE(InBox("a/b$c"));
}

TEST_F(CopyToFolder, AnEqualDialogOffersOverwriteOfTheNewestVersion) {
  unitptr icon = Container("cont");
  const std::string old = "# OLD\n" + FolderFile(icon);
  LoadFolder({{"cont.1.0.VOK", old}, {"cont.1.2.VOK", old}});
  // Cancel: nothing changes.
  vok_script_answer("warning*", "Cancel");
  ZelCopyIconIntoLoadableFolder(icon);
  EXPECT_EQ(File("cont.1.2.VOK"), old);
  // Retry with the same name asks again; Overwrite writes the newest version.
  vok_script_answer("warning*", "Retry");
  vok_script_answer("warning*", "Overwrite");
  vok_script_answer("Dialog*", "No");
  ZelCopyIconIntoLoadableFolder(icon);
  EXPECT_EQ(File("cont.1.0.VOK"), old);
  const std::string now = File("cont.1.2.VOK");
  EXPECT_EQ(now.find("# OLD"), std::string::npos);
  EXPECT_EQ(now.rfind(FolderFile(icon), 0), 0u) << now;
  EXPECT_EQ(zt::Files(dir_ + "/circuits").size(), 2u);
}

TEST_F(CopyToFolder, AChangedDialogNeedsANewMajorVersion) {
  unitptr icon = Container("cont");
  const std::string old = FolderFile(icon);
  LoadFolder({{"cont.1.3.VOK", old}});
  zt::GiveUserDialog(icon, " n %1:1:0:10f %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", {"n"});
  // Save with the name unchanged is refused again; Cancel then ends it.
  vok_script_answer("warning*", "Save");
  vok_script_answer("warning*", "Cancel");
  ZelCopyIconIntoLoadableFolder(icon);
  EXPECT_EQ(zt::Files(dir_ + "/circuits").size(), 1u);
  EXPECT_EQ(File("cont.1.3.VOK"), old);
  // The next major version is taken.
  vok_script_answer("warning*", "0=\"cont.2.0\" Save");
  vok_script_answer("Dialog*", "No");
  ZelCopyIconIntoLoadableFolder(icon);
  EXPECT_EQ(File("cont.1.3.VOK"), old);
  EXPECT_NE(File("cont.2.0.VOK").find("cont"), std::string::npos);
  EXPECT_STREQ(ZelIconRecord(icon)->label, "cont");
}

TEST_F(CopyToFolder, ANameOfAnotherFolderOffersIgnore) {
  LoadFolder();
  unitptr icon = Container("container");  // a type of the built-in folder
  // Retry with a name edited into one with a forbidden character.
  vok_script_answer("warning*", "0=\"my;box\" Retry");
  vok_script_answer("Dialog*", "No");
  ZelCopyIconIntoLoadableFolder(icon);
  EXPECT_FALSE(File("mybox.VOK").empty()) << Said();
  vok_script_answer("warning*", "Ignore");
  vok_script_answer("Dialog*", "No");
  ZelCopyIconIntoLoadableFolder(icon);
  EXPECT_FALSE(File("container.VOK").empty());
  EXPECT_STREQ(ZelIconRecord(icon)->label, "container");
}

TEST_F(CopyToFolder, GlobalVariablesInsideAreAskedFor) {
  LoadFolder();
  unitptr icon = Container("glob");
  unitptr inner = zt::MakeContainerIcon(icon, nullptr, {});
  ZelIconRecord(inner)->var_use |= 2;
  vok_script_answer("Choice*", "Cancel");
  ZelCopyIconIntoLoadableFolder(icon);
  EXPECT_TRUE(zt::Files(dir_ + "/circuits").empty());
  EXPECT_EQ(ZelIconRecord(inner)->var_use & 2, 2u);
  vok_script_answer("Choice*", "Ok");
  vok_script_answer("Dialog*", "No");
  ZelCopyIconIntoLoadableFolder(icon);
  EXPECT_FALSE(File("glob.VOK").empty());
  EXPECT_EQ(ZelIconRecord(inner)->var_use & 2, 0u);
}

TEST_F(CopyToFolder, ARefusedLoadPathLeavesTheOldFileAsItWas) {
  unitptr icon = Container("cont");
  const char* fmt = " p %{x%}%20t %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
  zt::GiveUserDialog(icon, fmt, {"p"});
  ZelIconRecord(icon)->user_dialog_fmt = VokStrDup(fmt);
  const std::string old = "# OLD\n" + FolderFile(icon);
  LoadFolder({{"cont.1.0.VOK", old}});
  // Its dialog now uses $LOAD_DIR, and it is saved away from the load
  // directory: the user declines the substitution after Overwrite.
  vok_input_wdw_strcpy(ZelIconRecord(icon)->user_dialog, 1, "$LOAD_DIR/x");
  vok_script_answer("warning*", "Overwrite");
  vok_script_answer("Choice*", "Cancel");
  ZelCopyIconIntoLoadableFolder(icon);
  EXPECT_EQ(File("cont.1.0.VOK"), old);
  EXPECT_EQ(zt::Files(dir_ + "/circuits").size(), 1u);
  // Agreed: the file is replaced, the variable by its value.
  vok_script_answer("warning*", "Overwrite");
  vok_script_answer("Choice*", "Ok");
  vok_script_answer("Dialog*", "No");
  ZelCopyIconIntoLoadableFolder(icon);
  const std::string now = File("cont.1.0.VOK");
  EXPECT_EQ(now.find("# OLD"), std::string::npos) << Said();
  EXPECT_EQ(now.find("$LOAD_DIR"), std::string::npos) << now;
}

}  // namespace
