// Editing a circuit: a copied container holds copies of everything inside
// it, Clear and Move take the wires of the icons they take, the selection
// of wires, the grid of new icons and the selected wire of a buffer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "canvas/selection.h"
#include "canvas/windows.h"
#include "folders/folders.h"
#include "model/icons.h"
#include "shell/move_icons.h"
#include "model/wires.h"
#include "shell/circuit_file.h"
#include "shell/circuits.h"
#include "shell/load.h"
#include "shell/main_loop.h"
#include "shell/prefs.h"
#include "shell/run.h"
#include "zel_test_util.h"

namespace {

const char kCounter[] =
    "method main(out float step \"step\", out float fib \"Fibonacci number\", out float prev \"the one before\")\n"
    "{\n"
    "  if (step == 0) { fib = 1; prev = 0; }\n"
    "  else { float t = fib; fib = fib + prev; prev = t; }\n"
    "  step = step + 1;\n"
    "  printf(\"step %g: fibonacci %g\\n\", step, fib);\n"
    "}";

std::string Escaped(const char* text) {
  std::string s;
  for (const char* p = text; *p; ++p) {
    if (*p == '"' || *p == '\\') s += '\\';
    s += *p;
  }
  return s;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Line by line, so that a difference names its line.
void ExpectSameLines(const std::string& got, const std::string& want) {
  std::vector<std::string> g = Lines(got), w = Lines(want);
  for (size_t k = 0; k < g.size() && k < w.size(); ++k) EXPECT_EQ(g[k], w[k]) << "line " << k + 1;
  EXPECT_EQ(g.size(), w.size());
}

// The lines of the unit block that starts with `begin` up to its ENDOF line.
std::vector<std::string> Block(const std::string& text, const std::string& begin) {
  std::vector<std::string> all = Lines(text), out;
  int depth = -1;
  for (const std::string& l : all) {
    if (depth < 0 && l.rfind(begin, 0) != 0) continue;
    if (l.rfind("BEGIN ", 0) == 0) depth = depth < 0 ? 1 : depth + 1;
    out.push_back(l);
    if (l.rfind("ENDOF ", 0) == 0 && --depth == 0) break;
  }
  return out;
}

// A line without what differs between a unit and its copy: the anchors'
// numbers, the position of the outermost block and the unique ids.
std::string Normal(const std::string& l) {
  static const std::regex anchor("(NAME|HREF)=#?([a-z_]+)[0-9:]+");
  static const std::regex pos("\\{ %-?[0-9]+,-?[0-9]+ ");
  if (l.rfind("UNIQUE_ID:", 0) == 0) return "UNIQUE_ID:";
  return std::regex_replace(std::regex_replace(l, anchor, "$1=$2"), pos, "{ % ");
}

int Count(unitptr icon, int (*is)(const def_unittype*)) {
  int n = 0;
  for (unitptr s = icon ? icon->first : nullptr; s; s = s->next) n += is(s) ? 1 : 0;
  return n;
}
int IsIcon(const def_unittype* u) { return isIconUnit(u); }
int IsWire(const def_unittype* u) { return isWireUnit(u); }

unitptr NthIcon(unitptr host, int n) {
  for (unitptr s = host ? host->first : nullptr; s; s = s->next)
    if (isIconUnit(s) && n-- == 0) return s;
  return nullptr;
}

class Editing : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(zt::LoadTestFolder(), nullptr);
    ZelInstallCircuitReader();
    vok_script_clear();
    dir_ = zt::TempDir("edit");
    char cwd[4096];
    ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
    old_cwd_ = cwd;
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    ZelSetCurrentCircuit(0);
    ZelCmdClear(1);
    gasIconWdw[ZEL_WDW_CIRCUIT].shown = guRootIcon;
  }
  void TearDown() override {
    EXPECT_EQ(vok_script_pending(), 0);
    vok_script_clear();
    gasIconWdw[ZEL_WDW_CIRCUIT].shown = guRootIcon;
    ZelCmdClear(1);
    EXPECT_EQ(::chdir(old_cwd_.c_str()), 0);
    std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
  // An icon of a stdr type from a scripted creation dialog.
  static unitptr Make(const char* type, const char* answer, unitptr host, int x, int y, const char* params = "Ok") {
    vok_script_answer("Create_Unit*", answer);
    VokIconDef_* def = searchFolderForDef(type, 0);
    if (def && def->fmt2 && std::strcmp(def->fmt2, " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ") != 0)
      vok_script_answer("Parameters*", params);
    unitptr icon = icon_unit(x, y, type, nullptr, nullptr, nullptr, host);
    EXPECT_NE(icon, nullptr) << type;
    return icon;
  }
  // An icon of the test folder's "pins" type: one scalar input and output.
  static unitptr Pins(unitptr host, int x, int y) {
    vok_script_answer("Create_Unit*", "0=1 1=1 2=1 3=1 4=0 5=0 Ok");
    unitptr icon = icon_unit(x, y, "pins", nullptr, nullptr, nullptr, host);
    EXPECT_NE(icon, nullptr);
    return icon;
  }
  static unitptr Wire(unitptr a, unitptr b, unitptr host) {
    unitptr w = wire_unit(a, b, ZelWrappedUnit(a)->out[0], ZelWrappedUnit(b)->inp[0], 0, 2, host);
    EXPECT_NE(w, nullptr);
    RepositionLastIcon(host);
    return w;
  }
  static bool Joined(unitptr a, unitptr b) {
    return ZelWrappedUnit(b)->inp[0]->pins[0]->writer == ZelWrappedUnit(a)->out[0]->pins[0];
  }
  static float& OutPin(unitptr icon, int f) {
    return *static_cast<float*>(ZelWrappedUnit(icon)->out[f]->pins[0]->val);
  }
  // The whole circuit as the Save command writes it.
  static std::string Saved() {
    EXPECT_EQ(ZelSaveCircuitTo(guRootIcon, "saved", "W", 0), 1);
    return Slurp("saved.VOK");
  }
  // The Step button; what the units printed.
  static std::string StepOutput() {
    testing::internal::CaptureStdout();
    ZelCmdStep(nullptr);
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }
  std::string dir_, old_cwd_;
};

// The Copy command on a selected container: the copy holds copies of the
// subunits, the wire between them and their values, it runs with the
// original and its block in the saved file is the original's.
TEST_F(Editing, CopyOfAContainerHoldsItsSubunitsWiresAndValues) {
  unitptr box = Make("container", "Ok", guRootIcon, 100, 200, "0=\"fibonacci\" Ok");
  ASSERT_TRUE(box);
  std::string program = std::string("0=\"") + Escaped(kCounter) + "\" Ok";
  ASSERT_TRUE(Make("prog_unit", program.c_str(), box, 60, 120, "0=\"next|fibonacci\" Ok"));
  unitptr a = Pins(box, 200, 300), b = Pins(box, 400, 300);
  Wire(a, b, box);
  OutPin(a, 0) = 4.5f;
  StepOutput();
  StepOutput();
  ASSERT_EQ(NumSubiconsOf(box), 3);

  ZelDeselectAllSubicons(guRootIcon);
  ZelSelectIcon(box);
  ZelCmdCopy(nullptr);
  ASSERT_EQ(NumSubiconsOf(guRootIcon), 2);
  unitptr copy = NthIcon(guRootIcon, 0) == box ? NthIcon(guRootIcon, 1) : NthIcon(guRootIcon, 0);
  ASSERT_TRUE(copy && copy != box);
  EXPECT_TRUE(isSelected(copy));
  EXPECT_EQ(Count(copy, IsIcon), 3);
  EXPECT_EQ(Count(copy, IsWire), 1);
  unitptr prog2 = NthIcon(copy, 0), a2 = NthIcon(copy, 1), b2 = NthIcon(copy, 2);
  ASSERT_TRUE(prog2 && a2 && b2);
  // Its own functional units, inside its own container, joined as the originals.
  EXPECT_EQ(ZelWrappedUnit(a2)->host, ZelWrappedUnit(copy));
  EXPECT_NE(ZelWrappedUnit(copy), ZelWrappedUnit(box));
  EXPECT_TRUE(Joined(a2, b2));
  EXPECT_FALSE(Joined(a, b2));
  EXPECT_EQ(OutPin(a2, 0), 4.5f);
  EXPECT_EQ(OutPin(prog2, 0), 2);  // the state after two steps

  // Step runs both: the copy goes on from its copied state.
  std::string out = StepOutput();
  size_t first = out.find("step 3: fibonacci 2\n");
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_NE(out.find("step 3: fibonacci 2\n", first + 1), std::string::npos) << out;

  // In the saved file the copy's block is the original's, subunits and all.
  std::string text = Saved();
  std::vector<std::string> orig = Block(text, "BEGIN container { %100,200 ");
  std::vector<std::string> dup = Block(text, "BEGIN container { %125,175 ");
  ASSERT_GT(orig.size(), 20u) << text;
  ASSERT_EQ(dup.size(), orig.size()) << text;
  for (size_t k = 0; k < orig.size(); ++k) EXPECT_EQ(Normal(dup[k]), Normal(orig[k])) << "line " << k + 1;
  std::string dup_text;
  for (const std::string& l : dup) dup_text += l + "\n";
  EXPECT_NE(dup_text.find("# SUBUNITS:\n"), std::string::npos) << dup_text;
  EXPECT_NE(dup_text.find("\nBEGIN prog_unit { %60,120 "), std::string::npos) << dup_text;
  EXPECT_NE(dup_text.find("\nWIRE "), std::string::npos) << dup_text;
}

// Clear of the selected icon removes its wires: the file saved afterwards
// is the file of the circuit without that icon, not one with a wire from a
// removed icon.
TEST_F(Editing, ClearSelectedTakesTheIconsWires) {
  unitptr a = Pins(guRootIcon, 100, 200);
  const std::string before = Saved();
  unitptr b = Pins(guRootIcon, 300, 200);
  Wire(a, b, guRootIcon);
  ASSERT_TRUE(Joined(a, b));
  ZelDeselectAllSubicons(guRootIcon);
  ZelSelectIcon(b);
  vok_script_answer("Choice*", "0=0 1=0 Ok");  // selected, keep definitions
  ZelCmdClear(0);
  EXPECT_EQ(Count(guRootIcon, IsIcon), 1);
  EXPECT_EQ(Count(guRootIcon, IsWire), 0);
  EXPECT_EQ(guSelectedIcon, nullptr);
  ExpectSameLines(Saved(), before);

  // Clearing a container's icons takes the wires among them too.
  unitptr box = Make("container", "Ok", guRootIcon, 400, 300);
  unitptr c = Pins(box, 100, 100), d = Pins(box, 300, 100);
  Wire(c, d, box);
  ZelClearIconBox(box, 1);
  EXPECT_EQ(box->first, nullptr);
}

// Move with "clear wires": a wire from an icon that stays to one that moves
// goes with its join; a wire between two moved icons moves with them.
TEST_F(Editing, MoveWithClearWiresTakesTheWiresOfIconsLeftBehind) {
  unitptr box = Make("container", "Ok", guRootIcon, 500, 300);
  unitptr a = Pins(guRootIcon, 100, 200), b = Pins(guRootIcon, 300, 200), c = Pins(guRootIcon, 300, 400);
  Wire(a, b, guRootIcon);
  unitptr bc = Wire(b, c, guRootIcon);
  ZelDeselectAllSubicons(guRootIcon);
  ZelSelectIcon(b);
  ZelSelectIcon(c);

  ZelMoveState st{};
  ZelCmdMove(&st);  // the first press: the source is the shown circuit
  ASSERT_NE(st.info_box, nullptr);
  gasIconWdw[ZEL_WDW_CIRCUIT].shown = box;
  vok_script_answer("Choice*", "0=1 Ok");  // clear wires
  ZelCmdMove(&st);
  gasIconWdw[ZEL_WDW_CIRCUIT].shown = guRootIcon;

  EXPECT_EQ(b->host, box);
  EXPECT_EQ(c->host, box);
  EXPECT_EQ(Count(guRootIcon, IsWire), 0);
  EXPECT_FALSE(Joined(a, b));
  EXPECT_EQ(bc->host, box);
  EXPECT_EQ(Count(box, IsWire), 1);
  EXPECT_TRUE(Joined(b, c));
  // The saved file has the one wire, inside the container.
  std::string text = Saved();
  std::vector<std::string> inside = Block(text, "BEGIN container { %500,300 ");
  int wires = 0, wires_inside = 0;
  for (const std::string& l : Lines(text)) wires += l.rfind("WIRE ", 0) == 0;
  for (const std::string& l : inside) wires_inside += l.rfind("WIRE ", 0) == 0;
  EXPECT_EQ(wires, 1) << text;
  EXPECT_EQ(wires_inside, 1) << text;
}

TEST_F(Editing, WireSelectionGridAndTheSelectedWireOfABuffer) {
  unitptr a = Pins(guRootIcon, 100, 200), b = Pins(guRootIcon, 300, 200);
  unitptr w = Wire(a, b, guRootIcon);
  ZelDeselectAllSubicons(guRootIcon);
  EXPECT_EQ(isSelected(w), 0);
  ZelSelectIcon(a);
  EXPECT_EQ(isSelected(w), 1);
  ZelSelectIcon(b);
  EXPECT_EQ(isSelected(w), 2);
  ZelDeselectAllSubicons(guRootIcon);
  guSelectedIcon = b;  // the single selection counts too
  EXPECT_EQ(isSelected(w), 1);
  guSelectedIcon = nullptr;

  // A new icon snaps to the grid.
  int snap = giPrefSnap;
  giPrefSnap = 10;
  struct Case {
    int x, y;
    float sx, sy;
  } cases[] = {{14, 15, 10, 20}, {-4, 0, 0, 0}, {25, 34, 30, 30}};
  for (const Case& k : cases) {
    unitptr p = Pins(guRootIcon, k.x, k.y);
    float x, y;
    ZelIconPos(p, &x, &y);
    EXPECT_EQ(x, k.sx) << k.x << "," << k.y;
    EXPECT_EQ(y, k.sy) << k.x << "," << k.y;
  }
  giPrefSnap = snap;

  // The selected wire belongs to its buffer: switching leaves none selected.
  guSelectedWire = w;
  ZelSetCurrentCircuit(1);
  EXPECT_EQ(guSelectedWire, nullptr);
  ZelSetCurrentCircuit(0);
  EXPECT_EQ(guSelectedWire, nullptr);
}

}  // namespace
