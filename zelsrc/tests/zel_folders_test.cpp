// The folder table with folder libraries of the tests' own: installing,
// the version checks, name clashes, merging, withdrawal and re-adding, the
// folder file with its groups, the "{folders}" section, and stdr's records.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "folders/folders.h"
#include "folders/stdr.h"
#include "model/icons.h"
#include "shell/circuits.h"
#include "shell/dialogs.h"
#include "zel_test_util.h"

namespace {

// Gathers everything reported since it was last cleared, so a search in it covers several
// messages. A test that wants only the messages of one step clears it just before that step.
std::string g_messages;
// A null text counts as empty, since appending a null pointer to a std::string is undefined.
void printer(const char* txt) { g_messages += txt ? txt : ""; }

// A file that cannot be opened reads as an empty string, so a log that was never written fails a
// comparison with "init\n" instead of stopping the test.
std::string ReadFile(const std::string& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Directory, log and messages are new for each test, but the editor and its folder table live as
// long as the process. Tests therefore compare NUMICONFOLDERS with a count taken beforehand, and
// have to withdraw what they add, apart from fgood, which TearDown handles.
class Folders : public ::testing::Test {
 protected:
  void SetUp() override {
    zt::SetUpEditor();
    set_vok_errorhandler(printer, nullptr);
    vok_script_clear();
    g_messages.clear();
    dir_ = zt::TempDir("folders");
    log_ = dir_ + "/log";
    // Must be set before a test loads the library, which logs its init there. The last argument
    // makes it replace the previous test's path.
    setenv("ZEL_FGOOD_LOG", log_.c_str(), 1);
  }
  void TearDown() override {
    vok_script_clear();
    // The handler goes before the withdrawal below, so messages from the clean-up are not
    // collected.
    set_vok_errorhandler(nullptr, nullptr);
    FolderSlot* s = ZelFindFolderByName("fgood");
    // A folder can still be in the table after its library was closed, as at the end of the last
    // test. The handle is then null and nothing is withdrawn.
    if (s && s->info->handle) ZelAppendOrWithdrawFolder("-fgood=x");
  }
  std::string dir_, log_;
};

TEST_F(Folders, GoodLibraryInstallsAndReportsTheClash) {
  ASSERT_NE(zt::LoadTestFolder(), nullptr);
  // Counted after ztest is loaded, so the difference of one is due to fgood alone.
  int before = NUMICONFOLDERS;
  EXPECT_EQ(ZelAppendOrWithdrawFolder((std::string("+fgood=") + ZEL_FGOOD).c_str()), 1);
  EXPECT_EQ(NUMICONFOLDERS, before + 1);
  FolderSlot* s = ZelFindFolderByName("fgood");
  ASSERT_NE(s, nullptr);
  int slot = ZelFolderIndex(s);
  EXPECT_NE(searchFolderForDef("gadget", slot), nullptr);
  EXPECT_EQ(NumSubiconsOf(ZelIconBoxOfFolder(slot)), 2);
  EXPECT_EQ(ReadFile(log_), "init\n");
  // A clash is only reported and the load still succeeds. The two halves of the message, the
  // shadowed icon and the one that shadows it, are looked for separately.
  EXPECT_NE(g_messages.find("newly loaded icon  \"loopop\" in folder \"fgood\" will be shadowed"), std::string::npos)
      << g_messages;
  EXPECT_NE(g_messages.find("by existing icon \"for_op\" in folder \"stdr\""), std::string::npos) << g_messages;
  // The same name again is refused.
  EXPECT_EQ(ZelAppendOrWithdrawFolder((std::string("+fgood=") + ZEL_FGOOD).c_str()), -1);
}

TEST_F(Folders, WrongVersionIsRefused) {
  int before = NUMICONFOLDERS;
  EXPECT_EQ(ZelAppendOrWithdrawFolder((std::string("+fold=") + ZEL_FOLD).c_str()), 0);
  // A failed load must leave the table as it was: no slot is used up and the name is not found.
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
  // The rest of the test depends on ztest being directly below fgood, so that removing the lower
  // slot moves the upper one by exactly one.
  ASSERT_EQ(good, zslot + 1);
  // Remembered now because fgood will have another index when its group is checked again.
  const int group_good = gasFolders[good].info->group;
  ASSERT_NE(searchFolderForDef("gadget", good), nullptr);

  // A live icon of the folder keeps it; its prototype alone does not.
  vok_script_answer("Create_Unit*", "Ok");
  unitptr icon = icon_unit(0, 0, "gadget", nullptr, nullptr, nullptr, guRootIcon);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(ZelAppendOrWithdrawFolder("-fgood=x"), -1);
  EXPECT_NE(ZelFindFolderByName("fgood"), nullptr);
  // The log still holds just the init, so the refusal came before the library's fini was run.
  EXPECT_EQ(ReadFile(log_), "init\n");
  RemoveUnit(icon);

  EXPECT_EQ(ZelAppendOrWithdrawFolder("-nosuch=x"), -1);
  EXPECT_EQ(ZelAppendOrWithdrawFolder("-stdr=x"), -1);  // built in
  EXPECT_NE(ZelFindFolderByName("stdr"), nullptr);

  // Withdrawing ztest moves fgood down with its own group; its definitions know the slot.
  int before = NUMICONFOLDERS;
  // If ztest has slot 1 and fgood slot 2, fgood has slot 1 afterwards. The type records store the
  // slot number as well, so they must be renumbered along with the table; the check on folder
  // below covers that.
  EXPECT_EQ(ZelAppendOrWithdrawFolder("-ztest=x"), 1);
  EXPECT_EQ(NUMICONFOLDERS, before - 1);
  EXPECT_EQ(ZelFolderIndex(ZelFindFolderByName("fgood")), zslot);
  EXPECT_EQ(gasFolders[zslot].info->group, group_good);
  VokIconDef_* d = searchFolderForDef("gadget", zslot);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(ZelTypeRecordOf(d)->folder, zslot);
  // The slot just past the end has lost its name but has an icon box, ready for the next folder to
  // be added.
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
  // A FOLDERGROUP line applies to the folder lines after it, and brackets make the group a closed
  // one. Folder names are accepted with or without a leading '+'.
  zt::WriteFile(file, std::string("# folders of the tests\n") + "FOLDERGROUP  tools\n" + "  fgood  " + ZEL_FGOOD +
                          "\n" + "FOLDERGROUP  [closed]\n" + "  +ztest  " + ZEL_TESTFOLDER + "\n" +
                          "{end}\n" + "  fnever  " + ZEL_FOLD + "\n");
  // An earlier test may have left ztest loaded. It would then not be loaded anew, and the count of
  // 2 below would be wrong.
  if (ZelFindFolderByName("ztest")) ASSERT_EQ(ZelAppendOrWithdrawFolder("-ztest=x"), 1);
  int before = NUMICONFOLDERS;
  EXPECT_EQ(ZelAddFoldersFromFile(nullptr, dir_.c_str(), ".zelfolders", 0), 2);
  EXPECT_EQ(NUMICONFOLDERS, before + 2);
  int g1 = ZelGroupOfFolder(ZelFolderIndex(ZelFindFolderByName("fgood")));
  int g2 = ZelGroupOfFolder(ZelFolderIndex(ZelFindFolderByName("ztest")));
  // Id 0 stands for no group, so a folder placed by the file must have a positive one.
  ASSERT_GT(g1, 0);
  ASSERT_GT(g2, 0);
  EXPECT_STREQ(ZelFolderGroupName(g1), "tools");
  EXPECT_STREQ(ZelFolderGroupName(g2), "closed");
  EXPECT_EQ(ZelFolderGroupSize(g2), 1);
  EXPECT_EQ(ZelFindFolderByName("fnever"), nullptr);  // after "{end}"

  // The "{folders}" section of a circuit with two icons of one library folder.
  vok_script_answer("Create_Unit*", "Ok");
  unitptr a = icon_unit(0, 0, "gadget", nullptr, nullptr, nullptr, guRootIcon);
  // A second icon of the same type shows that a folder is listed once, however many of its icons
  // the circuit holds.
  vok_script_answer("Create_Unit*", "Ok");
  unitptr b = icon_unit(0, 0, "gadget", nullptr, nullptr, nullptr, guRootIcon);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  char* text = nullptr;
  size_t len = 0;
  // The buffer and its length are valid only after fclose, and the caller has to free the buffer.
  FILE* fp = open_memstream(&text, &len);
  ZelWriteReferencedFolders(fp, guRootIcon);
  std::fclose(fp);
  // ztest is loaded too but has no icon in the circuit, so it is not listed. The '+' before the
  // name is the form that leaves an already loaded folder alone.
  std::string expected = std::string("{folders}\n  +fgood  ") + ZEL_FGOOD + "\n{end}\n";
  EXPECT_EQ(text, expected);
  std::free(text);
  RemoveUnit(a);
  RemoveUnit(b);
  // Only built-in icons: no section.
  fp = open_memstream(&text, &len);
  // The same two variables are filled again, which is why the first buffer was freed before. Even
  // an empty stream allocates a buffer, so this one is freed as well.
  ZelWriteReferencedFolders(fp, guRootIcon);
  std::fclose(fp);
  EXPECT_EQ(len, 0u);
  std::free(text);
  EXPECT_EQ(ZelAppendOrWithdrawFolder("-ztest=x"), 1);
  // The file left "closed" as the current group; without this reset, folders loaded by later tests
  // would join it.
  ZelSetFolderGroup("NONE");
}

TEST_F(Folders, VersionRecordDecidesWhetherALibraryLoads) {
  // The major number decides: 7.3 against 7.9 loads with a warning, while 6.2 or 6.9 against 7.9
  // is refused. An incomplete version record loads unchecked, also with a warning. Each said text
  // is a format whose %s takes the library's path.
  const struct {
    const char* folder;
    int loads;
    const char* said;
  } cases[] = {
      {"fold1", 1,
       " Folder \"fold1\" in shared library \n \"%s\" :\n minor VOK or ZEL version number differs from current!\n "
       "(ZEL 7.3 01/01/02 ZV vs. ZEL 7.9 17/07/02 ZV) \n"},
      {"fold3", 0,
       " Unable to load folder \"fold3\" in shared library \n \"%s\" :\n VOK version mismatch: \n VOK 6.9 01/01/99 ZV "
       "vs. VOK 7.9 17/07/02 ZV, \n recompile this folder before use!\n"},
      {"fold4", 0,
       " Unable to load folder \"fold4\" in shared library \n \"%s\" :\n ZEL/VOK version mismatch: \n ZEL 6.2 01/01/99 "
       "ZV vs. ZEL 7.9 17/07/02 ZV and\n  VOK 5.1 01/01/98 ZV vs. VOK 7.9 17/07/02 ZV, \n recompile this folder before "
       "use!\n"},
      {"foldnv", 1,
       " Folder \"foldnv\" in shared library \n \"%s\" :\n incomplete or missing VOK/ZEL version definition:\n trying "
       "to load without verifying version!\n"},
      // A missing runtime text is not checked, even with an editor text of another major.
      {"foldnull", 1,
       " Folder \"foldnull\" in shared library \n \"%s\" :\n incomplete or missing VOK/ZEL version definition:\n "
       "trying to load without verifying version!\n"},
  };
  for (const auto& c : cases) {
    g_messages.clear();
    std::string lib = std::string(ZEL_FOLD_DIR) + "/zel_" + c.folder + ".so";
    int before = NUMICONFOLDERS;
    EXPECT_EQ(ZelAppendOrWithdrawFolder((std::string("+") + c.folder + "=" + lib).c_str()), c.loads) << c.folder;
    // The loads field serves twice, as the expected result and as the number of slots gained: 1
    // and one slot, or 0 and none.
    EXPECT_EQ(NUMICONFOLDERS, before + c.loads) << c.folder;
    char said[600];
    std::snprintf(said, sizeof said, c.said, lib.c_str());
    EXPECT_NE(g_messages.find(said), std::string::npos) << c.folder << ":\n" << g_messages;
    FolderSlot* s = ZelFindFolderByName(c.folder);
    EXPECT_EQ(s != nullptr, c.loads == 1) << c.folder;
    // A refused library has no slot, so there is nothing to search or withdraw.
    if (!s) continue;
    EXPECT_NE(searchFolderForDef((std::string("relic_") + c.folder).c_str(), ZelFolderIndex(s)), nullptr);
    // Withdrawn at once, so each case starts from the same table; TearDown removes only fgood.
    EXPECT_EQ(ZelAppendOrWithdrawFolder((std::string("-") + c.folder + "=x").c_str()), 1) << c.folder;
  }
}

TEST_F(Folders, ASecondLibraryOfAFolderMergesIntoItAndSupersedes) {
  ASSERT_EQ(ZelAppendOrWithdrawFolder((std::string("+fgood=") + ZEL_FGOOD).c_str()), 1);
  const int slot = ZelFolderIndex(ZelFindFolderByName("fgood"));
  const int folders = NUMICONFOLDERS;
  VokIconDef_* first = searchFolderForDef("gadget", slot);
  ASSERT_NE(first, nullptr);
  unitptr box = ZelIconBoxOfFolder(slot);
  ASSERT_EQ(NumSubiconsOf(box), 2);

  // With '+' a loaded folder is left alone.
  EXPECT_EQ(ZelAddDynamicFolder(ZEL_FGOOD2, "+fgood"), -1);
  EXPECT_EQ(searchFolderForDef("gadget", slot), first);
  EXPECT_EQ(searchFolderForDef("widget", slot), nullptr);

  g_messages.clear();
  // Without the '+', and with the ".so" ending dropped from the name, this addresses the loaded
  // fgood. Its slot is reused, so the folder count stays the same.
  EXPECT_EQ(ZelAddDynamicFolder(ZEL_FGOOD2, "fgood.so"), 1);
  EXPECT_EQ(NUMICONFOLDERS, folders);
  EXPECT_EQ(ZelFolderIndex(ZelFindFolderByName("fgood")), slot);
  VokIconDef_* second = searchFolderForDef("gadget", slot);
  ASSERT_NE(second, nullptr);
  // Both libraries define "gadget", and the search now has to return the newer definition.
  EXPECT_NE(second, first);
  EXPECT_STREQ(second->label, "gadget|two");
  EXPECT_NE(searchFolderForDef("widget", slot), nullptr);
  EXPECT_NE(searchFolderForDef("for_op", slot), nullptr);
  // The superseded icon keeps its prototype; the new icon gets one.
  EXPECT_EQ(NumSubiconsOf(box), 3);
  // The message names icons by label with the bar removed, so "gadget|two" appears as "gadgettwo".
  // The internal names are equal, which is what makes this a clash.
  EXPECT_NE(g_messages.find("\nWhen adding folder \"fgood\":\n newly loaded icon \"gadgettwo\" in folder \"fgood\" will "
                            "supersede \n   existing icon \"gadget\"! \n [internal names are \"gadget\" and \"gadget\"] \n"),
            std::string::npos)
      << g_messages;
  // The new type widget clashes with nothing, so it is not mentioned.
  EXPECT_EQ(g_messages.find("widget"), std::string::npos) << g_messages;
  EXPECT_EQ(ReadFile(log_), "init\ninit\n");  // each library's own init
}

TEST_F(Folders, GroupsAreMadeCurrentByName) {
  // An unknown name creates the group and makes it current; the brackets make it closed and are
  // not part of its name.
  ZelSetFolderGroup("[vision]");
  const int vision = ZelGetFolderGroupId();
  ASSERT_GT(vision, 0);
  EXPECT_STREQ(ZelFolderGroupName(vision), "vision");
  EXPECT_EQ(ZelFolderGroupIsOpen(vision), 0);
  EXPECT_EQ(ZelFolderGroupSize(vision), 0);
  ZelSetFolderGroup("NONE");
  EXPECT_EQ(ZelGetFolderGroupId(), 0);
  // The name is looked up first, so the old id comes back and no second group is made. Written
  // without brackets, it opens the group.
  ZelSetFolderGroup("vision");  // reopened
  EXPECT_EQ(ZelGetFolderGroupId(), vision);
  EXPECT_EQ(ZelFolderGroupIsOpen(vision), 1);
  ZelSetFolderGroup("averyverylongname");
  const int longer = ZelGetFolderGroupId();
  EXPECT_NE(longer, vision);
  // Group names are cut to eight characters, so names that agree in their first eight cannot be
  // told apart by the stored name.
  EXPECT_STREQ(ZelFolderGroupName(longer), "averyver");
  // Makes vision current again, so that the folder loaded next joins it and not the group with the
  // cut name.
  ZelSetFolderGroupId(vision);
  EXPECT_EQ(ZelGetFolderGroupId(), vision);
  // A folder joins the current group and leaves it again.
  ASSERT_EQ(ZelAppendOrWithdrawFolder((std::string("+fgood=") + ZEL_FGOOD).c_str()), 1);
  const int slot = ZelFolderIndex(ZelFindFolderByName("fgood"));
  EXPECT_EQ(ZelGroupOfFolder(slot), vision);
  EXPECT_EQ(ZelFolderGroupSize(vision), 1);
  EXPECT_EQ(ZelAppendOrWithdrawFolder("-fgood=x"), 1);
  // The group outlives its last folder: it can still be asked for its size, which is back to 0.
  EXPECT_EQ(ZelFolderGroupSize(vision), 0);
  ZelSetFolderGroup("NONE");
}

// stdr is installed from its exported records, as a folder library would be.
TEST_F(Folders, StdrIsInstalledFromItsExportedRecords) {
  // dlsym finds these only if the program exports them in its dynamic symbol table; otherwise it
  // gives null. The pointers are therefore asserted before they are used.
  auto* record = static_cast<ZelFolderRecord*>(dlsym(RTLD_DEFAULT, "gsFolder_stdr"));
  auto* table = static_cast<ZelIconRow*>(dlsym(RTLD_DEFAULT, "gasIconsOfFolder_stdr"));
  auto* version = static_cast<ZelVersionRecord*>(dlsym(RTLD_DEFAULT, "Zel_V_of_stdr"));
  ASSERT_NE(record, nullptr);
  ASSERT_NE(table, nullptr);
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(record->info, nullptr);
  EXPECT_STREQ(record->name, "stdr");
  EXPECT_EQ(record->rows, table);
  EXPECT_STREQ(version->zel, "7.9 17/07/02 ZV");
  EXPECT_STREQ(version->vok, "7.9 17/07/02 ZV");
  EXPECT_EQ(gasFolders[0].rows, table);
  int rows = 0;
  // The table ends with a row whose def is null, and that row is not counted.
  for (ZelIconRow* r = table; r->def; ++r, ++rows) {
    EXPECT_STREQ(r->folder, "stdr");
    // The symbol is built from the row's icon name, so "void_unit" must lead to ICONDEF_void_unit.
    // Name and definition in a row cannot drift apart unnoticed.
    EXPECT_EQ(r->def, dlsym(RTLD_DEFAULT, (std::string("ICONDEF_") + r->icon).c_str())) << r->icon;
    EXPECT_EQ(r->next, r + 1) << r->icon;  // linked up to the end row
    EXPECT_EQ(ZelTypeRecordOf(r->def)->folder, 0) << r->icon;
  }
  EXPECT_EQ(rows, 21);
  // void_unit is hidden: a prototype for every other row.
  EXPECT_NE(ZelTypeRecordOf(&ICONDEF_void_unit)->flags & ZEL_TYPE_HIDDEN, 0u);
  // One less than the 21 rows, because of the hidden type.
  EXPECT_EQ(NumSubiconsOf(ZelIconBoxOfFolder(0)), 20);
  for (unitptr p = ZelIconBoxOfFolder(0)->first; p; p = p->next)
    EXPECT_NE(ZelIconRecord(p)->def, &ICONDEF_void_unit);


  // A record of the editor's own: a new slot with its rows linked and a
  // prototype per row; a second record of that name adds no slot.
  static VokIconDef_ gizmo = {nullptr, nullptr, nullptr, " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
                              " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", "giz|mo", "gizmo", nullptr};
  // Static because the folder table keeps pointers to these rows, and this folder is never
  // withdrawn, so they must outlive the test.
  static ZelIconRow rows_of_built[] = {{"fbuilt", "gizmo", &gizmo, nullptr, nullptr}, {"", "", nullptr, nullptr, nullptr}};
  static ZelFolderRecord built = {nullptr, "fbuilt", rows_of_built};
  const int before = NUMICONFOLDERS;
  // The result is 0 both for a new folder and for a repeated name, so the slot count has to show
  // what happened.
  EXPECT_EQ(ZelAddCompiledFolder(&built), 0);
  ASSERT_EQ(NUMICONFOLDERS, before + 1);
  EXPECT_STREQ(gasFolders[before].name, "fbuilt");
  EXPECT_EQ(gasFolders[before].rows, rows_of_built);
  EXPECT_EQ(rows_of_built[0].next, &rows_of_built[1]);
  EXPECT_EQ(ZelTypeRecordOf(&gizmo)->folder, before);
  EXPECT_EQ(isLoadableFolder(before), 0);
  ASSERT_EQ(NumSubiconsOf(ZelIconBoxOfFolder(before)), 1);
  EXPECT_EQ(ZelIconRecord(ZelIconBoxOfFolder(before)->first)->def, &gizmo);
  // This record starts at the end row and so brings no icons. Its name is already in use, and the
  // slot must keep the rows it had.
  ZelFolderRecord again = {nullptr, "fbuilt", &rows_of_built[1]};
  EXPECT_EQ(ZelAddCompiledFolder(&again), 0);
  EXPECT_EQ(NUMICONFOLDERS, before + 1);
  EXPECT_EQ(gasFolders[before].rows, rows_of_built);
}

// Runs last: it closes the libraries of the process.
TEST_F(Folders, ExitKeepsALibraryOpenWhileItsUnitsExist) {
  ASSERT_EQ(ZelAppendOrWithdrawFolder((std::string("+fgood=") + ZEL_FGOOD).c_str()), 1);
  vok_script_answer("Create_Unit*", "Ok");
  unitptr icon = icon_unit(0, 0, "gadget", nullptr, nullptr, nullptr, guRootIcon);
  ASSERT_NE(icon, nullptr);
  // The live icon still depends on its library, so the handle must stay open and the log must not
  // change.
  ZelUnloadAllLibraries();
  EXPECT_EQ(ReadFile(log_), "init\n");
  EXPECT_NE(ZelFindFolderByName("fgood")->info->handle, nullptr);
  RemoveUnit(icon);
  ZelUnloadAllLibraries();
  // Withdrawing a folder logs fini and then unload; this way of closing logs only unload.
  EXPECT_EQ(ReadFile(log_), "init\nunload\n");  // no fini at exit
  // The slot and its name remain and only the handle is null, which is the state TearDown checks
  // for before it withdraws.
  EXPECT_EQ(ZelFindFolderByName("fgood")->info->handle, nullptr);
}

}  // namespace
