// Adding and editing notes through the Edit_Note dialog (scripted answers),
// and the Add Note command with its sticky action.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/annotations.h"
#include "canvas/note_edit.h"
#include "canvas/windows.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
#include "model/install.h"
#include "shell/circuits.h"
#include "shell/commands.h"
#include "canvas/events.h"
#include "shell/main_loop.h"
#include "shell/menu.h"
#include "zel_test_util.h"

namespace {

using zt::Said;

// Entries of the Edit_Note dialog as the script counts them.
// 0 title, 1 comment, 2 alignment, 3 placement, 4 length, 5 point|bullet,
// 6 C-Comment, 7 Small|Tall, 8 Delete, 9 Cancel, 10 Ok.

class NoteEditing : public ::testing::Test {
 protected:
  void SetUp() override {
    zt::SetUpEditor();
    vok_script_clear();
    zt::CaptureMessages();
    icon = guRootIcon;
    gasIconWdw[ZEL_WDW_CIRCUIT].shown = icon;
    ZelMakeCircuitUnmodifyable(0);
  }
  void TearDown() override {
    zt::ReleaseMessages();
    ZelRegisterStickyAction(nullptr, nullptr);
    ZelMakeCircuitUnmodifyable(0);
    EXPECT_EQ(vok_script_pending(), 0);
    vok_script_clear();
    while (guRootIcon->last) RemoveUnit(guRootIcon->last);
  }
  AnnotationRecord* Rec() { return ZelAnnotationRecord(ZelAnnotationUnitOf(icon)); }
  unitptr icon = nullptr;
};

TEST_F(NoteEditing, AddANoteThroughItsDialog) {
  vok_script_answer("Edit_Note*", "0=\"My title\" 1=\"a comment\" 2=2 3=1 4=1 5=1 Ok");
  EXPECT_EQ(ZelAddAnnotation(120, 340, icon), 0);
  AnnotationRecord* r = Rec();
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->n, 1);
  EXPECT_EQ(r->x[0], 120);
  EXPECT_EQ(r->y[0], 340);
  EXPECT_STREQ(r->title[0], "My title");
  EXPECT_STREQ(r->comment[0], "a comment");
  EXPECT_EQ(r->attr[0], 86u);  // left, below, medium, bullet
  EXPECT_EQ(icon->last, r->unit);
  EXPECT_EQ(giEditAnnotationAlreadyInvoked, 0);

  // On the note's text or anchor: that note is edited, none added.
  vok_script_answer("Edit_Note*", "0=\"Changed\" 6=1 Ok");
  int x0, y0, x1, y1;
  getAnnoteFrameOrBoundingBox(&x0, &y0, &x1, &y1, nullptr, 0, r, nullptr);
  EXPECT_EQ(ZelAddAnnotation((x0 + x1) / 2, (y0 + y1) / 2, icon), 0);
  ASSERT_EQ(r->n, 1);
  EXPECT_STREQ(r->title[0], "Changed");
  EXPECT_STREQ(r->comment[0], "a comment");
  EXPECT_EQ(r->attr[0], 86u | 0x100u);
  vok_script_answer("Edit_Note*", "1=\"other\" Ok");
  EXPECT_EQ(ZelAddAnnotation(121, 341, icon), 0);
  EXPECT_EQ(r->n, 1);
  EXPECT_STREQ(r->comment[0], "other");

  // A second note elsewhere.
  vok_script_answer("Edit_Note*", "0=\"second\" Ok");
  EXPECT_EQ(ZelAddAnnotation(500, 100, icon), 1);
  EXPECT_EQ(r->n, 2);
  EXPECT_EQ(ZelGetNumAnnotationsInQueue(icon), 1);
}

TEST_F(NoteEditing, CancelOfANewNoteRemovesItAndTheEmptyUnit) {
  vok_script_answer("Edit_Note*", "0=\"typed\" Cancel");
  EXPECT_EQ(ZelAddAnnotation(50, 50, icon), -1);
  EXPECT_EQ(ZelAnnotationUnitOf(icon), nullptr);

  // With other notes, the cancelled new one goes and the unit stays.
  vok_script_answer("Edit_Note*", "0=\"kept\" Ok");
  ZelAddAnnotation(50, 50, icon);
  vok_script_answer("Edit_Note*", "0=\"typed\" Cancel");
  EXPECT_EQ(ZelAddAnnotation(300, 300, icon), -1);
  ASSERT_NE(Rec(), nullptr);
  EXPECT_EQ(Rec()->n, 1);
  EXPECT_STREQ(Rec()->title[0], "kept");

  // Cancel on an existing note restores its title and attributes.
  vok_script_answer("Edit_Note*", "0=\"changed\" 2=1 Cancel");
  EXPECT_EQ(ZelAddAnnotation(51, 51, icon), 0);
  EXPECT_STREQ(Rec()->title[0], "kept");
  EXPECT_EQ(Rec()->attr[0] & 0x3u, 0u);
}

TEST_F(NoteEditing, BlankTitleKeepsTheDialogOpen) {
  vok_script_answer("Edit_Note*", "0=\"  \" Ok");
  vok_script_answer("Info*", "Ok");
  vok_script_answer("Edit_Note*", "0=\"now\" Ok");
  EXPECT_EQ(ZelAddAnnotation(10, 10, icon), 0);
  ASSERT_NE(Rec(), nullptr);
  EXPECT_STREQ(Rec()->title[0], "now");
}

TEST_F(NoteEditing, DeleteButtonAndDialogSize) {
  vok_script_answer("Edit_Note*", "0=\"doomed\" Ok");
  ZelAddAnnotation(10, 10, icon);
  vok_script_answer("Edit_Note*", "Delete");
  EXPECT_EQ(ZelAddAnnotation(10, 10, icon), -1);
  EXPECT_EQ(ZelAnnotationUnitOf(icon), nullptr);

  // Tall, then Small again: the entries typed before survive the new dialog.
  vok_script_answer("Edit_Note*", "0=\"kept across\" 1=\"long comment\" 7=1");
  vok_script_answer("Edit_Note*", "3=2");
  vok_script_answer("Edit_Note*", "7=0");
  vok_script_answer("Edit_Note*", "Ok");
  EXPECT_EQ(ZelAddAnnotation(10, 10, icon), 0);
  ASSERT_NE(Rec(), nullptr);
  EXPECT_STREQ(Rec()->title[0], "kept across");
  EXPECT_STREQ(Rec()->comment[0], "long comment");
  EXPECT_EQ(Rec()->attr[0], 0x8u);
}

TEST_F(NoteEditing, SpecialTitles) {
  // A command title forces alignment and placement to 0.
  vok_script_answer("Edit_Note*", "0=\"@COMMAND RUN\" 2=2 3=2 Ok");
  ZelAddAnnotation(10, 10, icon);
  ASSERT_NE(Rec(), nullptr);
  EXPECT_EQ(Rec()->attr[0], 0x600u);
  // A manual note is drawn without pointer; an ordinary title clears that.
  vok_script_answer("Edit_Note*", "0=\"MANPAGE demo\" Ok");
  ZelAddAnnotation(300, 10, icon);
  EXPECT_EQ(Rec()->attr[1], 0x200u);
  vok_script_answer("Edit_Note*", "0=\"plain\" Ok");
  ZelAddAnnotation(301, 11, icon);
  EXPECT_EQ(Rec()->attr[1], 0u);
}

TEST_F(NoteEditing, UnmodifiableCircuit) {
  vok_script_answer("Edit_Note*", "0=\"original\" Ok");
  ZelAddAnnotation(10, 10, icon);
  ZelMakeCircuitUnmodifyable(1);
  // Every ending restores what the dialog started with; Delete does nothing.
  vok_script_answer("Edit_Note*", "0=\"other\" Ok");
  EXPECT_EQ(ZelAddAnnotation(10, 10, icon), 0);
  EXPECT_STREQ(Rec()->title[0], "original");
  vok_script_answer("Edit_Note*", "Delete");
  EXPECT_EQ(ZelAddAnnotation(10, 10, icon), 0);
  EXPECT_EQ(Rec()->n, 1);

  // The command refuses with its alert and registers nothing.
  ZelCmdAddNote(nullptr);
  EXPECT_TRUE(Said("Unable to add any annotations to circuit!"));
  EXPECT_EQ(ZelRegisteredAction(), nullptr);
}

TEST_F(NoteEditing, AddNoteCommandAndItsStickyAction) {
  unitptr saved = guMenue;
  unitptr menu = ZelCreateMenuUnit(ZEL_MENU_COMMANDS, gacZelCommands);
  ASSERT_NE(menu, nullptr);
  // Inert while Hide is pressed.
  *ZelValuePin(menu, 0, ZEL_CMD_ADDNOTE) = 1;
  *ZelValuePin(menu, 0, ZEL_CMD_HIDE) = 1;
  ZelDispatchCommands(menu);
  EXPECT_EQ(ZelRegisteredAction(), nullptr);
  *ZelValuePin(menu, 0, ZEL_CMD_HIDE) = 0;
  ZelDispatchCommands(menu);
  EXPECT_EQ(ZelRegisteredAction(), FinishAddNote);
  EXPECT_EQ(ZelActionIsSticky(), 1);
  EXPECT_FALSE(Said("not available"));

  // Other buttons, releases and other windows leave it registered.
  EditorEvent ev{};
  ev.code = ButtonPress;
  ev.button = 3;
  ev.wdw = &gasIconWdw[ZEL_WDW_CIRCUIT];
  ev.x = 200;
  ev.y = 150;
  ZelRunRegisteredAction(&ev);
  ev.button = 1;
  ev.wdw = &gasIconWdw[ZEL_WDW_MODULES];
  ZelRunRegisteredAction(&ev);
  ev.wdw = &gasIconWdw[ZEL_WDW_CIRCUIT];
  ev.code = ButtonRelease;
  ZelRunRegisteredAction(&ev);
  EXPECT_EQ(ZelRegisteredAction(), FinishAddNote);
  EXPECT_EQ(ZelAnnotationUnitOf(icon), nullptr);

  // Button 1 in the Circuit window adds the note there and clears the action.
  ev.code = ButtonPress;
  vok_script_answer("Edit_Note*", "0=\"from the command\" Ok");
  ZelRunRegisteredAction(&ev);
  EXPECT_EQ(ZelRegisteredAction(), nullptr);
  ASSERT_NE(Rec(), nullptr);
  EXPECT_EQ(Rec()->x[0], 200);
  EXPECT_EQ(Rec()->y[0], 150);
  EXPECT_STREQ(Rec()->title[0], "from the command");

  ZelRemoveMenuUnit(menu);
  guMenue = saved;
}

}  // namespace
