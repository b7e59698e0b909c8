// Wrapping selected icons into a new container and back, swapping two icons,
// and moving icons out of a container with their wires: the interfaces made,
// the wires outside and inside, the undo file, the refusals, and that every
// input pin is fed by the same pin before and after.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "canvas/events.h"
#include "canvas/canvas_hooks.h"
#include "canvas/hot_zones.h"
#include "canvas/pointer_actions.h"
#include "canvas/selection.h"
#include "canvas/windows.h"
#include "canvas/wrap.h"
#include "folders/folders.h"
#include "model/fields.h"
#include "model/icons.h"
#include "model/variables.h"
#include "model/wires.h"
#include "shell/circuit_file.h"
#include "shell/circuits.h"
#include "shell/load.h"
#include "shell/temp_files.h"
#include "zel_test_util.h"
#include "zel_wire_check.h"

namespace {

// A path that cannot be opened gives an empty string, so the content checks on the result fail
// with a plain mismatch.
std::string Slurp(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The pin that finally feeds p: writers followed through container fields.
vok_pin* Feeder(vok_pin* p) {
  // An unconnected pin gives null, since the loop then has nothing to follow. For a source outside
  // wired into container S and from S to an icon, the icon's pin is written by S's field pin,
  // which is written by the source's pin, and that last one is returned. The limit of 100 steps
  // ends the walk if writers ever form a ring.
  vok_pin* q = p->writer;
  for (int n = 0; q && q->writer && n < 100; ++n) q = q->writer;
  return q;
}

// The test for an icon must come first, because callers walk child lists that hold wires as well,
// and those have no business in ZelWrappedUnit here.
bool IsContainerIcon(unitptr icon) { return isIconUnit(icon) && ZelIsContainerOrThreadBox(ZelWrappedUnit(icon)); }

// Every input pin of the non-container icons below icon, with its feeder.
void Feeds(unitptr icon, std::map<vok_pin*, vok_pin*>* m) {
  // Fields of containers get no entry of their own; containers are only descended into. So adding
  // or removing a container leaves the map unchanged as long as the wiring is equivalent. The keys
  // and values are pin addresses, which means a comparison also demands that the icons were moved
  // and not made anew.
  for (unitptr s = icon->first; s; s = s->next) {
    if (!isIconUnit(s)) continue;
    if (IsContainerIcon(s)) {
      Feeds(s, m);
      continue;
    }
    unitptr u = ZelWrappedUnit(s);
    for (int i = 0; u && i < u->ninp; ++i)
      for (int k = 0; k < u->inp[i]->npins; ++k) (*m)[u->inp[i]->pins[k]] = Feeder(u->inp[i]->pins[k]);
  }
}
// Taken before an operation and compared afterwards, this map shows whether any input below the
// root lost its source, gained one or got another.
std::map<vok_pin*, vok_pin*> Feeds() {
  std::map<vok_pin*, vok_pin*> m;
  Feeds(guRootIcon, &m);
  return m;
}

// The circuit text with its WIRE entries sorted.
std::string WiresSorted(const std::string& text) {
  // An entry is two lines, the WIRE line and the connections on the next one, and they are sorted
  // as one string so that they stay together. All other lines keep their order, so two texts that
  // differ only in the order of their wires compare equal.
  std::istringstream in(text);
  std::vector<std::string> wires;
  std::string rest, line;
  while (std::getline(in, line)) {
    if (line.rfind("WIRE ", 0) == 0) {
      std::string conn;
      std::getline(in, conn);
      wires.push_back(line + "\n" + conn);
    } else {
      rest += line + "\n";
    }
  }
  std::sort(wires.begin(), wires.end());
  for (const std::string& w : wires) rest += w + "\n";
  return rest;
}

// Global because the info_box hook is a plain function pointer and cannot carry a fixture object.
// SetUp empties it for each test.
std::vector<std::string> g_boxes;
// A null text is stored as an empty string, so the number of entries still equals the number of
// boxes shown.
unitptr record_box(const char* text) {
  g_boxes.push_back(text ? text : "");
  return nullptr;
}

// Each test starts with an empty circuit shown in the circuit window and with a temporary
// directory as working directory. The helpers build circuits through the same creation calls as
// the editor, with the dialogs answered by script, so an answer has to be queued before the icon
// that asks for it is created.
class Wrap : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(zt::LoadTestFolder(), nullptr);
    ZelInstallCircuitReader();
    vok_script_clear();
    dir_ = zt::TempDir("wrap");
    char cwd[4096];
    ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
    old_cwd_ = cwd;
    // Saved writes under relative names, so the change of directory keeps its files inside the
    // directory that TearDown removes.
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    ZelSetCurrentCircuit(0);
    ZelCmdClear(1);
    Show(guRootIcon);
    // The hook belongs to the whole process; the old value is kept so that TearDown can put it
    // back.
    saved_info_box_ = gZelCanvasHooks.info_box;
    gZelCanvasHooks.info_box = record_box;
    g_boxes.clear();
    // Capturing starts last, after the loading and clearing above, because some tests expect the
    // list of messages to be empty.
    zt::CaptureMessages();
  }
  void TearDown() override {
    zt::ReleaseMessages();
    gZelCanvasHooks.info_box = saved_info_box_;
    // A test that stops early may leave failures armed; they must not reach the next test.
    ZelFailNextTempFiles(0);
    ZelDisableUndo();
    vok_script_clear();
    // The window goes back to the root before the clear, so that it does not show a container that
    // is about to disappear.
    Show(guRootIcon);
    ZelCmdClear(1);
    // The process has to leave the directory before it is deleted, and later tests need a working
    // directory that exists.
    EXPECT_EQ(::chdir(old_cwd_.c_str()), 0);
    std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
  static void Show(unitptr c) { gasIconWdw[ZEL_WDW_CIRCUIT].shown = c; }
  // The answer fills the creation dialog by item number: 0 and 1 are the counts of input and
  // output fields, 2 and 3 the pins in each of those, 4 the length of a float vector. With both
  // counts 0 and vec 3, the vector is field 0 on its side, which is how the interface cases use
  // it.
  static unitptr Pins(unitptr host, int x, int y, int nin, int nout, int inpins = 1, int outpins = 1, int vec = 0) {
    std::string a = "0=" + std::to_string(nin) + " 1=" + std::to_string(nout) + " 2=" + std::to_string(inpins) +
                    " 3=" + std::to_string(outpins) + " 4=" + std::to_string(vec) + " 5=0 Ok";
    vok_script_answer("Create_Unit*", a.c_str());
    unitptr icon = icon_unit(x, y, "pins", nullptr, nullptr, nullptr, host);
    EXPECT_NE(icon, nullptr);
    // The call names only the host, not the icon, so it has to follow the creation before anything
    // else is added there.
    RepositionLastIcon(host);
    return icon;
  }
  // The program becomes part of a quoted answer, so quotes and backslashes in it need one more
  // level of escaping than in the program itself. Two dialogs come up here, and both answers must
  // be waiting.
  static unitptr Prog(unitptr host, int x, int y, const char* program) {
    vok_script_answer("Create_Unit*", (std::string("0=\"") + program + "\" Ok").c_str());
    vok_script_answer("Parameters*", "Ok");
    unitptr icon = icon_unit(x, y, "prog_unit", nullptr, nullptr, nullptr, host);
    EXPECT_NE(icon, nullptr) << program;
    RepositionLastIcon(host);
    return icon;
  }
  // A container icon in host with interface fields of the formats.
  static unitptr Box(unitptr host, int x, int y, const std::vector<const char*>& in,
                     const std::vector<const char*>& out) {
    vok_script_answer("Create_Unit*", "Ok");
    vok_script_answer("Parameters*", "0=\"box\" Ok");
    unitptr c = icon_unit(x, y, "container", nullptr, nullptr, nullptr, host);
    EXPECT_NE(c, nullptr);
    if (!c) return nullptr;
    RepositionLastIcon(host);
    // Only the fields asked for.
    for (int side : {0, 1})
      while (side ? ZelWrappedUnit(c)->nout : ZelWrappedUnit(c)->ninp) ZelRemoveField(0, side, c);
    // The index passed is the position of the new field, so field k ends up with the k-th format
    // of the list and tests can address it by that number.
    for (size_t k = 0; k < in.size(); ++k) ZelAddField(static_cast<int>(k), in[k], 0, c);
    for (size_t k = 0; k < out.size(); ++k) ZelAddField(static_cast<int>(k), out[k], 1, c);
    return c;
  }
  static vok_field* In(unitptr icon, int k) { return ZelWrappedUnit(icon)->inp[k]; }
  static vok_field* Out(unitptr icon, int k) { return ZelWrappedUnit(icon)->out[k]; }
  // A wire in host; a container end uses its inside field when host is the container.
  static unitptr Wire(unitptr a, int fa, unitptr b, int fb, unitptr host) {
    // Seen from inside, a container's input field is a source and its output field a destination,
    // the reverse of the view from outside. Wire(mid, 0, C, 0, C) therefore ends at C's output
    // field 0, while Wire(C, 0, reader, 0, guRootIcon) starts from that same field.
    vok_field* from = a == host ? In(a, fa) : Out(a, fa);
    vok_field* to = b == host ? Out(b, fb) : In(b, fb);
    // With 2 as the sixth argument the pins need no further call to be connected. The test with
    // 150 icons passes 0 instead and joins single pins with AddConnectionFromTo.
    unitptr w = wire_unit(a, b, from, to, 0, 2, host);
    EXPECT_NE(w, nullptr);
    RepositionLastIcon(host);
    return w;
  }
  // The old selection has to go first, because ZelSelectIcon adds to what is selected and the
  // operations act on the whole selection.
  static void Select(unitptr host, const std::vector<unitptr>& icons) {
    ZelDeselectAllSubicons(host);
    guSelectedIcon = nullptr;
    for (unitptr i : icons) ZelSelectIcon(i);
  }
  // Counts direct children only; what lies inside a container in host is not included.
  static int Count(unitptr host, bool wires) {
    int n = 0;
    for (unitptr s = host->first; s; s = s->next) n += wires ? isWireUnit(s) : isIconUnit(s);
    return n;
  }
  static unitptr LastIcon(unitptr host) {
    for (unitptr s = host->last; s; s = s->prev)
      if (isIconUnit(s)) return s;
    return nullptr;
  }
  // Returns the first container directly in host, or null. Needed where an operation may replace a
  // container, so that an older pointer to it can no longer be used.
  static unitptr ContainerIn(unitptr host) {
    for (unitptr s = host->first; s; s = s->next)
      if (IsContainerIcon(s)) return s;
    return nullptr;
  }
  // Gives inputs, then outputs, with colons between fields: two scalar inputs and one output read
  // "{s1:s1}{s1}", and an empty side reads "{}".
  static std::string Formats(unitptr icon) {
    unitptr u = ZelWrappedUnit(icon);
    std::string s = "{";
    for (int k = 0; k < u->ninp; ++k) s += std::string(k ? ":" : "") + fmt_of_f(u->inp[k]);
    s += "}{";
    for (int k = 0; k < u->nout; ++k) s += std::string(k ? ":" : "") + fmt_of_f(u->out[k]);
    return s + "}";
  }
  static std::string Saved(const char* name = "saved") {
    EXPECT_EQ(ZelSaveCircuitTo(guRootIcon, name, "W", 0), 1);
    return Slurp(std::string(name) + ".VOK");
  }
  // Both parts must occur in the same message, so an alert of another kind does not count.
  static bool Alerted(const char* part) {
    for (const std::string& m : zt::Messages())
      if (m.find("Alert:") != std::string::npos && m.find(part) != std::string::npos) return true;
    return false;
  }
  std::string dir_, old_cwd_;
  unitptr (*saved_info_box_)(const char*) = nullptr;
};

// ---- wrap ------------------------------------------------------------------------

TEST_F(Wrap, OneIconBetweenASourceAndTheOutputGetsOneFieldEachSideAndUnwrapsBack) {
  // The path is src to mid to C's output to reader, so mid has one crossing wire on each side.
  unitptr C = Box(guRootIcon, 200, 200, {}, {"s1"});
  unitptr src = Pins(C, 50, 100, 0, 1);
  unitptr mid = Pins(C, 150, 100, 1, 1);
  Wire(src, 0, mid, 0, C);
  Wire(mid, 0, C, 0, C);
  unitptr reader = Pins(guRootIcon, 400, 200, 1, 0);
  Wire(C, 0, reader, 0, guRootIcon);
  const auto feeds = Feeds();
  const std::string before = Saved();
  // The wrap takes no arguments; it works from the shown container and the selection, so both are
  // set first.
  Show(C);
  Select(C, {mid});
  unitptr N = ZelWrapSelectedUnits();
  ASSERT_NE(N, nullptr);
  EXPECT_EQ(N->host, C);
  EXPECT_EQ(mid->host, N);
  EXPECT_EQ(guContainer, N);
  EXPECT_EQ(Formats(N), "{s1}{s1}");
  EXPECT_TRUE(zt::Messages().empty()) << zt::Messages().front();
  // C now holds src and N; mid is counted inside N. The two wires in C are src to N and N to C's
  // output, and the two in N join its fields to mid.
  EXPECT_EQ(Count(C, false), 2);
  EXPECT_EQ(Count(C, true), 2);
  EXPECT_EQ(Count(N, true), 2);
  zt::ExpectConsistent(guRootIcon);
  EXPECT_EQ(Feeds(), feeds);
  EXPECT_NE(Saved().find("INTERFACE:   {s1}{s1}\nLABEL:       con|tainer"), std::string::npos);
  // The undo file holds the two crossing wires.
  ASSERT_FALSE(gpcUndoFile.empty());
  EXPECT_EQ(Slurp(gpcUndoFile).substr(0, 2), "2\n");

  // Unwrap: the same icons and wires.
  const std::string undo = gpcUndoFile;
  // The path was copied above because the unwrap empties gpcUndoFile, and the copy is needed to
  // check that the file itself is gone.
  ZelUnwrapUnits();
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_EQ(mid->host, C);
  EXPECT_EQ(Count(C, false), 2);
  EXPECT_TRUE(gpcUndoFile.empty());
  EXPECT_NE(::access(undo.c_str(), F_OK), 0) << "undo file left behind";
  zt::ExpectConsistent(guRootIcon);
  EXPECT_EQ(Feeds(), feeds);
  // Wires may come back at another place in the list, hence the sorting. Everything else in the
  // saved text, the order of icons included, must match exactly.
  EXPECT_EQ(WiresSorted(Saved()), WiresSorted(before));

  // Nothing more to undo.
  ZelUnwrapUnits();
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_NE(g_boxes[0].find("no previous op that can be undone"), std::string::npos);
}

// Interfaces from the readers of the selected icons: one field per source
// field, one pin per source pin, float vectors and their scalar readers.
TEST_F(Wrap, InterfacesFollowTheSourcePinsAndTheirReaders) {
  struct Case {
    const char* name;
    int src_pins, src_vec;       // the source icon's output field 0: s<n>, or f<vec> as field 1
    int reader_pins, reader_vec;  // the readers' input field
    int readers;                  // selected icons reading
    bool whole;                   // the wire joins the whole source field
    const char* interface;
  } cases[] = {
      {"two readers of one pin", 1, 0, 1, 0, 2, false, "{s1}{}"},
      {"two pins of one field", 2, 0, 2, 0, 1, true, "{s2}{}"},
      {"scalars reading a vector", 0, 3, 3, 0, 1, true, "{f3}{}"},
      {"a vector reading scalars", 3, 0, 0, 3, 1, true, "{s3}{}"},
  };
  // The expected interface follows the source's format and not the reader's: three scalar pins
  // reading an f3 give {f3}, and a vector reading three scalars gives {s3}.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZelCmdClear(1);
    Show(guRootIcon);
    unitptr src = c.src_vec ? Pins(guRootIcon, 50, 100, 0, 0, 1, 1, c.src_vec) : Pins(guRootIcon, 50, 100, 0, 1, 1, c.src_pins);
    std::vector<unitptr> readers;
    for (int k = 0; k < c.readers; ++k) {
      unitptr r = c.reader_vec ? Pins(guRootIcon, 200, 100 + 100 * k, 0, 0, 1, 1, c.reader_vec)
                               : Pins(guRootIcon, 200, 100 + 100 * k, 1, 0, c.reader_pins);
      unitptr w = wire_unit(src, r, Out(src, 0), In(r, 0), 0, 2, guRootIcon);
      ASSERT_NE(w, nullptr);
      RepositionLastIcon(guRootIcon);
      readers.push_back(r);
    }
    const auto feeds = Feeds();
    // An input left unconnected here would be null in both maps, and the comparison of feeds would
    // then prove nothing.
    for (unitptr r : readers)
      for (int k = 0; k < In(r, 0)->npins; ++k) ASSERT_NE(In(r, 0)->pins[k]->writer, nullptr) << "pin " << k;
    int flag = 0;
    Select(guRootIcon, readers);
    // Readers are counted by icon for a single source pin. In the case of two pins in one field,
    // pin 0 has one reader, although the wire joins both pins.
    EXPECT_EQ(NumReaders(&flag, Out(src, 0)->pins[0], guRootIcon), c.readers);
    // The flag is expected in just one case, the vector that reads scalar pins.
    EXPECT_EQ(flag, c.reader_vec > 0 && c.src_pins > 0 ? 1 : 0);
    unitptr N = ZelWrapSelectedUnits();
    ASSERT_NE(N, nullptr);
    EXPECT_EQ(Formats(N), c.interface);
    // Two icons reading the same pin share one wire outside and one field; the split happens
    // inside, with one wire for each reader.
    EXPECT_EQ(Count(guRootIcon, true), 1);
    EXPECT_EQ(Count(N, true), c.readers);
    zt::ExpectConsistent(guRootIcon);
    EXPECT_EQ(Feeds(), feeds);
  }
}

// Icons that use the container's variables take its dialog along.
TEST_F(Wrap, TheNewContainerGetsTheDialogOfTheVariablesItsIconsUse) {
  const std::string fmt = std::string(" gain %40t %n") + " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
  unitptr C = Box(guRootIcon, 200, 200, {}, {});
  zt::GiveUserDialog(C, fmt.c_str(), {"gain"});
  IconRecord* r = ZelIconRecord(C);
  r->user_dialog_fmt = VokStrDup(fmt.c_str());
  // The value contains quotes, so the copy into the new container is also checked for text that
  // needs escaping. It is written to output field 1, pin 0, the place read back after the wrap.
  VokOutStrCpy(r->user_dialog, 1, 0, "G \"2\"");
  vok_set_widgets(r->user_dialog, -1);
  // This has to come before the icon is created, since "@0" in its answer stands for variable slot
  // 0 of C, here "gain". The call with null afterwards ends that lookup.
  ZelResolveVarsWithSlotsOf(C);
  vok_script_answer("Create_Unit*", "0=\"@0\" 1=\"plain\" Ok");
  unitptr t = icon_unit(100, 100, "texts", nullptr, nullptr, nullptr, C);
  ASSERT_NE(t, nullptr);
  ZelResolveVarsWithSlotsOf(nullptr);
  Show(C);
  Select(C, {t});
  // Messages from building the circuit are dropped, so the check for silence covers the wrap
  // alone.
  zt::ClearMessages();
  unitptr N = ZelWrapSelectedUnits();
  ASSERT_NE(N, nullptr);
  EXPECT_TRUE(zt::Messages().empty()) << zt::Messages().front();
  IconRecord* n = ZelIconRecord(N);
  ASSERT_NE(n->user_dialog, nullptr);
  // Only the beginning is compared, which allows the stored format to continue after the text of
  // fmt.
  EXPECT_EQ(std::string(n->user_dialog_fmt).substr(0, fmt.size()), fmt);
  ASSERT_EQ(n->nvars, 1);
  EXPECT_STREQ(n->var_names[0], "gain");
  EXPECT_STREQ(static_cast<const char*>(n->user_dialog->out[1]->pins[0]->val), "G \"2\"");
  EXPECT_STREQ(n->label, "con|tainer");
}

// The wire from src to a crosses the edge of the selection, and the one from a to b lies wholly
// inside. So only the first needs a field and an undo entry, and a's output gets no field because
// b is its sole reader.
TEST_F(Wrap, AWireBetweenSelectedIconsMovesInUnchangedAndIsNotInTheUndoFile) {
  unitptr src = Pins(guRootIcon, 50, 100, 0, 1);
  unitptr a = Pins(guRootIcon, 150, 100, 1, 1);
  unitptr b = Pins(guRootIcon, 250, 100, 1, 0);
  Wire(src, 0, a, 0, guRootIcon);
  unitptr inner = Wire(a, 0, b, 0, guRootIcon);
  // The shape is copied by value, because the wire's own record is what the wrap could change.
  WireShape shape = *ZelWireRecord(inner)->shape;
  const auto feeds = Feeds();
  Select(guRootIcon, {a, b});
  unitptr N = ZelWrapSelectedUnits();
  ASSERT_NE(N, nullptr);
  EXPECT_EQ(inner->host, N);
  EXPECT_EQ(ZelWireRecord(inner)->shape->x, shape.x);
  EXPECT_EQ(ZelWireRecord(inner)->shape->y, shape.y);
  EXPECT_EQ(Formats(N), "{s1}{}");
  std::string undo = Slurp(gpcUndoFile);
  EXPECT_EQ(undo.substr(0, 2), "1\n") << undo;
  size_t n = 0;
  for (size_t p = undo.find("WIRE"); p != std::string::npos; p = undo.find("WIRE", p + 1)) ++n;
  EXPECT_EQ(n, 1u) << undo;
  EXPECT_EQ(Feeds(), feeds);
  zt::ExpectConsistent(guRootIcon);
}

TEST_F(Wrap, MoreThanTwentyFiveItemsOnASideAreRefused) {
  // Sources with 8, 8, 8 and the rest of the output fields, each field read
  // by its own input field of a selected icon: one item per field.
  for (int items : {25, 26}) {
    SCOPED_TRACE(items);
    ZelCmdClear(1);
    Show(guRootIcon);
    zt::ClearMessages();
    std::vector<unitptr> selected;
    // For 26 items left runs 26, 18, 10, 2, which gives icons with 8, 8, 8 and 2 fields; for 25
    // the last one has 1.
    for (int i = 0, left = items; left > 0; ++i, left -= 8) {
      int n = std::min(left, 8);
      unitptr s = Pins(guRootIcon, 50, 100 + 60 * i, 0, n);
      unitptr r = Pins(guRootIcon, 300, 100 + 60 * i, n, 0);
      for (int k = 0; k < n; ++k) Wire(s, k, r, k, guRootIcon);
      selected.push_back(r);
    }
    const int wires = Count(guRootIcon, true);
    const std::string undo = gpcUndoFile;
    Select(guRootIcon, selected);
    unitptr N = ZelWrapSelectedUnits();
    EXPECT_EQ(N != nullptr, items == 25);
    EXPECT_EQ(Alerted("too many inputs or outputs required!"), items == 26);
    // The checks below hold for a refusal, which must leave wires, hosts and the name of the undo
    // file as they were.
    if (N) continue;
    EXPECT_EQ(Count(guRootIcon, true), wires);
    EXPECT_EQ(gpcUndoFile, undo);
    for (unitptr r : selected) EXPECT_EQ(r->host, guRootIcon);
  }
}

TEST_F(Wrap, AnEditAfterTheWrapLeavesNothingToUndo) {
  unitptr src = Pins(guRootIcon, 50, 100, 0, 1);
  unitptr a = Pins(guRootIcon, 150, 100, 1, 1);
  Wire(src, 0, a, 0, guRootIcon);
  Select(guRootIcon, {a});
  unitptr N = ZelWrapSelectedUnits();
  ASSERT_NE(N, nullptr);
  const std::string undo = gpcUndoFile;
  // The file must exist now, or its absence after the drag would say nothing.
  ASSERT_EQ(::access(undo.c_str(), F_OK), 0);
  // A drag of the source icon in the circuit window.
  IconWindow* w = &gasIconWdw[ZEL_WDW_CIRCUIT];
  const char* actions = w->actions;
  // The window's action string is replaced for the drag alone and put back afterwards, since the
  // window outlives this test.
  w->actions = "m";
  EditorEvent ev{};
  ev.code = ButtonPress;
  ev.button = 1;
  ev.x = 60;
  ev.y = 110;
  ev.wdw = w;
  // Press and release are delivered as two calls. The press at (60, 110) is near the icon's
  // position (50, 100), and the release lies 100 lower, so this is a real move and not a click.
  DragIconAction(&ev, src);
  ev.code = ButtonRelease;
  ev.x = 60;
  ev.y = 210;
  DragIconAction(&ev, src);
  w->actions = actions;
  EXPECT_TRUE(gpcUndoFile.empty());
  EXPECT_NE(::access(undo.c_str(), F_OK), 0);
  Select(N, {a});
  ZelUnwrapUnits();
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_NE(g_boxes[0].find("no previous op that can be undone"), std::string::npos);
  // With the undo gone the unwrap shows its box and changes nothing, so the icon is still inside
  // N.
  EXPECT_EQ(a->host, N);
}

TEST_F(Wrap, TemporaryFilesThatCannotBeMade) {
  unitptr src = Pins(guRootIcon, 50, 100, 0, 1);
  unitptr a = Pins(guRootIcon, 150, 100, 1, 1);
  Wire(src, 0, a, 0, guRootIcon);
  const auto feeds = Feeds();
  // No undo file: the wrap is done without undo.
  Select(guRootIcon, {a});
  // One failure hits the undo file, which is asked for first; the file used to copy the icons can
  // still be made. With two failures, further down, both are refused and the wrap gives up before
  // it touches the circuit.
  ZelFailNextTempFiles(1);
  unitptr N = ZelWrapSelectedUnits();
  ASSERT_NE(N, nullptr);
  EXPECT_TRUE(Alerted("cannot write temp file for undo!"));
  EXPECT_TRUE(gpcUndoFile.empty());
  EXPECT_EQ(Feeds(), feeds);
  Select(N, {a});
  ZelUnwrapUnits();
  EXPECT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(a->host, N);
  // No container file either: nothing changes.
  Show(N);
  Select(N, {a});
  zt::ClearMessages();
  ZelFailNextTempFiles(2);
  EXPECT_EQ(ZelWrapSelectedUnits(), nullptr);
  EXPECT_TRUE(Alerted("cannot write temp file for copy!"));
  EXPECT_EQ(a->host, N);
  EXPECT_EQ(Count(N, true), 1);
  EXPECT_EQ(Feeds(), feeds);
  zt::ExpectConsistent(guRootIcon);
}

// ---- swap ------------------------------------------------------------------------

TEST_F(Wrap, SwapNeedsTwoSelectedIconsThatCanReplaceEachOther) {
  unitptr a = Pins(guRootIcon, 100, 100, 1, 1);
  unitptr b = Pins(guRootIcon, 200, 100, 1, 1);
  unitptr c = Pins(guRootIcon, 300, 100, 2, 1);
  // The wire ends at c's second input field. b has a single input, so it has no field that could
  // take over this wire, and the pair b and c is refused.
  Wire(a, 0, c, 1, guRootIcon);
  for (const std::vector<unitptr>& sel : {std::vector<unitptr>{a}, std::vector<unitptr>{a, b, c}}) {
    zt::ClearMessages();
    Select(guRootIcon, sel);
    ZelSwapSelectedUnits();
    EXPECT_TRUE(Alerted("Don't know which pair of icons to swap!")) << sel.size();
  }
  // A connected field that would not fit.
  zt::ClearMessages();
  Select(guRootIcon, {b, c});
  ZelSwapSelectedUnits();
  EXPECT_TRUE(Alerted("interfaces differ too much!"));
  // A refusal must come before any change, so c is still in its place and its wire still exists.
  float x, y;
  ZelIconPos(c, &x, &y);
  EXPECT_EQ(x, 300);
  EXPECT_EQ(Count(guRootIcon, true), 1);
}

TEST_F(Wrap, SwappedAddersTakeEachOthersWiresPlacesAndPositions) {
  unitptr s1 = Pins(guRootIcon, 20, 100, 0, 1), s2 = Pins(guRootIcon, 20, 200, 0, 1);
  unitptr s3 = Pins(guRootIcon, 40, 300, 0, 1), s4 = Pins(guRootIcon, 40, 400, 0, 1);
  const char* add = "method main(in float a, in float b, out float c) { c = a + b; }";
  unitptr A = Prog(guRootIcon, 200, 150, add);
  unitptr B = Prog(guRootIcon, 300, 350, add);
  unitptr r = Pins(guRootIcon, 500, 150, 1, 0);
  Wire(s1, 0, A, 0, guRootIcon);
  Wire(s2, 0, A, 1, guRootIcon);
  Wire(s3, 0, B, 0, guRootIcon);
  Wire(s4, 0, B, 1, guRootIcon);
  Wire(A, 0, r, 0, guRootIcon);
  // With -1 the call is used here as a query for the unit's place in the queue. The places of the
  // icons and of the wrapped units are checked separately, as both have to be exchanged.
  auto place = [](unitptr u) { return queue_unit(u, -1); };
  const int pa = place(A), pb = place(B), wpa = place(ZelWrappedUnit(A));
  Select(guRootIcon, {A, B});
  ZelSwapSelectedUnits();
  EXPECT_TRUE(gpcUndoFile.empty());
  EXPECT_EQ(place(B), pa);
  EXPECT_EQ(place(A), pb);
  EXPECT_EQ(place(ZelWrappedUnit(B)), wpa);
  float x, y;
  ZelIconPos(B, &x, &y);
  EXPECT_EQ(x, 200);
  EXPECT_EQ(y, 150);
  // The icons have changed roles: B, now at A's position, reads s1 and s2 and feeds r, while A
  // reads s3. Writers are compared directly, which is possible because no container lies between.
  EXPECT_EQ(In(B, 0)->pins[0]->writer, Out(s1, 0)->pins[0]);
  EXPECT_EQ(In(B, 1)->pins[0]->writer, Out(s2, 0)->pins[0]);
  EXPECT_EQ(In(A, 0)->pins[0]->writer, Out(s3, 0)->pins[0]);
  EXPECT_EQ(In(r, 0)->pins[0]->writer, Out(B, 0)->pins[0]);
  EXPECT_EQ(Count(guRootIcon, true), 5);
  zt::ExpectConsistent(guRootIcon);
}

TEST_F(Wrap, ASwapWithoutUndoFileRemovesNoWire) {
  unitptr s = Pins(guRootIcon, 20, 100, 0, 1);
  unitptr a = Pins(guRootIcon, 100, 100, 1, 1), b = Pins(guRootIcon, 200, 100, 1, 1);
  Wire(s, 0, a, 0, guRootIcon);
  Wire(a, 0, b, 0, guRootIcon);
  const auto feeds = Feeds();
  Select(guRootIcon, {a, b});
  // A swap has to take wires off before it can attach them to the other icon. When the undo file
  // fails it must stop ahead of that step, so both wires, including the one between the two icons,
  // remain.
  ZelFailNextTempFiles(1);
  ZelSwapSelectedUnits();
  EXPECT_TRUE(Alerted("cannot write temp file for undo!"));
  EXPECT_EQ(Count(guRootIcon, true), 2);
  EXPECT_EQ(Feeds(), feeds);
  float x, y;
  ZelIconPos(a, &x, &y);
  EXPECT_EQ(x, 100);
}

// ---- move with wires ---------------------------------------------------------------

TEST_F(Wrap, AMovedIconFeedingOneThatStaysGetsANewInputField) {
  // S starts without any fields, so the field found after the move must have been made by it.
  unitptr S = Box(guRootIcon, 200, 200, {}, {});
  unitptr m = Pins(S, 100, 100, 0, 1);
  unitptr t = Pins(S, 200, 100, 1, 0);
  Wire(m, 0, t, 0, S);
  const auto feeds = Feeds();
  Show(S);
  Select(S, {m});
  EXPECT_EQ(ZelMoveSelectedUnitsWithWires(S, guRootIcon, 0), 0);
  EXPECT_EQ(gasIconWdw[ZEL_WDW_CIRCUIT].shown, guRootIcon);
  EXPECT_EQ(m->host, guRootIcon);
  EXPECT_EQ(Formats(S), "{s1}{}");
  // The single wire in S becomes two: m to S's new input outside, and that input to t inside.
  // Feeder follows the field, so t still has m as its source.
  ASSERT_EQ(Count(guRootIcon, true), 1);
  ASSERT_EQ(Count(S, true), 1);
  for (unitptr w = guRootIcon->first; w; w = w->next)
    if (isWireUnit(w)) {
      EXPECT_EQ(ZelWireRecord(w)->source, m);
      EXPECT_EQ(ZelWireRecord(w)->destination, S);
    }
  EXPECT_EQ(Feeds(), feeds);
  zt::ExpectConsistent(guRootIcon);
}

// S's input 0 is read by m alone and its output 0 is fed by m alone. Once m is outside, neither
// field has a use and both go, which leaves the one input that t reads.
TEST_F(Wrap, TheOnlyReaderOfAnInputPinMovedOutIsWiredToTheOutsideSource) {
  unitptr x = Pins(guRootIcon, 20, 200, 0, 1);
  unitptr S = Box(guRootIcon, 200, 200, {"s1", "s1"}, {"s1"});
  unitptr m = Pins(S, 100, 100, 1, 1);
  unitptr t = Pins(S, 100, 300, 1, 1);
  unitptr y = Pins(guRootIcon, 400, 200, 1, 0);
  unitptr x2 = Pins(guRootIcon, 20, 400, 0, 1);
  Wire(x, 0, S, 0, guRootIcon);
  Wire(x2, 0, S, 1, guRootIcon);
  Wire(S, 0, y, 0, guRootIcon);
  Wire(S, 0, m, 0, S);
  Wire(S, 1, t, 0, S);
  Wire(m, 0, S, 0, S);
  const auto feeds = Feeds();
  Show(S);
  Select(S, {m});
  ZelMoveSelectedUnitsWithWires(S, guRootIcon, 0);
  EXPECT_EQ(m->host, guRootIcon);
  // x -> m -> y directly; S keeps the input field t reads.
  EXPECT_EQ(In(m, 0)->pins[0]->writer, Out(x, 0)->pins[0]);
  EXPECT_EQ(In(y, 0)->pins[0]->writer, Out(m, 0)->pins[0]);
  EXPECT_EQ(Formats(S), "{s1}{}");
  int into_s = 0;
  for (unitptr w = guRootIcon->first; w; w = w->next)
    if (isWireUnit(w) && ZelWireRecord(w)->destination == S) {
      ++into_s;
      EXPECT_EQ(ZelWireRecord(w)->source, x2);
    }
  EXPECT_EQ(into_s, 1);
  EXPECT_EQ(Feeds(), feeds);
  zt::ExpectConsistent(guRootIcon);
}

TEST_F(Wrap, AMoveOfOneHundredFiftyWiredIconsKeepsEveryConnection) {
  constexpr int kIcons = 150;
  // S holds a chain of icons fed through S's input and feeding its output;
  // each icon also reads its own pin of a wide source outside and feeds its
  // own pin of a container that stays.
  unitptr wide = Box(guRootIcon, 20, 200, {}, {"s150"});
  unitptr head = Pins(guRootIcon, 20, 400, 0, 1);
  unitptr S = Box(guRootIcon, 200, 200, {"s1", "s150"}, {"s1"});
  unitptr tail = Pins(guRootIcon, 400, 200, 1, 0);
  Wire(head, 0, S, 0, guRootIcon);
  Wire(wide, 0, S, 1, guRootIcon);
  Wire(S, 0, tail, 0, guRootIcon);
  std::vector<unitptr> chain;
  for (int k = 0; k < kIcons; ++k) chain.push_back(Pins(S, 10 + 4 * k, 100, 2, 1));
  unitptr stays = Box(S, 900, 100, {"s150"}, {});
  for (int k = 0; k < kIcons; ++k) {
    // Index 0 serves both cases: for the first icon Wire picks S's input field 0, because S is the
    // host, and for the others the output field 0 of the icon before.
    Wire(k ? chain[k - 1] : S, 0, chain[k], 0, S);
    // This wire starts without connections. The next call joins pin k of S's wide input to pin 0
    // of the icon's second input; the wire to stays below does the opposite, from pin 0 to pin k.
    unitptr w = wire_unit(S, chain[k], In(S, 1), In(chain[k], 1), 0, 0, S);
    ASSERT_NE(w, nullptr);
    RepositionLastIcon(S);
    ASSERT_GE(AddConnectionFromTo(ZelWireRecord(w), k, 0, w), 0);
    unitptr v = wire_unit(chain[k], stays, Out(chain[k], 0), In(stays, 0), 0, 0, S);
    ASSERT_NE(v, nullptr);
    RepositionLastIcon(S);
    ASSERT_GE(AddConnectionFromTo(ZelWireRecord(v), 0, k, v), 0);
  }
  Wire(chain.back(), 0, S, 0, S);
  const auto feeds = Feeds();
  Show(S);
  Select(S, chain);
  ZelMoveSelectedUnitsWithWires(S, guRootIcon, 0);
  for (unitptr c : chain) ASSERT_EQ(c->host, guRootIcon);
  EXPECT_EQ(Feeds(), feeds);
  EXPECT_EQ(In(chain[0], 0)->pins[0]->writer, Out(head, 0)->pins[0]);
  EXPECT_EQ(In(tail, 0)->pins[0]->writer, Out(chain.back(), 0)->pins[0]);
  for (int k = 0; k < kIcons; ++k) {
    // The moved icons now sit beside wide and read its pins directly. The container that stays is
    // still inside S, so its pins are reached through S's fields and need Feeder.
    EXPECT_EQ(In(chain[k], 1)->pins[0]->writer, Out(wide, 0)->pins[k]) << k;
    EXPECT_EQ(Feeder(In(stays, 0)->pins[k]), Out(chain[k], 0)->pins[0]) << k;
  }
  zt::ExpectConsistent(guRootIcon);
}

TEST_F(Wrap, TheMoveCommandKeepsWiresIntoAChildContainer) {
  unitptr src = Pins(guRootIcon, 20, 200, 0, 1);
  unitptr a = Pins(guRootIcon, 100, 200, 1, 1);
  unitptr box = Box(guRootIcon, 250, 200, {"s1"}, {"s1"});
  unitptr dst = Pins(guRootIcon, 400, 200, 1, 0);
  unitptr q = Pins(box, 100, 100, 1, 1);
  Wire(src, 0, a, 0, guRootIcon);
  Wire(a, 0, box, 0, guRootIcon);
  Wire(box, 0, dst, 0, guRootIcon);
  Wire(box, 0, q, 0, box);
  Wire(q, 0, box, 0, box);
  IconRecord* r = ZelIconRecord(box);
  // The name is heap memory owned by the record, so the old one is freed before the duplicate
  // takes its place.
  std::free(r->user_name);
  r->user_name = VokStrDup("stage");
  // The label is copied because the record it belongs to may not survive the move.
  const std::string label = r->label;
  const auto feeds = Feeds();
  Select(guRootIcon, {a});
  ZelMoveState st{};
  // The command works in two steps that share st: the first call picks up the selection, and the
  // second, with the target container shown, carries out the move.
  ZelCmdMove(&st);
  Show(box);
  vok_script_answer("Choice*", "0=0 Ok");
  ZelCmdMove(&st);
  // No answer may be left over, which shows that the second call did ask its question.
  EXPECT_EQ(vok_script_pending(), 0);
  // The target is looked up again instead of using box, as the move may put a new container in its
  // place. q's pins must still be the same ones, or the comparison of feeds would fail.
  unitptr made = ContainerIn(guRootIcon);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(gasIconWdw[ZEL_WDW_CIRCUIT].shown, made);
  EXPECT_EQ(a->host, made);
  EXPECT_EQ(q->host, made);
  // The three icons are src, the container and dst; a is now inside.
  EXPECT_EQ(Count(guRootIcon, false), 3);
  EXPECT_EQ(ZelIconRecord(made)->label, label);
  EXPECT_STREQ(ZelIconRecord(made)->user_name, "stage");
  EXPECT_EQ(Feeds(), feeds);
  zt::ExpectConsistent(guRootIcon);
}

// ---- what the circuit computes -------------------------------------------------------

class WrapRun : public Wrap {
 protected:
  // The circuit is saved in the test directory and run there by a separate zel process without a
  // display, so the result depends on the saved file and not on the state of this process.
  std::string Output(const char* name) {
    Saved(name);
    zt::Run r = zt::RunZel(dir_, {"-hide", "-x", "5", "-i", std::string(name) + ".VOK"}, {"DISPLAY=", "HOME=/nonexistent"});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }
};

TEST_F(WrapRun, WrapSwapAndMoveComputeTheSame) {
  unitptr count = Prog(guRootIcon, 20, 300, "method main(out float x) { x = x + 1; }");
  unitptr box = Box(guRootIcon, 200, 300, {"s1"}, {"s1", "s1"});
  const char* add = "method main(in float a, in float b, out float c) { c = a + b; }";
  unitptr twice = Prog(box, 40, 300, "method main(in float a, out float b) { b = 2 * a; }");
  unitptr first = Prog(box, 140, 200, add);
  unitptr second = Prog(box, 240, 400, add);
  // The extra backslashes are for the quoted answer that Prog builds around the program; one level
  // is used up there and the next by the program's own string.
  unitptr print = Prog(guRootIcon, 400, 300,
                       "method main(in float a, in float b) { printf(\\\"a=%g b=%g\\\\n\\\", a, b); }");
  Wire(count, 0, box, 0, guRootIcon);
  Wire(box, 0, print, 0, guRootIcon);
  Wire(box, 1, print, 1, guRootIcon);
  Wire(box, 0, twice, 0, box);
  Wire(twice, 0, first, 0, box);
  Wire(box, 0, first, 1, box);
  Wire(twice, 0, second, 0, box);
  Wire(first, 0, second, 1, box);
  Wire(first, 0, box, 0, box);
  Wire(second, 0, box, 1, box);
  const std::string expected = Output("plain");
  // With count 1, twice gives 2, first gives 2 + 1 = 3 and second 2 + 3 = 5. With count 5 they
  // give 10, 15 and 25, the last line looked for.
  ASSERT_NE(expected.find("a=3 b=5\n"), std::string::npos) << expected;
  ASSERT_NE(expected.find("a=15 b=25\n"), std::string::npos) << expected;

  Show(box);
  // twice and first are wired to each other, to the box's input and to second, so this wrap has
  // wires inside the selection and across both of its sides.
  Select(box, {twice, first});
  unitptr N = ZelWrapSelectedUnits();
  ASSERT_NE(N, nullptr);
  EXPECT_EQ(Output("wrapped"), expected);
  ZelUnwrapUnits();
  EXPECT_EQ(Output("unwrapped"), expected);

  Show(box);
  // Both run the same program, so once each has the other's wires the sums come out as before.
  Select(box, {first, second});
  ZelSwapSelectedUnits();
  EXPECT_EQ(Output("swapped"), expected);

  Show(box);
  Select(box, {twice});
  // Both adders that stay read twice, so its value has to come back into the box through an input
  // field.
  ZelMoveSelectedUnitsWithWires(box, guRootIcon, 0);
  EXPECT_EQ(twice->host, guRootIcon);
  EXPECT_EQ(Output("moved"), expected);
  zt::ExpectConsistent(guRootIcon);
}

}  // namespace
