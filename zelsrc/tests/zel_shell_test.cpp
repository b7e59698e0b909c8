// Shell services without a display: titles drawn into icons (recorded), the
// circuit window's title, the file query of the Load dialog, temporary files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "canvas/titles.h"
#include "canvas/windows.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
#include "shell/circuits.h"
#include "shell/dialogs.h"
#include "shell/main_loop.h"
#include "shell/startup.h"
#include "shell/temp_files.h"
#include "zel_test_util.h"

namespace {

using Lines = std::vector<std::string>;

// Tests editor services without a display, reading results from recorded drawing primitives,
// returned titles, dialog fields and the file system. Titles are split into lines first, then
// drawn through an icon and read back by RecordedTexts. The dialog test queues its answers ahead,
// since the query takes them while it runs. Several tests change global editor state, such as the
// circuit window slot and the type display flag, and put it back before they end.
TEST(Titles, LinesBreakAtSeparators) {
  struct {
    // A bar, a dash or an underscore is dropped at the break, while a colon stays at the end of
    // its line. Short pieces are kept together, so ab_cd_efgh breaks only at its second
    // underscore, and a leading underscore makes no empty line.
    const char* text;
    Lines lines;
  } cases[] = {
      {"con|tainer", {"con", "tainer"}},
      {"a:bcdefghij", {"a:", "bcdefghij"}},
      {"ab_cd_efgh", {"ab_cd", "efgh"}},
      {"_init", {"init"}},
      {"plain", {"plain"}},
      {"long-name-x", {"long", "name", "x"}},
      {"first|ab_c", {"first", "ab_c"}},  // a short last piece stays whole
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ZelTitleLines(c.text), c.lines) << c.text;
}

// Returns each text with its y coordinate, in drawing order.
std::vector<std::pair<std::string, int>> RecordedTexts(int id) {
  std::vector<std::pair<std::string, int>> out;
  for (int i = 0; i < vok_recorded_count(id); ++i) {
    vok_prim p;
    // Button marks are single letters; titles here are longer.
    if (vok_recorded_prim(id, i, &p) && p.kind == VOK_PRIM_TEXT && std::strlen(p.text) > 1) out.push_back({p.text, p.pts[1]});
  }
  return out;
}

TEST(Titles, IconTitleIsDrawnLineByLine) {
  zt::SetUpEditor();
  int id = vok_open_window(0, 0, 400, 300, "titles");
  ASSERT_GE(id, 0);
  IconWindow& w = gasIconWdw[ZEL_WDW_CIRCUIT];
  // The slot is global, so a copy is kept and written back at the end.
  IconWindow saved = w;
  w.id = id;
  w.visible = 1;
  w.h = 300;
  gpsCurrentIconWdw = &w;
  unitptr unit = primitive_unit(VOK_HOST, ROOT);
  label(unit, "probe");
  unitptr icon = icon_unit(100, 100, nullptr, nullptr, nullptr, unit, guRootIcon);
  IconRecord* r = ZelIconRecord(icon);
  zel_set_iconlabel(icon, "con|tainer");
  r->unique_id = 4;
  // Empties the record so that the next read sees one drawing only.
  vok_record_reset(id);
  exec_icon_unit(icon);
  auto texts = RecordedTexts(id);
  ASSERT_EQ(texts.size(), 3u);
  // The lines go downward in steps of 15, from 148 to 133 to 118, with the serial line last.
  EXPECT_EQ(texts[0], std::make_pair(std::string("con"), 148));
  EXPECT_EQ(texts[1], std::make_pair(std::string("tainer"), 133));
  EXPECT_EQ(texts[2], std::make_pair(std::string("-4-"), 118));
  // A named icon shows its name underlined and no serial line.
  r->user_name = VokStrDup("named");
  vok_record_reset(id);
  exec_icon_unit(icon);
  texts = RecordedTexts(id);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].first, "named");
  // Type display: the runtime name of the wrapped unit and "#n".
  std::free(r->user_name);
  r->user_name = nullptr;
  giDisplayIconTypes = 1;
  w.shown = guRootIcon;
  vok_record_reset(id);
  exec_icon_unit(icon);
  texts = RecordedTexts(id);
  // Reset before the fatal check, which would leave the test at once and keep the flag set for
  // others.
  giDisplayIconTypes = 0;
  ASSERT_EQ(texts.size(), 2u);
  // The runtime name is cut at the #, which goes to the second line.
  std::string name = r->wrapped->name;
  EXPECT_EQ(texts[0].first, name.substr(0, name.find('#')));
  EXPECT_EQ(texts[1].first, "#" + name.substr(name.find('#') + 1));
  RemoveUnit(icon);
  gpsCurrentIconWdw = nullptr;
  w = saved;
  vok_winset(id);
  vok_winclose();
}

TEST(Titles, CircuitWindowTitle) {
  zt::SetUpEditor();
  giPrefSteps = 10;
  giPrefAdapt = 1;
  IconWindow& w = gasIconWdw[ZEL_WDW_CIRCUIT];
  unitptr saved = w.shown;
  w.shown = guRootIcon;
  // Without a circuit name its place stays empty; +a appears only while giPrefAdapt is set.
  EXPECT_EQ(ZelCircuitWdwTitleText(), "ZEL #0  : [10+a]");
  ZelSetCircuitName("some/dir/net.VOK");
  unitptr box = zt::MakeContainerIcon(guRootIcon, " a %i %n b %i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", {"a", "b"});
  zel_set_iconlabel(box, "my|box");
  ZelIconRecord(box)->serial = 3;
  unitptr inner = zt::MakeContainerIcon(box, nullptr, {});
  zel_set_iconlabel(inner, "in");
  ZelIconRecord(inner)->serial = 0;
  w.shown = box;
  giPrefAdapt = 0;
  // Only the last part of the path is shown, and the bar vanishes from the label. The two fields a
  // and b give variables 0 to 1.
  EXPECT_EQ(ZelCircuitWdwTitleText(), "ZEL #0 net.VOK : mybox[3] - 2 vars @0..1 defined [10]");
  w.shown = inner;
  EXPECT_EQ(ZelCircuitWdwTitleText(), "ZEL #0 net.VOK : mybox[3].in[0] [10]");
  giDisplayIconTypes = 1;
  EXPECT_EQ(ZelCircuitWdwTitleText(), "ZEL #0 ./net.VOK [10]");
  giDisplayIconTypes = 0;
  w.shown = saved;
  ZelSetCircuitName(nullptr);
  RemoveUnit(box);
}

TEST(FileQuery, DirectoryEntryMovesTheBrowser) {
  zt::SetUpEditor();
  vok_script_clear();
  std::string dir = zt::TempDir("query");
  mkdir((dir + "/sub").c_str(), 0700);
  unitptr w = makeQueryWdw("Load", kZelLoadFormat, 0);
  ASSERT_NE(w, nullptr);
  vok_input_wdw_strcpy(w, 1, (dir + "/\nsub\n").c_str());
  // Entry 5 is the selected file (0 browser, 1 filter, 2-4 modes).
  vok_script_answer("Load*", "5=\"sub/\" Ok");
  vok_script_answer("Load*", "5=\"net.VOK\" Ok");
  // One call uses up both answers: the directory moves the browser and asks again, the file name
  // ends the query.
  EXPECT_EQ(ZelQueryFile(w), 1);
  EXPECT_EQ(std::string(ZelTextOfField(w, 1)), dir + "/sub/\n../");  // the browser lists it
  EXPECT_STREQ(ZelTextOfField(w, 3), "net.VOK");
  // A directory that cannot be opened closes the dialog like a file name.
  vok_script_answer("Load*", "5=\"/nonexistent/\" Ok");
  EXPECT_EQ(ZelQueryFile(w), 1);
  vok_script_answer("Load*", "Cancel");
  EXPECT_EQ(ZelQueryFile(w), 0);
  // Nothing left over shows that no query returned before its last answer.
  EXPECT_EQ(vok_script_pending(), 0);
  remove_unit(w);
}

TEST(TempFiles, PrivateAndUnique) {
  std::string a, b;
  FILE* fa = ZelOpenTempFile(&a);
  FILE* fb = ZelOpenTempFile(&b);
  ASSERT_NE(fa, nullptr);
  ASSERT_NE(fb, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind("/tmp/zel", 0), 0u);
  struct stat st {};
  ASSERT_EQ(stat(a.c_str(), &st), 0);
  // Only the owner may read and write.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::fputs("icon block", fa);
  // Going back to the start is also what C requires between writing and reading on one stream.
  std::rewind(fa);
  char buf[32] = {};
  ASSERT_NE(std::fgets(buf, sizeof buf, fa), nullptr);
  EXPECT_STREQ(buf, "icon block");
  ZelCloseTempFile(fa, a);
  ZelCloseTempFile(fb, b);
  // Closing deletes the file too.
  EXPECT_NE(access(a.c_str(), F_OK), 0);
  EXPECT_NE(access(b.c_str(), F_OK), 0);
}

}  // namespace
