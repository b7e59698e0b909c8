// Commands without a display (scripted dialogs): Move within and between
// buffers, the buffer a load chooses, the free mark's question, naming, and
// the folder buttons of the command menu.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "canvas/selection.h"
#include "canvas/windows.h"
#include "shell/folder_menu.h"
#include "folders/folders.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
#include "model/install.h"
#include "shell/move_icons.h"
#include "shell/naming.h"
#include "model/variables.h"
#include "shell/circuit_load.h"
#include "shell/circuits.h"
#include "shell/dialogs.h"
#include "shell/exit.h"
#include "shell/main_loop.h"
#include "shell/menu.h"
#include "shell/prefs.h"
#include "zel_test_util.h"

namespace {

unitptr PlainIn(unitptr host_icon, int x, int y = 100) {
  return icon_unit(x, y, nullptr, nullptr, nullptr, void_unit(0, 0, ZelWrappedUnit(host_icon)), host_icon);
}

void Clear(unitptr icon) {
  while (icon && icon->last) RemoveUnit(icon->last);
}

void Show(unitptr container) { gasIconWdw[ZEL_WDW_CIRCUIT].shown = container; }

void ClearAllBuffers() {
  for (int n = 0; n < 5; ++n) {
    Clear(ZelGetRootIconOfCircuit(n));
    gasCircuit[n].free_mark = 0;
  }
  ZelSetCurrentCircuit(0);
  Show(guRootIcon);
}

FILE* Stream(const char* text) {
  FILE* fp = std::tmpfile();
  std::fputs(text, fp);
  std::rewind(fp);
  return fp;
}

TEST(Move, IntoAContainerOfTheSameBuffer) {
  zt::SetUpEditor();
  ClearAllBuffers();
  unitptr box = zt::MakeContainerIcon(guRootIcon, nullptr, {});
  unitptr a = PlainIn(guRootIcon, 200);
  unitptr b = PlainIn(guRootIcon, 300);
  ZelSelectIcon(a);
  ZelMoveState st{};

  ZelCmdMove(&st);  // first press: the source is the shown container
  ASSERT_NE(st.info_box, nullptr);
  EXPECT_EQ(st.source, guRootIcon);
  EXPECT_EQ(ZelAutoStartEnabled(), 0);  // off while the move is pending

  Show(box);  // the destination is opened; it lies in the source: keep or clear wires
  vok_script_answer("Choice*", "0=1 Ok");  // clear wires
  ZelCmdMove(&st);
  EXPECT_EQ(st.info_box, nullptr);
  EXPECT_EQ(a->host, box);
  EXPECT_EQ(ZelWrappedUnit(a)->host, ZelWrappedUnit(box));
  EXPECT_EQ(b->host, guRootIcon);
  EXPECT_EQ(ZelAutoStartEnabled(), 1);

  // Back out into the host, answering "keep wires".
  Show(box);
  ZelSelectIcon(a);
  ZelCmdMove(&st);
  Show(guRootIcon);
  vok_script_answer("Choice*", "0=0 Ok");
  ZelCmdMove(&st);
  EXPECT_EQ(a->host, guRootIcon);
  EXPECT_EQ(ZelWrappedUnit(a)->host, ZelWrappedUnit(guRootIcon));
  EXPECT_EQ(st.info_box, nullptr);

  // Cancel of the question moves nothing.
  ZelDeselectAllSubicons(guRootIcon);
  ZelSelectIcon(b);
  ZelCmdMove(&st);
  Show(box);
  vok_script_answer("Choice*", "0=1 Cancel");
  ZelCmdMove(&st);
  EXPECT_EQ(b->host, guRootIcon);
  EXPECT_EQ(vok_script_pending(), 0);
  Clear(guRootIcon);
}

TEST(Move, BetweenBuffersAndItsRefusals) {
  zt::SetUpEditor();
  ClearAllBuffers();
  unitptr a = PlainIn(guRootIcon, 100);
  ZelSelectIcon(a);
  ZelMoveState st{};
  ZelCmdMove(&st);
  ASSERT_NE(st.info_box, nullptr);
  EXPECT_EQ(st.source_buffer, 0);

  ZelSetCurrentCircuit(3);
  ZelCmdMove(&st);
  EXPECT_EQ(a->host, ZelGetRootIconOfCircuit(3));
  EXPECT_EQ(ZelGetCircuitOf(a), 3);
  EXPECT_EQ(ZelWrappedUnit(a)->host, gasCircuit[3].root);
  EXPECT_EQ(std::string(gasCircuit[0].load_dir), ".");  // the source circuit is empty now
  EXPECT_EQ(st.info_box, nullptr);

  // A locked circuit refuses both presses; a pending move stays pending.
  ZelSelectIcon(a);
  ZelCmdMove(&st);
  ASSERT_NE(st.info_box, nullptr);
  ZelMakeCircuitUnmodifyable(1);
  ZelCmdMove(&st);
  EXPECT_NE(st.info_box, nullptr);
  EXPECT_EQ(a->host, guRootIcon);
  ZelMakeCircuitUnmodifyable(0);

  // Into itself: nothing moves, the failure is reported, the state cleared.
  unitptr box = zt::MakeContainerIcon(guRootIcon, nullptr, {});
  remove_unit(st.info_box);
  st = ZelMoveState{};
  ZelDeselectSubicons(guRootIcon);
  ZelSelectIcon(box);
  ZelCmdMove(&st);
  Show(box);
  ZelCmdMove(&st);
  EXPECT_EQ(box->host, guRootIcon);
  EXPECT_EQ(st.info_box, nullptr);
  EXPECT_EQ(ZelMoveIcons(guRootIcon, box, "@"), 0);  // a selected container into itself
  Show(guRootIcon);
  ClearAllBuffers();
}

TEST(Move, ContainerReferencesBecomeValues) {
  zt::SetUpEditor();
  ClearAllBuffers();
  unitptr outer = zt::MakeContainerIcon(guRootIcon, " %1i %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", {"gain"});
  IconRecord* orec = ZelIconRecord(outer);
  VokOutStrCpy(orec->user_dialog, 1, 0, "42");
  ctrl_unit(T_GETPINS, orec->user_dialog);
  unitptr inner = PlainIn(outer, 10);
  IconRecord* irec = ZelIconRecord(inner);
  irec->creation_dialog = makeQueryWdw("Create_Unit", " %20t %n%[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", 0);
  VokOutStrCpy(irec->creation_dialog, 1, 0, "x @0 y");
  unitptr kept = PlainIn(outer, 100);
  IconRecord* krec = ZelIconRecord(kept);
  krec->creation_dialog = makeQueryWdw("Create_Unit", " %20t %n%[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", 0);
  VokOutStrCpy(krec->creation_dialog, 1, 0, "x @0 y");
  EXPECT_EQ(ZelIconUsesVariables(inner), 1);

  ZelSelectIcon(inner);
  ZelSelectIcon(kept);
  EXPECT_EQ(ZelMoveIcons(outer, guRootIcon, "@"), 2);
  EXPECT_STREQ(ZelTextOfField(irec->creation_dialog, 1), "x 42 y");
  EXPECT_EQ(irec->var_use, 0u);
  // Without prefixes the references stay.
  ZelDeselectSubicons(guRootIcon);
  VokOutStrCpy(krec->creation_dialog, 1, 0, "x @0 y");
  ZelSelectIcon(kept);
  EXPECT_EQ(ZelMoveIcons0(guRootIcon, outer, nullptr), 1);
  EXPECT_STREQ(ZelTextOfField(krec->creation_dialog, 1), "x @0 y");
  ClearAllBuffers();
}

TEST(Buffers, ALoadChoosesItsBuffer) {
  zt::SetUpEditor();
  ClearAllBuffers();
  // A whole circuit while buffer 2 holds one goes to the nearest lower empty buffer.
  ZelSetCurrentCircuit(2);
  PlainIn(guRootIcon, 10);
  ZelSetCurrentCircuit(0);
  PlainIn(guRootIcon, 10);
  ZelSetCurrentCircuit(2);
  FILE* fp = Stream("# comment\n{circuit}\n");
  unitptr loaded = ZelLoadCircuitFileIntoBuffer(1, 1, fp);
  EXPECT_EQ(ZelGetCurrentCircuit(), 1);
  ASSERT_NE(loaded, nullptr);  // the circuit reader has read the stream
  ZelRemoveLoadedIcon(loaded);
  std::fclose(fp);

  // A single unit never switches buffers.
  ZelSetCurrentCircuit(2);
  fp = Stream("BEGIN unit\n");
  loaded = ZelLoadCircuitFileIntoBuffer(1, 1, fp);
  EXPECT_EQ(ZelGetCurrentCircuit(), 2);
  if (loaded) ZelRemoveLoadedIcon(loaded);
  std::fclose(fp);

  // A buffer marked free is taken though it holds a circuit.
  for (int n = 0; n < 5; ++n) {
    ZelSetCurrentCircuit(n);
    if (!guRootIcon->first) PlainIn(guRootIcon, 10);
  }
  ZelSetCurrentCircuit(4);
  ASSERT_EQ(ZelMarkCircuitBufferAsFree(1, 8, 0), 1);  // buffer 3
  fp = Stream("<html>\n");
  loaded = ZelLoadCircuitFileIntoBuffer(1, 0, fp);
  EXPECT_EQ(ZelGetCurrentCircuit(), 3);
  EXPECT_EQ(ZelAutoStartEnabled(), 0);
  if (loaded) ZelRemoveLoadedIcon(loaded);
  std::fclose(fp);
  gasCircuit[3].free_mark = 0;

  // All five in use: declining the question leaves every circuit as it was.
  vok_script_answer("Choice*", "Cancel");
  fp = Stream("{\n");
  EXPECT_EQ(ZelLoadCircuitFileIntoBuffer(1, 1, fp), nullptr);
  std::fclose(fp);
  EXPECT_EQ(ZelGetCurrentCircuit(), 3);
  for (int n = 0; n < 5; ++n) EXPECT_NE(ZelGetRootIconOfCircuit(n)->first, nullptr) << n;
  // Accepting it empties the current buffer.
  vok_script_answer("Choice*", "Ok");
  fp = Stream("{\n");
  loaded = ZelLoadCircuitFileIntoBuffer(1, 1, fp);
  std::fclose(fp);
  EXPECT_EQ(ZelGetRootIconOfCircuit(3)->first == nullptr || loaded != nullptr, true);
  EXPECT_EQ(vok_script_pending(), 0);
  if (loaded) RemoveUnit(loaded);
  ClearAllBuffers();
}

TEST(Buffers, LoadDirectoryAndName) {
  zt::SetUpEditor();
  ClearAllBuffers();
  ZelRedefineLoadPath("/tmp/somewhere");
  EXPECT_STREQ(ZelGetCircuitPath(), "/tmp/somewhere");
  char* e = vok_expand_file_name(nullptr, "$LOAD_DIR/x");
  EXPECT_STREQ(e, "/tmp/somewhere/x");
  std::free(e);
  ZelSetCurrentCircuit(1);  // each buffer keeps its own
  EXPECT_STREQ(ZelGetCircuitPath(), ".");
  ZelSetCurrentCircuit(0);
  EXPECT_STREQ(ZelGetCircuitPath(), "/tmp/somewhere");
  ZelRedefineLoadPath(nullptr);
  EXPECT_STREQ(ZelGetCircuitPath(), "");
  ZelRedefineLoadPath(".");
  ZelUpdateCircuitWindowTitle("/a/b/demo.VOK");
  EXPECT_STREQ(ZelGetCircuitName(), "demo.VOK");
  ZelSetCircuitName(nullptr);
}

TEST(Quit, ExitStatusReadsBack) {
  zt::SetUpEditor();
  const char* fmt = " %1i %20t %n%[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
  unitptr a = makeQueryWdw("A", fmt, 0), b = makeQueryWdw("B", fmt, 0);
  *ZelValuePin(a, 0, 0) = 7;
  VokOutStrCpy(a, 2, 0, "kept text");
  std::string dir = zt::TempDir("status");
  std::string path = dir + "/.zel_exitstatus";
  SaveStatus(path.c_str(), a, b, nullptr, nullptr, nullptr);
  unitptr a2 = makeQueryWdw("A", fmt, 0), b2 = makeQueryWdw("B", fmt, 0);
  FILE* fp = std::fopen(path.c_str(), "r");
  ASSERT_NE(fp, nullptr);
  EXPECT_GE(load_unit(fp, a2), 0);
  EXPECT_GE(load_unit(fp, b2), 0);
  std::fclose(fp);
  EXPECT_EQ(*ZelValuePin(a2, 0, 0), 7);
  EXPECT_STREQ(ZelTextOfField(a2, 2), "kept text");
  SaveStatus("/nonexistent/dir/.zel_exitstatus", a, b, nullptr, nullptr, nullptr);  // skipped silently
  for (unitptr u : {a, b, a2, b2}) remove_unit(u);
}

TEST(Buffers, MarkingAFullBufferAsks) {
  zt::SetUpEditor();
  ClearAllBuffers();
  ZelSetCurrentCircuit(2);
  PlainIn(guRootIcon, 10);
  ZelSetCurrentCircuit(0);
  vok_script_answer("Choice*", "Cancel");
  EXPECT_EQ(ZelMarkCircuitBufferAsFree(1, 7, 1), 0);
  EXPECT_EQ(gasCircuit[2].free_mark, 0);
  vok_script_answer("Choice*", "Ok");
  EXPECT_EQ(ZelMarkCircuitBufferAsFree(1, 7, 1), 1);
  EXPECT_EQ(gasCircuit[2].free_mark, 1);
  ClearAllBuffers();
}

TEST(Naming, NamesAreCheckedAndApplied) {
  zt::SetUpEditor();
  ClearAllBuffers();
  unitptr a = PlainIn(guRootIcon, 100);
  unitptr b = PlainIn(guRootIcon, 300);
  unitptr wa = ZelWrappedUnit(a);
  std::string original = wa->name;
  struct Case {
    const char* name;
    const char* message_part;  // null: accepted
  } cases[] = {
      {"has#hash", "'#'"},
      {"has:colon", "':'"},
      {"gain|stage", nullptr},
  };
  for (const Case& c : cases) {
    const char* msg = ZelNameIcon(c.name, a);
    if (c.message_part) {
      ASSERT_NE(msg, nullptr) << c.name;
      EXPECT_NE(std::strstr(msg, c.message_part), nullptr) << c.name;
    } else {
      EXPECT_EQ(msg, nullptr) << c.name;
    }
  }
  EXPECT_STREQ(wa->name, "gainstage");  // '|' only breaks the label
  EXPECT_STREQ(ZelIconRecord(a)->user_name, "gain|stage");
  EXPECT_NE(ZelNameIcon("gainstage", b), nullptr);  // in use by a sibling
  // 25 characters are cut to 20 (with a warning box).
  EXPECT_EQ(ZelNameIcon("abcdefghijklmnopqrstuvwxy", b), nullptr);
  EXPECT_STREQ(ZelWrappedUnit(b)->name, "abcdefghijklmnopqrst");
  // Blank: back to the former name.
  EXPECT_EQ(ZelNameIcon("  ", a), nullptr);
  EXPECT_EQ(ZelIconRecord(a)->user_name, nullptr);
  EXPECT_NE(std::string(wa->name), "gainstage");
  EXPECT_EQ(ZelNameIcon("x", guIconRoot), std::string(" Illegal icon! %n %R"));

  // The naming dialog for the icon at a point, and for the selected icon.
  vok_script_answer("Choice*", "0=\"left\" Ok");
  ZelNameIconAtPos(140, 140);
  EXPECT_STREQ(wa->name, "left");
  ZelSelectIcon(b);
  vok_script_answer("Choice*", "0=\"right\" Ok");
  ZelNameSelectedIcon();
  EXPECT_STREQ(ZelWrappedUnit(b)->name, "right");
  // A refused name asks again; Cancel then ends.
  vok_script_answer("Choice*", "0=\"left\" Ok");
  vok_script_answer("Choice*", "Cancel");
  ZelNameSelectedIcon();
  EXPECT_STREQ(ZelWrappedUnit(b)->name, "right");
  EXPECT_EQ(vok_script_pending(), 0);
  ClearAllBuffers();
}

// Stand-ins for the circuit writer and reader: one line per icon.
int SavePosition(FILE* fp, unitptr icon) {
  float x, y;
  ZelIconPos(icon, &x, &y);
  std::fprintf(fp, "ICON %g %g\n", x, y);
  return 0;
}

int ReadPosition(FILE* fp, unitptr host) {
  float x, y;
  if (std::fscanf(fp, "ICON %f %f\n", &x, &y) != 2) return -1;
  guSelectedIcon = PlainIn(host, static_cast<int>(x), static_cast<int>(y));
  return 0;
}

TEST(Copy, SelectedIconsAndTheReadOnlySource) {
  zt::SetUpEditor();
  ClearAllBuffers();
  unitptr a = PlainIn(guRootIcon, 100, 200);
  unitptr b = PlainIn(guRootIcon, 300, 200);
  ZelSelectIcon(a);
  EXPECT_EQ(ZelCopyOfIcon(a, guRootIcon), nullptr);  // no writer and reader: no copy
  EXPECT_EQ(NumSubiconsOf(guRootIcon), 2);

  a->save = SavePosition;
  b->save = SavePosition;
  guRootIcon->load = ReadPosition;
  ZelCmdCopy(nullptr);
  ASSERT_EQ(NumSubiconsOf(guRootIcon), 3);
  unitptr copy = nullptr;
  for (unitptr s = guRootIcon->first; s; s = s->next)
    if (s != a && s != b) copy = s;
  ASSERT_NE(copy, nullptr);
  float x, y;
  ZelIconPos(copy, &x, &y);
  EXPECT_EQ(x, 125);  // beside the source: 25 right, 25 down
  EXPECT_EQ(y, 175);
  EXPECT_TRUE(isSelected(copy));
  EXPECT_FALSE(isSelected(a));
  ZelIconPos(a, &x, &y);
  EXPECT_EQ(x, 100);

  // Copy in a read-only instance makes it the source; Copy in a writable
  // container then copies its selected icons there.
  unitptr box = zt::MakeContainerIcon(guRootIcon, nullptr, {});
  box->load = ReadPosition;
  ZelDeselectSubicons(guRootIcon);
  ZelSelectIcon(b);
  ZelMakeCircuitUnmodifyable(1);
  vok_script_answer("Choice*", "Ok");
  ZelCmdCopy(nullptr);
  EXPECT_EQ(guSourceIconForCopy, guRootIcon);
  ZelMakeCircuitUnmodifyable(0);
  Show(box);
  ZelCmdCopy(nullptr);
  EXPECT_EQ(NumSubiconsOf(box), 1);
  EXPECT_EQ(guSourceIconForCopy, nullptr);
  // A second Copy while locked with a source set cancels it.
  Show(guRootIcon);
  ZelMakeCircuitUnmodifyable(1);
  vok_script_answer("Choice*", "Ok");
  ZelCmdCopy(nullptr);
  ZelCmdCopy(nullptr);
  EXPECT_EQ(guSourceIconForCopy, nullptr);
  ZelMakeCircuitUnmodifyable(0);
  guRootIcon->load = nullptr;
  EXPECT_EQ(vok_script_pending(), 0);
  ClearAllBuffers();
}

TEST(FolderButtons, FormatAndFolderChoice) {
  ASSERT_NE(zt::LoadTestFolder(), nullptr);
  ASSERT_GE(NUMICONFOLDERS, 2);
  int n = -1;
  char* fmt = ZelAppendMenuFmt("HEAD", &n, "normal", "normal", "blue");
  ASSERT_NE(fmt, nullptr);
  std::string want = "HEAD%[";
  for (int s = 0; s < NUMICONFOLDERS; ++s)
    want += std::string(s == 0 ? "%n%0:1:0:10b%l" : "%n%b%l") + gasFolders[s].name;
  want += "%]";
  EXPECT_EQ(fmt, want);
  EXPECT_EQ(n, NUMICONFOLDERS);
  std::free(fmt);

  unitptr saved = guMenue;
  unitptr menu = ZelCreateMenuUnit(ZEL_MENU_COMMANDS, gacZelCommands);
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(ZelValuePin(menu, 0, ZEL_MENU_COMMANDS + NUMICONFOLDERS - 1), nullptr);
  giCurrentFolder = 0;
  ZelSetButtonForFolder(1, 0, ZEL_MENU_COMMANDS, menu);
  // Pressing the second folder's button shows that folder; the toggles are a
  // radio group, so the shown folder's button is released with it.
  int slot = NUMICONFOLDERS - 1;
  *ZelValuePin(menu, 0, ZEL_MENU_COMMANDS + slot) = 1;
  *ZelValuePin(menu, 0, ZEL_MENU_COMMANDS) = 0;
  EXPECT_EQ(ZelDoFolderButtonAction(ZEL_MENU_COMMANDS, gacZelCommands, menu), menu);
  EXPECT_EQ(giCurrentFolder, slot);
  EXPECT_EQ(gasIconWdw[ZEL_WDW_MODULES].shown, ZelIconBoxOfFolder(slot));
  EXPECT_EQ(std::string(gasIconWdw[ZEL_WDW_MODULES].title).rfind(gasFolders[slot].name, 0), 0u);
  EXPECT_NE(std::strstr(gasIconWdw[ZEL_WDW_MODULES].title, " [loadable"), nullptr);
  EXPECT_EQ(*ZelValuePin(menu, 0, ZEL_MENU_COMMANDS), 0);  // the other folder's button is released
  EXPECT_EQ(*ZelValuePin(menu, 0, ZEL_MENU_COMMANDS + slot), 1);
  // Releasing the shown folder's toggle alone keeps it shown and its toggle on.
  *ZelValuePin(menu, 0, ZEL_MENU_COMMANDS + slot) = 0;
  EXPECT_EQ(ZelDoFolderButtonAction(ZEL_MENU_COMMANDS, gacZelCommands, menu), menu);
  EXPECT_EQ(giCurrentFolder, slot);
  EXPECT_EQ(*ZelValuePin(menu, 0, ZEL_MENU_COMMANDS + slot), 1);
  ZelDisplayFolder(0);
  EXPECT_STREQ(gasIconWdw[ZEL_WDW_MODULES].title, "stdr 0.0 [compiled]");
  ZelRemoveMenuUnit(menu);
  guMenue = saved;
}

}  // namespace
