// The folder library zel_vtk in the editor: the folder and its nine icons
// made from scripted dialogs, the method-icon forms and help texts, a circuit
// written here and run by the program with `zel -hide -x 2`, and a render
// unit's camera and window place saved and read back.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <vtkCamera.h>
#include <vtkRenderer.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "CActor.h"
#include "CVokRender.h"
#include "folders/folders.h"
#include "model/dialog_entries.h"
#include "model/icon_types.h"
#include "model/icons.h"
#include "model/pin_info.h"
#include "model/wires.h"
#include "shell/circuit_file.h"
#include "shell/circuits.h"
#include "shell/headless.h"
#include "shell/load.h"
#include "shell/naming.h"
#include "vtk_test_util.h"
#include "zel_test_util.h"

namespace {

// Collects the text the runtime reports during a test; assertions stream it as their failure
// message. SetUp clears it, so it holds the current test's reports.
std::string g_said;
// A null text is appended as empty, since adding a null pointer to a std::string is undefined.
void keep(const char* t) { g_said += t ? t : ""; }

// Makes a quoted field value for a scripted dialog answer. Quotes and backslashes get a backslash,
// so a"b becomes "a\"b" with its outer quotes; without that, the program sources below, which hold
// both, would end the value early.
std::string Quote(const std::string& text) {
  std::string q = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') q += '\\';
    q += c;
  }
  return q + "\"";
}

// Looks a function up in the loaded folder library by name. The result is null when the folder or
// the symbol is missing, and F must match the real signature, as nothing checks the cast.
template <typename F>
F* Fn(const char* name) {
  FolderSlot* s = ZelFindFolderByName("vtk");
  return s ? reinterpret_cast<F*>(dlsym(s->info->handle, name)) : nullptr;
}
using TypeTest = int(def_unittype*);

// Each test builds its icons in the shared root icon guRootIcon, which is emptied before and
// after. The folder library itself stays loaded from one test to the next.
class VtkFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    zt::SetUpEditor();
    set_vok_errorhandler(keep, nullptr);
    g_said.clear();
    vok_script_clear();
    // The folder is added by the first test that runs; later tests in the same process find it by
    // name and skip this.
    if (!ZelFindFolderByName("vtk")) {
      testing::internal::CaptureStderr();
      ASSERT_EQ(ZelAddDynamicFolder(ZEL_VTK_FOLDER, "vtk"), 1) << g_said;
      testing::internal::GetCapturedStderr();
    }
    ASSERT_EQ(ZelEmptyRootIcon(guRootIcon), 1);
  }
  // The error handler goes last, so reports made while the circuit is freed still reach keep.
  // Clearing the script drops answers no dialog used, which could otherwise answer a dialog of the
  // next test.
  void TearDown() override {
    vtkt::pinGLDrivers();
    ZelEmptyRootIcon(guRootIcon);
    vok_script_clear();
    set_vok_errorhandler(nullptr, nullptr);
  }
  static VokIconDef_* Def(const char* type) {
    VokIconDef_* def = nullptr;
    // Stops at the first folder that knows the type; the result is null when none does.
    for (int k = 0; k < NUMICONFOLDERS && !def; ++k) def = searchFolderForDef(type, k);
    return def;
  }
  // Creates an icon as a user would: the answer is queued for the Create_Unit dialog first, then
  // icon_unit opens that dialog and reads it. In an answer, "1=48" fills field 1 and "Ok" closes
  // the dialog. A name is needed only when other icons refer to this one.
  unitptr Make(const char* type, const std::string& answer, int x, int y, const char* name = nullptr) {
    vok_script_answer("Create_Unit*", answer.c_str());
    unitptr icon = icon_unit(x, y, type, nullptr, nullptr, nullptr, guRootIcon);
    EXPECT_NE(icon, nullptr) << type << ": " << g_said;
    // ZelNameIcon returns null on success.
    if (icon && name) EXPECT_EQ(ZelNameIcon(name, icon), nullptr);
    return icon;
  }
  // The path begins with the name given to an icon in Make, as in "Render:Update", so that icon
  // has to exist and be named first.
  unitptr Method(const std::string& path, int x, int y) { return Make("use_method", "0=" + Quote(path) + " Ok", x, y); }
  unitptr Program(const std::string& text, int x, int y) { return Make("prog_unit", "0=" + Quote(text) + " Ok", x, y); }
  // Joins output field `out` of one icon to input field `in` of another. The numbers index the
  // wrapped units, not the icons, and are checked before the arrays are read. A failed assertion
  // leaves only this function; the test goes on.
  static void Wire(unitptr a, int out, unitptr b, int in) {
    unitptr wa = ZelWrappedUnit(a), wb = ZelWrappedUnit(b);
    ASSERT_LT(out, wa->nout);
    ASSERT_LT(in, wb->ninp);
    ASSERT_NE(wire_unit(a, b, wa->out[out], wb->inp[in], 0, 2, guRootIcon), nullptr) << g_said;
  }
  // Valid only for render icons, because the cast is unchecked.
  static CRender* Engine(unitptr icon) { return static_cast<CRender*>(ZelWrappedUnit(icon)->object); }
};

TEST_F(VtkFolder, NineIconsFromScriptedDialogs) {
  FolderSlot* slot = ZelFindFolderByName("vtk");
  ASSERT_TRUE(slot);
  const char* const icons[] = {"render", "polydata", "glyphs", "actors", "surf", "hull", "axes", "text", "vtk_prop_op"};
  const char* const labels[] = {"Render", "PolyData", "Glyphs", "Actors", "Surf", "Hull", "Axes", "Text", "OGL_op"};
  // The table is read straight from the library. It needs ten rows: nine icons and a closing row
  // with an empty icon name, checked after the loop.
  auto* rows = static_cast<ZelIconRow*>(dlsym(slot->info->handle, "gasIconsOfFolder_vtk"));
  ASSERT_TRUE(rows);
  for (int k = 0; k < 9; ++k) {
    EXPECT_STREQ(rows[k].folder, "vtk");
    EXPECT_STREQ(rows[k].icon, icons[k]);
    VokIconDef_* def = Def(icons[k]);
    ASSERT_TRUE(def) << icons[k];
    EXPECT_STREQ(def->label, labels[k]);
    EXPECT_STREQ(def->manpage, labels[k]);
    EXPECT_STREQ(def->fmt2, " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ");
    EXPECT_EQ(def->fun2(0, 0, def, nullptr), 1);
  }
  EXPECT_STREQ(rows[9].icon, "");

  // The off-screen choice: an off-screen engine of the dialog's size.
  unitptr os = Make("render", "0=\"ignored\" 1=48 2=36 5=\"%H\" 6=1 Ok", 40, 40, "Render");
  ASSERT_TRUE(os);
  EXPECT_TRUE(Fn<TypeTest>("vok_is_renderOS_unit")(ZelWrappedUnit(os)));
  EXPECT_EQ(Engine(os)->Width, 48);
  EXPECT_EQ(Engine(os)->Height, 36);

  // Into a window: options cut to 99 characters (a text longer than the
  // entry, as variables give it), a blank title named by the window placement.
  static char* (*dialogText)(unitptr, int) = pcTVAL;
  // 152 characters in all. Cut to 99 they leave 97 after the leading "%!". Both variables are
  // static because the hook is a plain function pointer, so its lambda can capture nothing.
  static std::string longOptions = "%!" + std::string(150, 'c');
  // Replaces only field 5; other fields go to the previous hook or, if there was none, to the
  // dialog's own text, whose numbering starts one higher.
  pcTVAL = [](unitptr dialog, int i) -> char* {
    return i == 5 ? longOptions.data() : dialogText ? dialogText(dialog, i) : ZelTextOfField(dialog, i + 1);
  };
  unitptr win = Make("render", "0=\"\" 1=40 2=30 6=0 Ok", 140, 40);
  // Put back before the assertions, so a failing one cannot leave the hook set for later dialogs.
  pcTVAL = dialogText;
  ASSERT_TRUE(win);
  EXPECT_TRUE(Fn<TypeTest>("vok_is_render_unit")(ZelWrappedUnit(win)));
  auto* e = static_cast<CVokRender*>(Engine(win));
  ASSERT_TRUE(e->PickCallback);
  EXPECT_EQ(std::strlen(e->PickCallback), 97u);  // 99 less "%!"
  EXPECT_EQ(std::string(e->WindowName).rfind("VOK:Render-", 0), 0u) << e->WindowName;

  unitptr pd = Make("polydata", "Ok", 40, 140, "PolyData");
  // "Render" and "PolyData" are icon names. The window icon above was left unnamed, so "Render"
  // can only mean the off-screen one.
  unitptr gl = Make("glyphs", "0=\"Render\" 1=\"PolyData\" Ok", 140, 140);
  unitptr ac = Make("actors", "0=\"Render\" Ok", 240, 140);
  unitptr su = Make("surf", "0=\"Render\" 1=\"PolyData\" Ok", 340, 140);
  unitptr hu = Make("hull", "0=\"Render\" 1=\"PolyData\" 2=2 Ok", 440, 140);
  unitptr ax = Make("axes", "0=\"Render\" 1=\"PolyData\" Ok", 40, 240);
  unitptr tx = Make("text", "0=\"Render\" Ok", 140, 240);
  unitptr op = Make("vtk_prop_op", "0=\"Render\" Ok", 240, 240);
  ASSERT_TRUE(pd && gl && ac && su && hu && ax && tx && op);
  const char* const tests[] = {"vok_is_polydata_unit", "vok_is_glyphs_unit", "vok_is_actors_unit", "vok_is_surf_unit",
                               "vok_is_hull_unit",     "vok_is_axes_unit",   "vok_is_text_unit",
                               "vok_is_vtk_prop_op_unit"};
  unitptr made[] = {pd, gl, ac, su, hu, ax, tx, op};
  for (int k = 0; k < 8; ++k) EXPECT_TRUE(Fn<TypeTest>(tests[k])(ZelWrappedUnit(made[k]))) << tests[k];
  // Bound by name to the off-screen render unit and the poly data.
  auto* glyphObject = static_cast<CActor*>(ZelWrappedUnit(gl)->object);
  EXPECT_EQ(glyphObject->Render, Engine(os));

  // Forms of the render icon, and its help texts.
  IconDefRuntime* rt = ZelTypeRecordOf(Def("render"));
  std::set<std::string> forms;
  // Collected in a set, so the order of the forms does not matter, but a missing or additional
  // name fails.
  for (ZelMethodForm* f = rt->forms; f; f = f->next) forms.insert(f->method);
  EXPECT_EQ(forms, (std::set<std::string>{"Update", "Reset_Camera", "Set:Backgnd", "Set:Ambient", "Camera:Set:View",
                                          "Camera:Set:Orientation"}));
  struct Help {
    int method, pin, out;
    const char* text;
  } helps[] = {{0, 2, 0, "view up"},
               {1, 1, 1, "focal point"},
               {2, 0, 0, "elevation\nazimuth\ndistance"},
               {3, 0, 1, "elevation\nazimuth\ndistance"},
               {4, 1, 0, "mouse button states"},
               {5, 1, 0, "set 1 to enable\n left down/up\n middle down/up\n right down/up"}};
  // The rows list method, pin and out, while the call takes pin, out and method.
  for (const Help& h : helps) {
    const char* t = ZelInfoTextOf(os, h.pin, h.out, h.method);
    EXPECT_STREQ(t ? t : "(none)", h.text) << h.method;
  }
  // Glyphs: the actor forms and its own.
  std::set<std::string> glyphForms;
  // Here only the presence of some forms is checked; further ones are allowed.
  for (ZelMethodForm* f = ZelTypeRecordOf(Def("glyphs"))->forms; f; f = f->next) glyphForms.insert(f->method);
  for (const char* m : {"Set:Wires", "Set:LUT:alpha", "Color:ConstVOK", "Rot:ByConst", "Get:Picked"})
    EXPECT_TRUE(glyphForms.count(m)) << m;
  EXPECT_EQ(ZelTypeRecordOf(Def("axes"))->forms, nullptr);
}

// Four points in three columns: the origin, then (1,0,0) from d[3], (0,1,0) from d[7] and (0,0,1)
// from d[11].
const char kSource[] = R"(method main(out float d[] "data", out float c "columns") {
  int i;
  resize(d, 12);
  for (i = 0; i < 12; i++) d[i] = 0;
  d[3] = 1; d[7] = 1; d[11] = 1;
  c = 3;
})";

// Counts the pixels with at least one channel outside the background's range. The bound i + 2 <
// dim(img) keeps the read within the last whole triple, and an empty image prints "0 of 0".
const char kSink[] = R"(method main(in byte img[] "image") {
  int i, n = 0;
  for (i = 0; i + 2 < dim(img); i += 3)
    if (img[i] < 120 || img[i] > 135 || img[i + 1] < 120 || img[i + 1] > 135 || img[i + 2] < 170 || img[i + 2] > 185) n++;
  printf("glyph pixels %d of %d\n", n, dim(img) / 3);
})";

TEST_F(VtkFolder, CircuitFileRunsInTheProgram) {
  // The x positions rise from 20 to 340, so the data is set before the update, and the camera is
  // reset before the image is taken and counted.
  unitptr r = Make("render", "0=\"scene\" 1=64 2=48 6=1 Ok", 20, 40, "Render");
  unitptr pd = Make("polydata", "Ok", 60, 40, "PolyData");
  unitptr gl = Make("glyphs", "0=\"Render\" 1=\"PolyData\" Ok", 100, 40);
  unitptr src = Program(kSource, 140, 40);
  unitptr setData = Method("PolyData:Set:Data", 180, 40);
  unitptr update = Method("Render:Update", 220, 40);
  unitptr reset = Method("Render:Reset_Camera", 260, 40);
  unitptr grab = Method("Render:GetImage", 300, 40);
  unitptr sink = Program(kSink, 340, 40);
  ASSERT_TRUE(r && pd && gl && src && setData && update && reset && grab && sink) << g_said;
  Wire(src, 0, setData, 0);
  Wire(src, 1, setData, 1);
  Wire(grab, 0, sink, 0);

  // Icons run left to right, as the editor orders them when it reads the file.
  std::string dir = zt::TempDir("vtk_circuit");
  ASSERT_EQ(ZelSaveCircuitTo(guRootIcon, (dir + "/c.VOK").c_str(), "W", 0), 1) << g_said;
  // The circuit is written a second time, into a string, to check that it names the folder with
  // its library path.
  std::string text = zt::Written([](FILE* out) { ZelSaveCircuit(out, guRootIcon); });
  EXPECT_NE(text.find(std::string("+vtk  ") + ZEL_VTK_FOLDER), std::string::npos) << text;

  // The program's leak check is left out: the GL and threading modules that
  // VTK loads are unloaded before it runs, and what they keep cannot be
  // told apart from our own any more.
  zt::Run run = zt::RunZel(dir, {"-hide", "-x", "2", "-i", "c.VOK"},
                           {"ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:strict_string_checks=1"});
  EXPECT_EQ(run.status, 0) << run.err;
  size_t at = run.out.find("glyph pixels ");
  ASSERT_NE(at, std::string::npos) << run.out << run.err;
  int n = 0, total = 0;
  ASSERT_EQ(std::sscanf(run.out.c_str() + at, "glyph pixels %d of %d", &n, &total), 2);
  EXPECT_EQ(total, 64 * 48);
  // The limits are loose on purpose: above 20 shows that glyphs were drawn, below 3072 that
  // background is left.
  EXPECT_GT(n, 20);
  EXPECT_LT(n, total);
  // Both steps see the same scene.
  EXPECT_NE(run.out.find("glyph pixels", at + 1), std::string::npos) << run.out;
}

TEST_F(VtkFolder, SaveAndLoadKeepTheCamera) {
  unitptr r = Make("render", "0=\"cam\" 1=40 2=30 6=1 Ok", 40, 40, "Render");
  ASSERT_TRUE(r);
  vtkCamera* cam = Engine(r)->Renderer->GetActiveCamera();
  // VTK's default view angle is 30, so a camera that was not restored would fail the check at the
  // end.
  cam->SetViewAngle(17);
  cam->SetPosition(3, 4, 25);
  // The circuit comes first and its data second, the order in which they are read back below.
  std::string text = zt::Written([](FILE* out) {
    ZelSaveCircuit(out, guRootIcon);
    SaveData(out, guRootIcon);
    std::fputs("\n##_____END_OF_VOKFILE_____\n", out);
  });
  ASSERT_EQ(ZelEmptyRootIcon(guRootIcon), 1);
  // The stream reads from the string's own buffer, so text must stay unchanged until fclose.
  FILE* fp = fmemopen(text.data(), text.size(), "r");
  load_icon_unit(fp, guRootIcon);
  ASSERT_EQ(VokDataFileFollows(fp, guRootIcon), 1);
  EXPECT_EQ(ZelLoadDataIntoCircuit(fp, guRootIcon), 1);
  std::fclose(fp);
  // The root may hold units that are not icons; the first icon is the render icon, the only one
  // saved.
  unitptr back = guRootIcon->first;
  while (back && !isIconUnit(back)) back = back->next;
  ASSERT_TRUE(back);
  vtkCamera* c2 = Engine(back)->Renderer->GetActiveCamera();
  EXPECT_NEAR(c2->GetViewAngle(), 17, 1e-6);
  EXPECT_NEAR(c2->GetPosition()[2], 25, 1e-5);
}

}  // namespace
