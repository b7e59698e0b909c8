// Folder directories written into temporary trees with the editor's circuit
// writer: versions among siblings, icon files and their headers, compiled
// icons of "o.$ARCH", the synopsis, reloading and withdrawal; the folder
// buttons of the command menu; manual pages and examples of the folders.
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "folders/folder_dirs.h"
#include "folders/folder_menu.h"
#include "folders/folders.h"
#include "canvas/windows.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
#include "model/wires.h"
#include "shell/headless.h"
#include "shell/prefs.h"
#include "shell/circuit_file.h"
#include "shell/circuits.h"
#include "shell/folder_menu.h"
#include "shell/menu.h"
#include "shell/startup.h"
#include "zel_test_util.h"

namespace {

// Collects the text that the editor reports through the installed error handler. Tests clear it
// before a step whose messages matter, then search it or print it with a failed check.
std::string g_messages;
// A null text counts as empty, because appending a null character pointer to a std::string is
// undefined.
void printer(const char* txt) { g_messages += txt ? txt : ""; }

// Makes one level, so the parent has to exist first. The result of mkdir is ignored, which lets a
// test name a directory that is already there.
void MakeDir(const std::string& p) { ::mkdir(p.c_str(), 0777); }

// A saved circuit of one icon, as the writer makes it.
std::string CircuitText(const char* type, const char* label) {
  // The answers are queued before icon_unit runs, since the dialogs open while the icon is being
  // created. A container also gets its label here, as field 0 of its Parameters dialog.
  vok_script_answer("Create_Unit*", "Ok");
  if (std::strcmp(type, "container") == 0) vok_script_answer("Parameters*", (std::string("0=\"") + label + "\" Ok").c_str());
  unitptr icon = icon_unit(100, 100, type, nullptr, nullptr, nullptr, guRootIcon);
  EXPECT_NE(icon, nullptr) << g_messages;
  if (!icon) return "";
  // Other types get their label written straight into the icon record. The old string is freed
  // first, and the new one is a heap copy, so the record can go on owning it.
  if (std::strcmp(type, "container") != 0) {
    IconRecord* r = ZelIconRecord(icon);
    std::free(r->label);
    r->label = VokStrDup(label);
  }
  // The text has to be written while the icon still exists. The icon is removed right after, so
  // the root is left as it was for the next call.
  std::string s = zt::Written([&](FILE* fp) { ZelSaveCircuit(fp, icon); });
  ZelRemoveIconWithWires(icon);
  // Drops answers that no dialog has used, so they are not left over for a dialog of the calling
  // test.
  vok_script_clear();
  return s;
}

// The same with a manual block after the HTML line.
std::string WithManpage(const std::string& circuit) {
  // Splits after the first newline and puts the block between the two parts. In a text without a
  // newline, nl + 1 wraps to 0 and the block lands at the front.
  size_t nl = circuit.find('\n');
  return circuit.substr(0, nl + 1) + "#@MANPAGE icon\n# a page\n#@END\n" + circuit.substr(nl + 1);
}

// Fixture that gives each test a fresh temporary root and puts the process-wide state back
// afterwards: the folder table, the version mode, the scripted answers and the error handler.
// Tests write a tree with Folder(), load it with Load(), and look at the result through Slot() and
// BoxLabels().
class FolderDirs : public ::testing::Test {
 protected:
  void SetUp() override {
    zt::SetUpEditor();
    set_vok_errorhandler(printer, nullptr);
    vok_script_clear();
    g_messages.clear();
    root_ = zt::TempDir("folderdirs");
    // An existing definition is respected. The test with a compiled library writes to "o.linux",
    // which fits the value set here.
    if (!vok_exists_filename_substitution("$ARCH")) vok_define_filename_substitution("$ARCH", "linux");
    // The table may already hold folders before a test starts; TearDown withdraws down to this
    // count and no further.
    before_ = NUMICONFOLDERS;
    giLoadWhichVersion = 0;
  }
  void TearDown() override {
    // The folders a test added go again, the newest first.
    while (NUMICONFOLDERS > before_) {
      std::string spec = std::string("-") + gasFolders[NUMICONFOLDERS - 1].name + "=x";
      // A folder that is refused stays in the table, so without this break the loop would try the
      // same one forever.
      if (ZelAppendOrWithdrawFolder(spec.c_str()) != 1) break;
    }
    giLoadWhichVersion = 0;
    vok_script_clear();
    // Comes last, so that messages from the withdrawals above still reach the printer.
    set_vok_errorhandler(nullptr, nullptr);
  }
  // A folder directory with "circuits/" holding the icon files.
  std::string Folder(const std::string& rel, const std::vector<std::pair<std::string, std::string>>& files = {}) {
    // The files are pairs of name and contents. The parent of rel must exist, as MakeDir creates a
    // single level. The returned path is the folder directory itself, not its "circuits" part.
    std::string d = root_ + "/" + rel;
    MakeDir(d);
    MakeDir(d + "/circuits");
    for (auto& f : files) zt::WriteFile(d + "/circuits/" + f.first, f.second);
    return d;
  }
  // The tests expect 1 for a loaded folder and 0 for one that was refused or cancelled.
  int Load(const std::string& path, const char* name) {
    int r = ZelAddLoadableOrDynamicFolder(path.c_str(), name);
    return r;
  }
  int Slot(const char* name) { return ZelFolderIndex(ZelFindFolderByName(name)); }
  // Follows the sibling chain of the folder's icon box, so the labels come in the order in which
  // the box holds the icons. Each icon needs a label, since a std::string cannot be built from
  // null.
  std::vector<std::string> BoxLabels(int slot) {
    std::vector<std::string> v;
    for (unitptr p = ZelIconBoxOfFolder(slot)->first; p; p = p->next) v.push_back(ZelIconRecord(p)->label);
    return v;
  }
  std::string root_;
  int before_ = 0;
};

// The three siblings let one request have several candidates. "pkg" names no version and gets 2.1,
// the newest of all; "pkg.1.0" does not exist and gets 1.4, the newest of major 1, although 2.1 is
// newer.
TEST_F(FolderDirs, VersionIsChosenAmongSiblings) {
  for (const char* v : {"pkg.1.4", "pkg.2.0", "pkg.2.1"}) Folder(v);
  struct Case {
    const char* path;
    int mode;  // 0 newest of the major, 2 closest
    int major, minor;
    // Depends on the mode as well as the path: "pkg.1.2" ends at 1.4 in both modes, but mode 0
    // takes it silently and mode 2 reports the mismatch.
    bool warns;
  } cases[] = {
      {"pkg", 0, 2, 1, false},
      {"pkg.1.0", 0, 1, 4, false},
      {"pkg.1.2", 0, 1, 4, false},
      {"pkg.1.2", 2, 1, 4, true},
      {"pkg.2.0", 2, 2, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    g_messages.clear();
    giLoadWhichVersion = c.mode;
    ASSERT_EQ(Load(root_ + "/" + c.path, "vers"), 1) << g_messages;
    // The start values are no possible version, so a call that leaves them unset fails the checks
    // below.
    int slot = Slot("vers"), major = -9, minor = -9;
    ZelGetFolderVersions(slot, &major, &minor);
    EXPECT_EQ(major, c.major);
    EXPECT_EQ(minor, c.minor);
    // The folder keeps the path of the directory that was chosen, not the one requested: "pkg.1.2"
    // is recorded as "pkg.1.4".
    EXPECT_EQ(std::string(ZelPathOfFolder(slot)), root_ + "/pkg." + std::to_string(c.major) + "." + std::to_string(c.minor));
    // The warning names the requested major and minor.
    EXPECT_EQ(g_messages.find("requested version: 1.2  best available: 1.4") != std::string::npos, c.warns) << g_messages;
    if (c.warns) EXPECT_NE(g_messages.find(" folder \"vers\": version mismatch!"), std::string::npos);
    // The cases share the name "vers", so each has to withdraw its folder before the next one
    // loads.
    EXPECT_EQ(ZelAppendOrWithdrawFolder("-vers=x"), 1);
  }
  // No sibling of that stem: nothing is created without a yes.
  g_messages.clear();
  // No answer is scripted for the question, so the load counts as declined.
  EXPECT_EQ(Load(root_ + "/other.1.0", "other"), 0);
  EXPECT_NE(g_messages.find(" No directory for folder \"other\"!"), std::string::npos) << g_messages;
  struct stat st {};
  EXPECT_NE(::stat((root_ + "/other.1.0").c_str(), &st), 0);
}

TEST_F(FolderDirs, MissingDirectoryIsCreatedAfterYes) {
  // This is the yes to the question whether to create the directory; it must be queued before the
  // load asks.
  vok_script_answer("Choice", "Ok");
  // None of the three levels exists yet, so the parents have to be created too. The version 3.1 is
  // read from the end of the new name.
  ASSERT_EQ(Load(root_ + "/made/deep/fresh.3.1", "fresh"), 1) << g_messages;
  struct stat st {};
  EXPECT_EQ(::stat((root_ + "/made/deep/fresh.3.1/circuits").c_str(), &st), 0);
  int major, minor;
  ZelGetFolderVersions(Slot("fresh"), &major, &minor);
  EXPECT_EQ(major, 3);
  EXPECT_EQ(minor, 1);
  EXPECT_EQ(NumSubiconsOf(ZelIconBoxOfFolder(Slot("fresh"))), 0);
  // The package path: the directory, then the home.
  EXPECT_EQ(std::string(ZelPackagePathOfFolder(Slot("fresh"))), root_ + "/made/deep/fresh.3.1:$ZELHOME");
}

// Six files give three icons: boxy, paged and a single dup for the two files that share this stem.
// The other two hold no circuit and add nothing.
TEST_F(FolderDirs, IconFilesGiveRowsLabelsAndFlags) {
  std::string box = CircuitText("container", "boxed");
  std::string plain = CircuitText("no_op", "quiet");
  ASSERT_FALSE(box.empty());
  std::string d = Folder("icons", {{"boxy.VOK", box},
                                   {"paged.VOK", WithManpage(plain)},
                                   {"dup.VOK", CircuitText("container", "first")},
                                   {"dup.1.0.VOK", CircuitText("container", "second")},
                                   {"junk.VOK", "hello world\n"},
                                   {"data.vok", "not an icon\n"}});
  ASSERT_EQ(Load(d, "icons"), 1) << g_messages;
  int slot = Slot("icons");
  EXPECT_EQ(NumSubiconsOf(ZelIconBoxOfFolder(slot)), 3) << g_messages;
  VokIconDef_* boxy = searchFolderForDef("boxy", slot);
  ASSERT_NE(boxy, nullptr);
  EXPECT_EQ(boxy->fun1, nullptr);
  EXPECT_STREQ(boxy->label, "boxed");
  // The mask includes the manual page flag while the expected value lacks it, so this also proves
  // that the flag is clear.
  EXPECT_EQ(ZelTypeRecordOf(boxy)->flags & (ZEL_TYPE_DIR_CONTAINER | ZEL_TYPE_FROM_DIRECTORY | ZEL_TYPE_HAS_MANPAGE),
            ZEL_TYPE_DIR_CONTAINER | ZEL_TYPE_FROM_DIRECTORY);
  EXPECT_EQ(boxy->manpage, nullptr);
  VokIconDef_* paged = searchFolderForDef("paged", slot);
  ASSERT_NE(paged, nullptr);
  EXPECT_TRUE(ZelTypeRecordOf(paged)->flags & ZEL_TYPE_HAS_MANPAGE);
  EXPECT_FALSE(ZelTypeRecordOf(paged)->flags & ZEL_TYPE_DIR_CONTAINER);
  // The page is known by the stem of the icon file; the word "icon" after MANPAGE in the block is
  // not used for it.
  EXPECT_STREQ(paged->manpage, "paged");
  EXPECT_STREQ(paged->label, "quiet");
  // Of the two files of one stem the first in directory order is taken.
  std::string first;
  // readdir returns names in no sorted order, and it may differ between file systems. The expected
  // file is therefore taken from a listing of the same directory instead of being fixed.
  if (DIR* dd = ::opendir((d + "/circuits").c_str())) {
    while (dirent* e = ::readdir(dd))
      if (first.empty() && std::strncmp(e->d_name, "dup.", 4) == 0) first = e->d_name;
    ::closedir(dd);
  }
  VokIconDef_* dup = searchFolderForDef("dup", slot);
  ASSERT_NE(dup, nullptr);
  EXPECT_STREQ(dup->label, first == "dup.VOK" ? "first" : "second");
  // The prototype holds the directory's definition.
  unitptr proto = FindPrototypeOfIcon(ZelIconBoxOfFolder(slot)->first, nullptr);
  EXPECT_EQ(proto, ZelIconBoxOfFolder(slot)->first);
}

TEST_F(FolderDirs, TooManyIconFilesCancelTheLoadButLibrariesDoNotCount) {
  std::string icon = CircuitText("container", "n");
  std::vector<std::pair<std::string, std::string>> files;
  // The stems differ, i0 to i98, so that each file gives an icon of its own; the shared label does
  // not matter.
  for (int k = 0; k < 99; ++k) files.emplace_back("i" + std::to_string(k) + ".VOK", icon);
  std::string d = Folder("many", files);
  MakeDir(d + "/o.linux");
  ASSERT_EQ(std::system(("cp " + std::string(ZEL_DTEST) + " " + d + "/o.linux/zel_dtest.so").c_str()), 0);
  ASSERT_EQ(Load(d, "many"), 1) << g_messages;
  int slot = Slot("many");
  // The 99 files and two icons from the library make 101, above the number at which files alone
  // cancel the load.
  EXPECT_EQ(NumSubiconsOf(ZelIconBoxOfFolder(slot)), 101);
  EXPECT_NE(searchFolderForDef("dpass2", slot), nullptr);
  // Reads a counter inside the loaded library through the handle kept for the folder, so it has to
  // happen before the withdrawal below. One call means the library was initialised once.
  auto* calls = static_cast<int*>(dlsym(gasFolders[slot].info->handle, "dtest_init_calls"));
  ASSERT_NE(calls, nullptr);
  EXPECT_EQ(*calls, 1);
  EXPECT_EQ(g_messages.find("too many"), std::string::npos);
  EXPECT_EQ(ZelAppendOrWithdrawFolder("-many=x"), 1);

  // With these two there are 101 files, yet the expected message says 100: loading stops at the
  // hundredth file instead of counting them all.
  files.emplace_back("i99.VOK", icon);
  files.emplace_back("i100.VOK", icon);
  d = Folder("toomany", files);
  g_messages.clear();
  EXPECT_EQ(Load(d, "toomany"), 0);
  EXPECT_NE(g_messages.find(" Trying to load too many (100) icons from \n directory \"" + d + "/circuits\" \n into folder "
                            "\"toomany\"\n (operation cancelled)"),
            std::string::npos)
      << g_messages;
  // The slot stays without icons.
  ASSERT_GE(Slot("toomany"), 0);
  EXPECT_EQ(NumSubiconsOf(ZelIconBoxOfFolder(Slot("toomany"))), 0);
}

// A caret standing alone marks the names after it, also on later lines, so "^ b a" marks both;
// attached to a name, as in "^b a", it marks b alone. Icons that the synopsis does not list follow
// the listed ones, unmarked. A missing synopsis is accepted silently, while an empty one warns and
// the folder still loads.
TEST_F(FolderDirs, SynopsisOrdersAndMarks) {
  std::string c = CircuitText("container", "x");
  struct Case {
    const char* synopsis;  // nullptr: none
    std::vector<std::string> order;
    // Runs parallel to order: marks[0] belongs to the icon expected first in the box.
    std::vector<bool> marks;
    bool warns;
  } cases[] = {
      {"# comment\nPACKAGE: p\nEXPORTS\n^ b a\nDESCRIPTION\nc is free text\n", {"b", "a", "c"}, {true, true, false}, false},
      {"PACKAGE p\n^b a\nDESCRIPTION:\n", {"b", "a", "c"}, {true, false, false}, false},
      {"PACKAGE p ^\nEXPORTS c b\na\n", {"c", "b", "a"}, {true, true, true}, false},
      {nullptr, {}, {}, false},
      {"", {}, {}, true},
  };
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.synopsis ? k.synopsis : "(none)");
    // Earlier folders stay loaded until TearDown, so each case needs its own name.
    std::string name = "syn" + std::to_string(n++);
    std::string d = Folder(name, {{"a.VOK", CircuitText("container", "a")},
                                  {"b.VOK", CircuitText("container", "b")},
                                  {"c.VOK", CircuitText("container", "c")}});
    if (k.synopsis) zt::WriteFile(d + "/synopsis", k.synopsis);
    g_messages.clear();
    ASSERT_EQ(Load(d, name.c_str()), 1) << g_messages;
    int slot = Slot(name.c_str());
    EXPECT_EQ(g_messages.find("Unable to parse synopsis file") != std::string::npos, k.warns) << g_messages;
    // Cases without an expected order test the warning alone.
    if (k.order.empty()) continue;
    EXPECT_EQ(BoxLabels(slot), k.order);
    std::vector<bool> marks;
    for (unitptr p = ZelIconBoxOfFolder(slot)->first; p; p = p->next)
      marks.push_back(ZelIconRecord(p)->flags & ZEL_ICON_BY_REFERENCE);
    EXPECT_EQ(marks, k.marks);
    EXPECT_EQ(ZelInstantiateAsReference("b", name.c_str()), k.marks[k.order[0] == "b" ? 0 : 2] ? 1 : 0);
  }
  (void)c;
}

// In the old layout the icon files lie directly in the folder directory and a file "ZEL" takes the
// place of the synopsis. Its "^one" still marks the icon, as the last check shows.
TEST_F(FolderDirs, OldLayoutWarns) {
  std::string d = root_ + "/oldstyle";
  MakeDir(d);
  zt::WriteFile(d + "/one.VOK", CircuitText("container", "one"));
  zt::WriteFile(d + "/ZEL", "PACKAGE old\n^one\n");
  ASSERT_EQ(Load(d, "old"), 1) << g_messages;
  EXPECT_NE(g_messages.find(" Folder directory old/ has old-style layout."), std::string::npos) << g_messages;
  int slot = Slot("old");
  EXPECT_EQ(NumSubiconsOf(ZelIconBoxOfFolder(slot)), 1);
  EXPECT_EQ(ZelInstantiateAsReference("one", nullptr), 1);
}

TEST_F(FolderDirs, LiveIconsKeepTheFolderAndReloadFindsNewIcons) {
  std::string d = Folder("live", {{"a.VOK", CircuitText("container", "a")}, {"b.VOK", CircuitText("container", "b")}});
  zt::WriteFile(d + "/synopsis", "PACKAGE live\n^b a\n");
  ASSERT_EQ(ZelAppendOrWithdrawFolder(("+live=" + d).c_str()), 1) << g_messages;
  int slot = Slot("live");
  EXPECT_EQ(BoxLabels(slot), (std::vector<std::string>{"b", "a"}));
  // An icon saved into the folder appears after a reload; marks are kept.
  zt::WriteFile(d + "/circuits/c.VOK", CircuitText("container", "c"));
  // The synopsis marks b alone. Setting the mark of a by hand shows that the reload carries over
  // the marks in memory and does not just read the file again.
  ZelIconRecord(ZelIconBoxOfFolder(slot)->last)->flags |= ZEL_ICON_BY_REFERENCE;  // a
  EXPECT_EQ(ZelUpdateLoadableFolder(slot), 1) << g_messages;
  EXPECT_EQ(Slot("live"), slot);
  EXPECT_EQ(NumSubiconsOf(ZelIconBoxOfFolder(slot)), 3);
  EXPECT_EQ(ZelInstantiateAsReference("a", "live"), 1);
  EXPECT_EQ(ZelInstantiateAsReference("c", "live"), 0);
  // A unit of one of its types keeps the folder from going or reloading.
  IconDefRuntime* rt = ZelTypeRecordOf(searchFolderForDef("c", slot));
  // Raising the count by hand stands for a placed icon of this type. Withdrawal then answers -1
  // and reload 0, and the box keeps its icons.
  rt->live++;
  EXPECT_EQ(ZelAppendOrWithdrawFolder("-live=x"), -1);
  EXPECT_EQ(ZelUpdateLoadableFolder(slot), 0);
  EXPECT_EQ(NumSubiconsOf(ZelIconBoxOfFolder(slot)), 3);
  // The count must drop again before the folder can be withdrawn, here or in TearDown.
  rt->live--;
  // Built-in folders and indexes beyond the table are not reloaded.
  EXPECT_EQ(ZelUpdateLoadableFolder(0), 0);
  // Valid indexes end at NUMICONFOLDERS - 1, so this is the first one past the table.
  EXPECT_EQ(ZelUpdateLoadableFolder(NUMICONFOLDERS), 0);
  EXPECT_EQ(ZelAppendOrWithdrawFolder("-live=x"), 1);
}

TEST_F(FolderDirs, FolderFileAndFolderSectionLoadDirectories) {
  std::string d = Folder("fromfile.1.2", {{"a.VOK", CircuitText("container", "a")}});
  std::string file = root_ + "/folders";
  // Each entry is a name followed by a path. The path leaves out the version, so the loader has to
  // find the sibling "fromfile.1.2" by itself.
  zt::WriteFile(file, "# folders\nfromfile " + root_ + "/fromfile\n");
  EXPECT_EQ(ZelAddFoldersFromFile(nullptr, ".", file.c_str(), 0), 1) << g_messages;
  int slot = Slot("fromfile");
  ASSERT_GE(slot, 0);
  int major, minor;
  ZelGetFolderVersions(slot, &major, &minor);
  EXPECT_EQ(major * 10 + minor, 12);
  EXPECT_EQ(NumSubiconsOf(ZelIconBoxOfFolder(slot)), 1);
}

TEST_F(FolderDirs, RedefineIconRepointsTheFirstListedRow) {
  std::string d = Folder("redef", {{"a.VOK", CircuitText("container", "a")}});
  ASSERT_EQ(Load(d, "redef"), 1);
  int slot = Slot("redef");
  VokIconDef_* old_def = searchFolderForDef("a", slot);
  VokIconDef_ other{};
  other.label = "other";
  // The first row tells by folder and type name which entry to change; the second carries the new
  // definition.
  ZelIconRow from{"redef", "a", old_def, nullptr, nullptr}, to{"redef", "a", &other, nullptr, nullptr};
  RedefineIcon(&from, &to);
  EXPECT_EQ(searchFolderForDef("a", slot), &other);
  // The rows' definitions are their own again before the folder goes.
  ZelIconRow back{"redef", "a", old_def, nullptr, nullptr}, now{"redef", "a", &other, nullptr, nullptr};
  // "other" lives on the stack of this test, so the table must stop pointing to it before the test
  // returns and TearDown withdraws the folder.
  RedefineIcon(&now, &back);
  EXPECT_EQ(searchFolderForDef("a", slot), old_def);
  g_messages.clear();
  // One row names an unknown folder, the other has no definition; each call below is refused with
  // its own message.
  ZelIconRow none{"nowhere", "x", &other, nullptr, nullptr}, empty{"redef", "a", nullptr, nullptr, nullptr};
  RedefineIcon(&none, &back);
  RedefineIcon(&back, &empty);
  EXPECT_NE(g_messages.find("attempting to redefine icon in unknown folder: \"nowhere\"!"), std::string::npos)
      << g_messages;
  EXPECT_NE(g_messages.find("attempting to redefine nonexistent icon!"), std::string::npos) << g_messages;
}

// ---- manual pages and examples ------------------------------------------------------

TEST_F(FolderDirs, ManpagesAndExamplesAreFlaggedOnce) {
  std::string plain = CircuitText("no_op", "x");
  std::string d = Folder("pages", {{"one.VOK", WithManpage(plain)},
                                   {"two.VOK", WithManpage(plain)},
                                   {"three.VOK", WithManpage(plain)}});
  ASSERT_EQ(Load(d, "pages"), 1);
  int slot = Slot("pages");
  std::string p1 = root_ + "/pkgA", p2 = root_ + "/pkgB";
  // Both packages hold a page and an example for "one", so the same icon is met twice during
  // registration.
  for (const std::string& p : {p1, p2}) {
    MakeDir(p);
    MakeDir(p + "/man");
    MakeDir(p + "/man/cat3");
    MakeDir(p + "/man/examples");
    zt::WriteFile(p + "/man/cat3/one.3", "page\n");
    zt::WriteFile(p + "/man/examples/one.VOK.gz", "x");
  }
  zt::WriteFile(p1 + "/man/cat3/two.3.gz", "page\n");
  zt::WriteFile(p2 + "/man/examples/two.VOK", "x");
  // A further suffix such as ".old" does not count as an example, so "three" ends without flags;
  // ".VOK.gz" and plain ".VOK" do count.
  zt::WriteFile(p2 + "/man/examples/three.VOK.old", "x");
  ZelPrependPath(slot, p1.c_str());
  ZelPrependPath(slot, p2.c_str());
  // Loading has already set the page flag from the manual blocks inside the icon files. Clearing
  // both flags makes sure that what is found below comes from the package directories.
  for (ZelIconRow* r = gasFolders[slot].rows; r && r->def; r = r->next)
    ZelTypeRecordOf(r->def)->flags &= ~(ZEL_TYPE_HAS_MANPAGE | ZEL_TYPE_HAS_EXAMPLE);
  EXPECT_EQ(ZelRegisterManpagesForFolders(slot, 1, ""), 0);
  EXPECT_EQ(ZelRegisterManpagesForFolders(slot, 1, root_.c_str()), 1);
  // The result is 1 although both "one" and "two" receive the flag, so it is not a count of icons.
  EXPECT_EQ(ZelRegisterExamplesForFolders(slot, 1, root_.c_str()), 1);
  auto flags = [&](const char* n) { return ZelTypeRecordOf(searchFolderForDef(n, slot))->flags & 3u; };
  EXPECT_EQ(flags("one"), ZEL_TYPE_HAS_MANPAGE | ZEL_TYPE_HAS_EXAMPLE);
  EXPECT_EQ(flags("two"), ZEL_TYPE_HAS_EXAMPLE);  // a compressed page does not count
  EXPECT_EQ(flags("three"), 0u);
}

TEST_F(FolderDirs, RetrieveManpage) {
  // Puts the text into an unnamed temporary file and rewinds it, so that reading starts at the
  // beginning. The page comes back as a heap string that the caller frees; null means that no page
  // was found.
  auto retrieve = [](const std::string& text) -> std::string {
    FILE* fp = std::tmpfile();
    std::fputs(text.c_str(), fp);
    std::rewind(fp);
    char* t = ZelRetrieveManpage(fp);
    std::fclose(fp);
    std::string s = t ? t : "(none)";
    std::free(t);
    return s;
  };
  const std::string end = "\n" + std::string(67, ' ') + "\n";
  // The leading "#@" and "# " are stripped and the "#@END" line is left out.
  EXPECT_EQ(retrieve(WithManpage(CircuitText("no_op", "x"))), "MANPAGE icon\na page\n" + end);
  // Without "#@END" the block runs to the end of the file, and a last line without a newline is
  // still kept.
  EXPECT_EQ(retrieve("#<HTML>\n\nBOUNDING_AREA: 1 2\n#@MANPAGE\n# line"), "MANPAGE\nline" + end);
  EXPECT_EQ(retrieve(CircuitText("prog_unit", "p")), "(none)");
  EXPECT_EQ(retrieve(CircuitText("container", "c")), "(none)");
  EXPECT_EQ(retrieve(""), "(none)");
  // A program whose text opens with a MANPAGE comment.
  EXPECT_EQ(retrieve("BEGIN prog_unit { %1,2\n------\n#\n# CREATE WITH:\n#\nt \"/* MANPAGE p: adds */ method main() {}\"\n"),
            "/* MANPAGE p: adds " + end);
}

TEST_F(FolderDirs, ExampleIsLoadedIntoAFreeBuffer) {
  std::string d = Folder("ex", {{"demo.VOK", WithManpage(CircuitText("no_op", "x"))}});
  MakeDir(d + "/man");
  MakeDir(d + "/man/examples");
  std::string example = CircuitText("container", "shown");
  // The example is found by the stem of the icon file, "demo", in the folder's own "man/examples".
  zt::WriteFile(d + "/man/examples/demo.VOK", example);
  ASSERT_EQ(Load(d, "ex"), 1);
  int slot = Slot("ex");
  unitptr proto = ZelIconBoxOfFolder(slot)->first;
  ASSERT_NE(proto, nullptr);
  int found = -1;
  // Given a prototype, the search returns that same unit and also reports the slot of its folder.
  EXPECT_EQ(FindPrototypeOfIcon(proto, &found), proto);
  EXPECT_EQ(found, slot);
  ZelLoadExampleFor(proto, slot);
  // The example has become the current circuit, so its root is fetched after the load, not before.
  unitptr shown = ZelGetRootIconOfCircuit(ZelGetCurrentCircuit());
  ASSERT_NE(shown, nullptr);
  bool has = false;
  for (unitptr s = shown->first; s; s = s->next)
    if (isIconUnit(s) && ZelIconRecord(s)->label && std::string(ZelIconRecord(s)->label) == "shown") has = true;
  EXPECT_TRUE(has) << g_messages;
  EXPECT_STREQ(vok_exists_filename_substitution("$EXAMPLE_DIR"), (d + "/man/examples").c_str());
  // Empties the buffer again, so that the example does not stay behind for later tests.
  ZelEmptyRootIcon(shown);
}

// ---- the folder buttons --------------------------------------------------------------

TEST_F(FolderDirs, MenuGroupsAndButtons) {
  // The format text and button numbers below count the built-in folders first, so a further folder
  // would shift them all.
  ASSERT_EQ(NUMICONFOLDERS, 3) << "this test wants the built-in folders alone";
  // A failed ASSERT inside the lambda leaves the lambda alone; the test goes on with the folder
  // missing.
  auto add = [&](const char* name) { ASSERT_EQ(Load(Folder(name), name), 1) << g_messages; };
  add("u1");
  add("u2");
  // The group applies to folders loaded after this call, so the order of these calls decides which
  // folder belongs to which group.
  ZelSetFolderGroup("vision");
  add("v1");
  add("v2");
  ZelSetFolderGroup("[+]");
  add("p1");
  ZelSetFolderGroup("NONE");
  int n = 0;
  char* fmt = ZelAppendMenuFmt("H", &n, "c", "G", "F");
  // Group headings are buttons too, which gives nine: three built-in folders, u1, u2, vision, v1,
  // v2 and "[+]". Counted from 0, v1 is 6, v2 is 7 and "[+]" is 8. The brackets mark a closed
  // group, so p1 is not listed.
  EXPECT_STREQ(fmt, "H%[%n%0:1:0:10b%lstdr%n%b%lscreen%n%b%lmisc%n%b%lu1%n%b%lu2%n%!<G>%b%lvision:%!<F>%n%b%lv1%n%b%lv2%n%!<G>%b%l[+]%]");
  EXPECT_EQ(n, 9);
  std::free(fmt);
  unitptr saved = guMenue;
  unitptr menu = ZelCreateMenuUnit(ZEL_MENU_COMMANDS, gacZelCommands);
  ASSERT_NE(menu, nullptr);
  guMenue = menu;
  ZelSetButtonForFolder(1, Slot("v2"), ZEL_MENU_COMMANDS, menu);
  EXPECT_EQ(*ZelValuePin(menu, 0, ZEL_MENU_COMMANDS + 7), 1.0f);
  // Pressing the closed group opens it in a new menu.
  *ZelValuePin(menu, 0, ZEL_MENU_COMMANDS + 8) = 1;
  // Opening a group changes the set of buttons, so a new menu unit is built and guMenue is set to
  // it; from here on the test uses the returned unit.
  unitptr fresh = ZelDoFolderButtonAction(ZEL_MENU_COMMANDS, gacZelCommands, menu);
  EXPECT_NE(fresh, menu);
  EXPECT_EQ(guMenue, fresh);
  fmt = ZelAppendMenuFmt("H", &n, "c", "G", "F");
  EXPECT_NE(std::strstr(fmt, "%n%b%l+%n%b%lp1%]"), nullptr) << fmt;
  // The opened group adds the button of p1 at the end, so the earlier button numbers still hold.
  EXPECT_EQ(n, 10);
  std::free(fmt);
  // A folder button shows its folder with its version and kind.
  giPrefSaveLoadableIconsWithData = 0;
  *ZelValuePin(fresh, 0, ZEL_MENU_COMMANDS + 6) = 1;  // v1
  // Choosing a folder leaves the set of buttons as it is, so the same menu comes back.
  EXPECT_EQ(ZelDoFolderButtonAction(ZEL_MENU_COMMANDS, gacZelCommands, fresh), fresh);
  EXPECT_EQ(giCurrentFolder, Slot("v1"));
  // The directory name "v1" has no major and minor part, so the version shows as 0.0.
  EXPECT_STREQ(gasIconWdw[ZEL_WDW_MODULES].title, "v1 0.0 [loadable-D]");
  ZelDisplayFolder(0);
  giPrefSaveLoadableIconsWithData = 1;
  // The test's own menu goes before the saved one is put back, so guMenue does not keep pointing
  // to a removed unit.
  ZelRemoveMenuUnit(fresh);
  guMenue = saved;
}

}  // namespace
