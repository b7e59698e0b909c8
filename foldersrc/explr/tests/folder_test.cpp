// The folder library zel_explr in the editor: its records and icon list,
// the icons made from scripted dialogs with their code lines, the
// Parameters dialogs, and a circuit written here that the program runs.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "folders/folders.h"
#include "model/icons.h"
#include "model/wires.h"
#include "shell/circuits.h"
#include "shell/headless.h"
#include "shell/load.h"
#include "zel_folder_fixture.h"
#include "zel_test_util.h"

namespace {

using zt::Escaped;
using zt::kNoParameters;

// Fixture with the explr folder set up and an empty root icon. Make runs an icon's dialogs from
// scripted answers; the tests then look at the wrapped unit through Floats or vok_inp_cell.
class ExplrFolder : public zt::FolderTest {
protected:
    void SetUp() override
    {
        // A fatal failure inside SetUpFolder returns from that function alone; the macro makes
        // SetUp stop as well.
        ASSERT_NO_FATAL_FAILURE(SetUpFolder(ZEL_EXPLR_FOLDER, "explr"));
        ASSERT_EQ(ZelEmptyRootIcon(guRootIcon), 1);
    }
    void TearDown() override
    {
        // The reverse of SetUp: units made from the folder's icons are removed while the folder is
        // still set up.
        ZelEmptyRootIcon(guRootIcon);
        TearDownFolder();
    }
    // An icon made from a scripted creation dialog (and Parameters dialog).
    unitptr Make(const char *type, const std::string &answer, int x, int y, const char *params = "Ok")
    {
        // Hides the base class's Make and adds the checks. A pending count of 0 shows that the
        // scripted answers were used up, so none is left to answer a dialog of a later icon.
        unitptr icon = FolderTest::Make(type, answer, x, y, params);
        EXPECT_NE(icon, nullptr) << type << ": " << Said();
        EXPECT_EQ(vok_script_pending(), 0) << type;
        return icon;
    }
    // First pin of a field as floats, without a check of index or type, so it must not be used on
    // integer or byte pins.
    static float *Floats(unitptr u, bool out, int field)
    {
        return static_cast<float *>((out ? u->out : u->inp)[field]->pins[0]->val);
    }
};

TEST_F(ExplrFolder, RecordsAndIconList)
{
    FolderSlot *slot = ZelFindFolderByName("explr");
    ASSERT_NE(slot, nullptr);
    std::vector<std::string> icons;
    // The slot's rows form a linked list, which ends at a null link or at a row without a
    // definition. The order is compared too, so a new icon has to be added here at its place.
    for (ZelIconRow *r = slot->rows; r && r->def; r = r->next) icons.push_back(r->icon);
    EXPECT_EQ(icons, (std::vector<std::string>{"cort_lay",       "cort_lay_dyn",   "gazeblock",      "cone",
                                               "abskor",         "skin",           "moddiff",        "stscan",
                                               "visskin",        "selthr",         "indexconversion", "linhisto",
                                               "stereo",         "dfadeout",       "eye_filter",     "eye_filter_dyn",
                                               "eye_filter_gap", "eye_mask_gen2",  "eye_mask_gen",   "eye_rec_field",
                                               "eye_rec_fields", "eye_rgb2hsi",    "eye_hsi2rgb"}));

    // The symbols are looked up in the loaded library itself. dlsym returns null for a missing
    // one, which the ASSERT lines catch before it is used.
    void *h = slot->info->handle;
    auto *version = static_cast<ZelVersionRecord *>(dlsym(h, "Zel_V_of_explr"));
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version->zel, "7.9 17/07/02 ZV");
    EXPECT_STREQ(version->vok, "7.9 17/07/02 ZV");
    auto *folder = static_cast<ZelFolderRecord *>(dlsym(h, "gsFolder_explr"));
    ASSERT_NE(folder, nullptr);
    EXPECT_STREQ(folder->name, "explr");
    // Compares addresses: the folder record must point at the very list the library exports.
    EXPECT_EQ(folder->rows, dlsym(h, "gasIconsOfFolder_explr"));

    // colors: a definition of its own, offered by no folder.
    auto *colors = static_cast<VokIconDef_ *>(dlsym(h, "ICONDEF_colors"));
    ASSERT_NE(colors, nullptr);
    EXPECT_NE(colors->fun1, nullptr);
    EXPECT_STREQ(colors->label, "colors");
    EXPECT_STREQ(colors->manpage, "colors");
    EXPECT_EQ(Def("colors"), nullptr);
    // Here the exported list is walked as an array up to the row without a definition, unlike the
    // linked rows of the slot above.
    for (ZelIconRow *r = folder->rows; r->def; ++r) EXPECT_NE(r->def, colors);

    // The label is what the icon shows and may differ from its name. The two mask icons have
    // different labels and share one manual page name.
    struct Labels {
        const char *icon, *label, *manpage;
    } labels[] = {{"cort_lay", "cort|lay", ""},          {"cort_lay_dyn", "cort|lay|dyn", ""},
                  {"eye_rgb2hsi", "RGB|to|HSI", "eye_rgb2hsi"}, {"eye_hsi2rgb", "HSI|to|RGB", "eye_hsi2rgb"},
                  {"skin", "skin", ""},
                  {"gazeblock", "gazeblock", ""},
                  {"indexconversion", "index|conversion", ""},
                  {"eye_filter", "eye_filter", "eye_filter"},
                  {"eye_mask_gen2", "eye|mask|gen", "eye_mask_gen"},
                  {"eye_mask_gen", "old|mask|gen", "eye_mask_gen"},
                  {"eye_rec_field", "eye|rec|field", "eye_rec_field"},
                  {"eye_rec_fields", "eye_rec_fields", "eye_rec_fields"}};
    for (const Labels &l : labels) {
        VokIconDef_ *def = Def(l.icon);
        ASSERT_NE(def, nullptr) << l.icon;
        EXPECT_STREQ(def->label, l.label);
        EXPECT_STREQ(def->manpage, l.manpage);
        EXPECT_EQ(def->hook, nullptr);
    }
}

// Each icon builds its unit from the dialog's entries: the unit carries the
// type's name, the icon the type's code line.
TEST_F(ExplrFolder, IconsBuildTheirUnitsAndRecordTheirCodeLines)
{
    // An answer sets dialog entries by number and ends with the button pressed. The code line has
    // one $n for each entry, so cort_lay with entries 0 to 4 records $0 to $4.
    struct Case {
        const char *type, *answer, *codeLine;
        // Chosen so that the count follows from the entries where it depends on them: skin 6 x 5 =
        // 30, selthr 3 x 3 = 9, dfadeout 8 x 2 = 16, and for cort_lay the 3 of entry 2.
        int field, dim;  // an output's element count that shows the entries
    } cases[] = {
        {"cort_lay", "0=5 1=4 2=3 3=0 4=2 Ok", "$ = #($0,$1,$2,$3,$4,@);\n", 1, 3},
        {"cort_lay_dyn", "0=4 1=0 Ok", "$ = #($0,$1,@);\n", 2, 4},
        {"skin", "0=6 1=5 Ok", "$ = #($0,$1,@);\n", 0, 30},
        {"moddiff", "0=7 1=2 Ok", "$ = #($0,$1,@);\n", 0, 7},
        {"visskin", "0=3 1=2 Ok", "$ = #($0,$1,@);\n", 0, 65536},
        {"selthr", "0=3 1=3 2=0 3=1 Ok", "$ = #($0,$1,$2,$3,@);\n", 0, 9},
        {"dfadeout", "0=8 1=2 2=3 3=10 4=2 5=2 Ok", "$ = #($0,$1,$2,$3,$4,$5,@);\n", 0, 16},
        {"eye_rgb2hsi", "0=4 1=2 Ok", "$ = #($0,$1,@);\n", 2, 8},
        {"eye_hsi2rgb", "0=2 1=1 2=\"--I\" Ok", "$ = #($0,$1,$2,@);\n", 1, 2},
    };
    int x = 40;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        unitptr icon = Make(c.type, c.answer, x += 60, 200);
        ASSERT_NE(icon, nullptr);
        IconRecord *r = ZelIconRecord(icon);
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->src1, c.codeLine);
        // The code line belongs to the icon's record, while label and pins belong to the unit
        // wrapped in the icon; both are checked.
        unitptr u = ZelWrappedUnit(icon);
        ASSERT_NE(u, nullptr);
        EXPECT_STREQ(u->label, c.type);
        EXPECT_EQ(u->out[c.field]->pins[0]->dim, c.dim);
    }
    // The format choice "--I" reached the unit: any pixel turns grey.
    unitptr hsi = ZelWrappedUnit(guRootIcon->last);
    while (hsi && (!hsi->label || std::strcmp(hsi->label, "eye_hsi2rgb") != 0)) hsi = hsi->prev;
    ASSERT_NE(hsi, nullptr);
    // Hue 100 and saturation 200 would give a coloured pixel if they were used. With the intensity
    // alone the three output channels must all be 90.
    for (int i = 0; i < 2; ++i) Floats(hsi, false, 0)[i] = 100, Floats(hsi, false, 1)[i] = 200, Floats(hsi, false, 2)[i] = 90;
    exec_unit(hsi);
    for (int ch = 0; ch < 3; ++ch) EXPECT_FLOAT_EQ(Floats(hsi, true, ch)[0], 90) << ch;

    // 0 layers: no unit, no icon.
    Said().clear();
    // Entry 2 is 0 here. icon_unit is called directly, because Make reports a missing icon as a
    // failure.
    vok_script_answer("Create_Unit*", "0=5 1=4 2=0 3=0 4=1 Ok");
    EXPECT_EQ(icon_unit(500, 300, "cort_lay", nullptr, nullptr, nullptr, guRootIcon), nullptr);
    EXPECT_NE(Said().find("cort_lay: failed to create unit!"), std::string::npos) << Said();
}

// The icons of the filter, stereo, histogram, gaze and coordinate units:
// each builds its unit from the dialog's entries and records its code line.
TEST_F(ExplrFolder, FilterStereoAndGazeIconsBuildTheirUnits)
{
    // isOut selects the output or the input fields. The size of a filter mask shows at an input:
    // eye_filter with entries 3 and 5 has 15 elements in input field 1.
    struct Case {
        const char *icon, *answer, *codeLine, *type;
        bool isOut;
        int field, count;  // elements (or pins) of a field that show the entries
    } cases[] = {
        {"gazeblock", "0=30 1=30 2=10 3=8 4=2.5 5=30 6=30 Ok", "$ = #($0,$1,$2,$3,$4,$5,$6,@);\n", "gazeblock", true, 0, 80},
        {"cone", "0=5 1=4 2=1 Ok", "$ = #($0,$1,$2,@);\n", "cone", true, 0, 20},
        {"abskor", "0=3 1=240 2=220 Ok", "$ = #($0,$1,$2,@);\n", "abskor", true, 0, 6},
        {"stscan", "Ok", "$ = #(@);\n", "stscan", true, 0, 5},
        {"indexconversion", "0=10 1=10 2=\"1d->2d\" Ok", "$ = #($0,$1,$2,@);\n", "indexconversion", true, 1, 1},
        {"linhisto", "0=6 1=4 2=5 3=1 4=\"ImgCenter\" 5=\"two\" Ok", "$ = #($0,$1,$2,$3,$4,$5,@);\n", "linhisto", true, 3, 10},
        {"stereo", "0=20 1=6 2=3 3=3 Ok", "$ = #($0,$1,$2,$3,@);\n", "stereo", false, 3, 120},
        {"eye_filter", "0=6 1=4 2=3 3=5 Ok", "$ = #($0,$1,$2,$3,@);\n", "eye_filter", false, 1, 15},
        {"eye_filter_dyn", "0=3 1=2 Ok", "$ = #($0,$1,@);\n", "eye_filter_dyn", false, 1, 6},
        {"eye_filter_gap", "0=100 1=74 2=3 3=3 4=2 5=2 Ok", "$ = #($0,$1,$2,$3,$4,$5,@);\n", "eye_filter_gap", true, 0, 49 * 36},
        {"eye_mask_gen2", "0=5 Ok", "$ = #($0,@);\n", "eye_mask_gen", true, 0, 25},
        {"eye_mask_gen", "0=4 Ok", "$ = #($0,@);\n", "eye_mask_gen", true, 0, 16},
        {"eye_rec_field", "0=100 1=74 2=10 3=2 Ok", "$ = #($0,$1,$2,$3,@);\n", "eye_rec_field", true, 0, 100},
        {"eye_rec_fields", "0=72 1=72 2=3 3=3 4=35 5=35 Ok", "$ = #($0,$1,$2,$3,$4,$5,@);\n", "eye_rec_fields", true, 0, 35 * 35},
    };
    int x = 40;
    unitptr gaze = nullptr;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.icon);
        unitptr icon = Make(c.icon, c.answer, x += 50, 200);
        ASSERT_NE(icon, nullptr);
        // gazeblock is the first row of the table, so the first unit made is the one examined
        // after the loop.
        if (!gaze) gaze = ZelWrappedUnit(icon);
        IconRecord *r = ZelIconRecord(icon);
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->src1, c.codeLine);
        unitptr u = ZelWrappedUnit(icon);
        ASSERT_NE(u, nullptr);
        EXPECT_STREQ(u->label, c.type);
        // Checked before the field is indexed, so a unit with fewer fields fails the test instead
        // of reading past its array.
        ASSERT_LT(c.field, c.isOut ? u->nout : u->ninp);
        vok_field *f = (c.isOut ? u->out : u->inp)[c.field];
        // A field with several pins is measured by their number, one with a single pin by its
        // elements.
        EXPECT_EQ(f->npins > 1 ? f->npins : f->pins[0]->dim, c.count);
    }
    // The float entries of gazeblock reach the unit: at 2.5 pixels per degree
    // across, a gaze of 17.25 degrees puts column 0 at 15.25 degrees, just
    // outside the window of 30 (at 2 it would lie inside).
    ASSERT_NE(gaze, nullptr);
    ASSERT_STREQ(gaze->label, "gazeblock");
    // Column 0 lies 5 pixels left of the middle of the 10 columns: 5 / 2.5 = 2 degrees, and 17.25
    // - 2 = 15.25 is beyond half the window, 15. With 2 pixels per degree it would be 17.25 - 2.5
    // = 14.75, inside. The other columns lie further out, so the 80 pixels must all be 255.
    Floats(gaze, false, 0)[0] = 17.25f;
    exec_unit(gaze);
    for (int i = 0; i < 80; ++i) EXPECT_EQ(Floats(gaze, true, 0)[i], 255) << i;

    // Refused entries: no unit, no icon.
    struct Refused {
        const char *icon, *answer;
    } refused[] = {{"eye_rec_field", "0=100 1=74 2=2 3=2 Ok"},
                   {"eye_filter_gap", "0=100 1=74 2=3 3=3 4=0 5=2 Ok"},
                   {"indexconversion", "0=10 1=0 Ok"}};
    for (const Refused &c : refused) {
        Said().clear();
        vok_script_answer("Create_Unit*", c.answer);
        EXPECT_EQ(icon_unit(500, 300, c.icon, nullptr, nullptr, nullptr, guRootIcon), nullptr) << c.icon;
        EXPECT_NE(Said().find(std::string(c.icon) + ": failed to create unit!"), std::string::npos) << Said();
    }
}

// Both mask icons make the one kind of unit; only eye_mask_gen2 has the
// Parameters dialog, which sets type, orientation and zoom.
TEST_F(ExplrFolder, MaskIconsMakeOneKindOfUnit)
{
    VokIconDef_ *gen = Def("eye_mask_gen"), *gen2 = Def("eye_mask_gen2");
    ASSERT_TRUE(gen && gen2);
    EXPECT_STREQ(gen->fmt2, kNoParameters);
    EXPECT_STRNE(gen2->fmt2, kNoParameters);
    unitptr a = ZelWrappedUnit(Make("eye_mask_gen", "0=3 Ok", 100, 100));
    unitptr b = ZelWrappedUnit(Make("eye_mask_gen2", "0=3 Ok", 200, 100, "0=\"Laplace\" 1=45 2=2 Ok"));
    ASSERT_TRUE(a && b);
    // Equal function pointers, label, field counts and output size show that the two icons lead to
    // the same creation function.
    EXPECT_EQ(a->exec, b->exec);
    EXPECT_EQ(a->remove, b->remove);
    EXPECT_STREQ(a->label, b->label);
    ASSERT_EQ(a->ninp, b->ninp);
    ASSERT_EQ(a->nout, b->nout);
    EXPECT_EQ(a->out[0]->pins[0]->dim, b->out[0]->pins[0]->dim);
    // The choice "Laplace" arrives as type 4, in an integer pin; orientation and zoom are floats.
    EXPECT_EQ(static_cast<int32_t *>(b->inp[0]->pins[0]->val)[0], 4);
    EXPECT_EQ(*vok_inp_cell(b, 1, 0), 45);
    EXPECT_EQ(*vok_inp_cell(b, 2, 0), 2);
    // The icon without a Parameters dialog leaves the unit's own starting values: type 0 and zoom
    // 1.
    EXPECT_EQ(static_cast<int32_t *>(a->inp[0]->pins[0]->val)[0], 0);
    EXPECT_EQ(*vok_inp_cell(a, 2, 0), 1);
}

// The Parameters dialogs of gazeblock (Reset), linhisto and stereo.
TEST_F(ExplrFolder, GazeLinhistoAndStereoParameters)
{
    unitptr gazeIcon = Make("gazeblock", "0=30 1=30 2=10 3=8 4=30 5=30 6=0 Ok", 100, 100);
    ASSERT_NE(gazeIcon, nullptr);
    unitptr gaze = ZelWrappedUnit(gazeIcon);
    // Output 1 adds up the gaze over the steps, the second component with its sign turned. Two
    // steps with (3, 4) give (6, -8).
    Floats(gaze, false, 0)[0] = 3;
    Floats(gaze, false, 0)[1] = 4;
    exec_unit(gaze);
    exec_unit(gaze);
    EXPECT_EQ(Floats(gaze, true, 1)[0], 6);
    EXPECT_EQ(Floats(gaze, true, 1)[1], -8);
    vok_script_answer("Parameters*", "Ok");
    // Leaving the dialog with Ok alone must keep the running sum, so a third step brings it from 6
    // to 9.
    EXPECT_EQ(ctrl_icon_unit(0, gazeIcon), VOK_EXEC_CONTINUE);
    exec_unit(gaze);
    EXPECT_EQ(Floats(gaze, true, 1)[0], 9);
    vok_script_answer("Parameters*", "Reset Ok");
    EXPECT_EQ(ctrl_icon_unit(0, gazeIcon), VOK_EXEC_CONTINUE);
    EXPECT_EQ(vok_script_pending(), 0);
    // With a gaze of 0 the next step adds nothing, so the output shows the sum as the reset left
    // it.
    Floats(gaze, false, 0)[0] = Floats(gaze, false, 0)[1] = 0;
    exec_unit(gaze);
    EXPECT_EQ(Floats(gaze, true, 1)[0], 0);
    EXPECT_EQ(Floats(gaze, true, 1)[1], 0);

    unitptr lin = ZelWrappedUnit(Make("linhisto", "0=4 1=4 2=3 3=1 4=\"GravCenter\" 5=\"one\" Ok", 200, 100, "0=0.25 Ok"));
    ASSERT_NE(lin, nullptr);
    // 0.25, and 1.5 below, are exact in binary, so the values typed into the dialog can be
    // compared without tolerance.
    EXPECT_EQ(*vok_inp_cell(lin, 1, 0), 0.25f);
    unitptr st = ZelWrappedUnit(Make("stereo", "0=20 1=6 2=3 3=3 Ok", 300, 100, "0=1.5 1=2 Ok"));
    ASSERT_NE(st, nullptr);
    // Both entries of the stereo dialog go to input field 7, into cells 0 and 1.
    EXPECT_EQ(*vok_inp_cell(st, 7, 0), 1.5f);
    EXPECT_EQ(*vok_inp_cell(st, 7, 1), 2);
}

// Records the parameters of its host at the moment the reset arrives.
std::vector<float> g_atReset;
// Serves as control function of a unit placed inside the cort_lay unit, so u->host is the unit
// whose parameters are read. A control function is a plain function pointer and cannot carry
// state, which is why the values go into a global.
int RecordAtReset(int code, unitptr u)
{
    if (code == -21)
        for (int k = 0; k < 3; ++k) g_atReset.push_back(*vok_inp_cell(u->host, 2, k));
    return 0;
}

// The Parameters dialog of cort_lay stores correction rate, scale and radius
// into input field 2, and its Reset button then resets the layer weights.
TEST_F(ExplrFolder, CortLayParametersStoreThenReset)
{
    // Entries 1 to 3 of the Parameters dialog are answered and land in cells 0 to 2 of input field
    // 2; entry 0 is left alone.
    unitptr icon = Make("cort_lay", "0=2 1=2 2=2 3=0 4=1 Ok", 100, 100, "1=0.25 2=2 3=1.5 Ok");
    ASSERT_NE(icon, nullptr);
    unitptr u = ZelWrappedUnit(icon);
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(*vok_inp_cell(u, 2, k), (std::vector<float>{0.25f, 2, 1.5f})[k]);

    // Unequal activities move the weights away from 1/2.
    float *maps = Floats(u, false, 0), *div = Floats(u, false, 1);
    // Two layers of 2 x 2 elements lie one after the other in input field 0: the first gets 1, the
    // second 3.
    for (int i = 0; i < 4; ++i) maps[i] = 1, maps[i + 4] = 3;
    div[0] = div[1] = 1;
    // adapt_unit changes the weights and exec_unit brings them to output field 1, so both calls
    // are needed before reading. The weaker layer must end up with a weight above 1/2.
    adapt_unit(u);
    exec_unit(u);
    const float moved = Floats(u, true, 1)[0];
    EXPECT_GT(moved, 0.5f);

    // Without Reset the weights stay.
    vok_script_answer("Parameters*", "1=0.75 2=3 3=0 Ok");
    EXPECT_EQ(ctrl_icon_unit(0, icon), VOK_EXEC_CONTINUE);
    exec_unit(u);
    // Exact equality: the new parameters are stored, as the next line shows, yet the weights have
    // not moved at all.
    EXPECT_EQ(Floats(u, true, 1)[0], moved);
    EXPECT_FLOAT_EQ(*vok_inp_cell(u, 2, 0), 0.75f);

    // The spy sits inside the cort_lay unit, so control codes handed on to inner units reach it.
    unitptr spy = primitive_unit(VOK_HOST, u);
    ASSERT_NE(spy, nullptr);
    spy->ctrl = RecordAtReset;
    g_atReset.clear();
    vok_script_answer("Parameters*", "1=0.5 2=4 3=2.5 Reset Ok");
    EXPECT_EQ(ctrl_icon_unit(0, icon), VOK_EXEC_CONTINUE);
    EXPECT_EQ(vok_script_pending(), 0);
    // If the reset came before the storing, the spy would have seen the earlier values 0.75, 3 and
    // 0.
    EXPECT_EQ(g_atReset, (std::vector<float>{0.5f, 4, 2.5f}));
    exec_unit(u);
    // After a reset two layers share the weight evenly, 1/2 each.
    EXPECT_EQ(Floats(u, true, 1)[0], 0.5f);
    EXPECT_EQ(Floats(u, true, 1)[1], 0.5f);
    remove_unit(spy);
}

// The twin cort_lay_dyn takes correction rate and scale the same way.
TEST_F(ExplrFolder, CortLayDynParameters)
{
    // Entry 0 is again left alone; entries 1 and 2 go to cells 0 and 1 of input field 2.
    unitptr icon = Make("cort_lay_dyn", "0=3 1=0 Ok", 100, 100, "1=0.5 2=3 Ok");
    ASSERT_NE(icon, nullptr);
    unitptr u = ZelWrappedUnit(icon);
    EXPECT_FLOAT_EQ(*vok_inp_cell(u, 2, 0), 0.5f);
    EXPECT_FLOAT_EQ(*vok_inp_cell(u, 2, 1), 3);
}

// The skin icon's Parameters dialog fills the five pins of input field 3.
TEST_F(ExplrFolder, SkinParameters)
{
    unitptr icon = Make("skin", "0=2 1=2 Ok", 100, 100, "0=12 1=140 2=25 3=50 4=30 Ok");
    ASSERT_NE(icon, nullptr);
    unitptr u = ZelWrappedUnit(icon);
    // Dialog entry k must reach cell k. The five values differ, so a swapped pair would show.
    const float e[] = {12, 140, 25, 50, 30};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(*vok_inp_cell(u, 3, k), e[k]) << k;
}

// Hue, saturation and intensity as the colour unit computes them, and the
// skin rating of the parameters hc, sc, hv, sv, t.
double ExpectedSkinSum(const std::vector<int> &rgb, const float p[5])
{
    double sum = 0;
    // Takes whole triples. The test is written as k + 2 < size because size - 2 would wrap around
    // for an empty, unsigned size.
    for (std::size_t k = 0; k + 2 < rgb.size(); k += 3) {
        const int r = rgb[k], g = rgb[k + 1], b = rgb[k + 2];
        const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
        const float inten = (static_cast<float>(mx) / 255) * 255;
        float hue = 0, sat = 0;
        // A grey pixel has no hue and keeps 0 for hue and saturation. The branch also avoids a
        // division by a delta of 0, and by a maximum of 0 for black.
        if (mx != mn) {
            const float rf = r / 255.0f, gf = g / 255.0f, bf = b / 255.0f, delta = mx / 255.0f - mn / 255.0f;
            sat = (delta / (mx / 255.0f)) * 255;
            // Hue runs through six sectors: around 0 with red largest, around 2 with green, around
            // 4 with blue. Red largest with more blue than green gives a negative value, which the
            // next line moves up by 6.
            float s = r == mx ? (gf - bf) / delta : g == mx ? (bf - rf) / delta + 2 : (rf - gf) / delta + 4;
            if (s < 0) s += 6;
            // The factor is 256 / 6 and maps the six sectors to 0 .. 256. For (200, 120, 90) s is
            // 30 / 110 = 0.273 and the hue 11.6; the saturation is 110 / 200 * 255 = 140.25.
            hue = static_cast<float>(s * 42.666666666666664);
        }
        // Hue is a circle, so the shorter way round counts. For hue 250 and centre 14 the ways are
        // 9 and 236. The differences are cut to integers before the division, which the expected
        // value has to repeat.
        const int dh = std::min(std::abs(static_cast<int>(hue - 255 + p[0])), std::abs(static_cast<int>(hue - p[0])));
        const int ds = std::abs(static_cast<int>(sat - p[1]));
        // With the parameters 14, 120, 6, 60 the pixel (200, 120, 90) has dh = 2 and ds = 20, so t
        // = 2 / 6 + 20 / 60 = 0.667 and the likelihood is exp(-0.222) = 0.80.
        const float t = static_cast<float>(dh) / p[2] + static_cast<float>(ds) / p[3];
        const float v = static_cast<float>(std::exp(-0.5 * static_cast<double>(t * t)));
        // Pixels darker than the threshold count as 0, whatever their hue: (20, 20, 20) has
        // intensity 20, below 40.
        sum += inten < p[4] ? 0.0f : v;
    }
    return sum;
}

// A program unit's RGB planes through eye_rgb2hsi and skin into a program
// unit that prints the sum of the likelihoods, run by the program.
TEST_F(ExplrFolder, SkinCircuitRunsTwoSteps)
{
    // Twelve pixels: skin-like tones, strong red, green and blue, a light grey, and two that fall
    // below the intensity threshold of 40.
    const std::vector<int> rgb = {200, 120, 90, 230, 170, 140, 90, 60, 50, 20, 20, 20,  255, 0,   0,   30,  200, 40,
                                  180, 100, 80, 10, 5,   2,   250, 250, 250, 160, 90, 60, 120, 130, 200, 210, 150, 120};
    const int n = static_cast<int>(rgb.size() / 3);
    // The source text of a program unit that writes the pixels as constants into three byte
    // outputs, one for each colour plane.
    std::ostringstream feed;
    feed << "method main(out byte r[" << n << "], out byte g[" << n << "], out byte b[" << n << "]) {\n";
    for (int i = 0; i < n; ++i)
        feed << "  r[" << i << "] = " << rgb[3 * i] << "; g[" << i << "] = " << rgb[3 * i + 1] << "; b[" << i
             << "] = " << rgb[3 * i + 2] << ";\n";
    feed << "}\n";
    std::ostringstream show;
    show << "method main(in float s[" << n << "]) {\n  float t = 0;\n  for (int i = 0; i < " << n
         << "; i++) t = t + s[i];\n  printf(\"skin sum %.6f\\n\", t);\n}\n";
    // Must stay equal to the answer given to the skin icon's Parameters dialog below, or the
    // expected sum belongs to other settings.
    const float params[5] = {14, 120, 6, 60, 40};
    // The program text sits between quotes inside the scripted answer, so it has to be escaped
    // first.
    unitptr p = Make("prog_unit", "0=\"" + Escaped(feed.str()) + "\" Ok", 40, 300);
    unitptr c = Make("eye_rgb2hsi", "0=" + std::to_string(n) + " 1=1 Ok", 140, 300);
    unitptr s = Make("skin", "0=" + std::to_string(n) + " 1=1 Ok", 240, 300, "0=14 1=120 2=6 3=60 4=40 Ok");
    unitptr q = Make("prog_unit", "0=\"" + Escaped(show.str()) + "\" Ok", 340, 300);
    ASSERT_TRUE(p && c && s && q) << Said();
    // Plane k goes to input k of the colour unit, and its output k to input k of skin.
    for (int k = 0; k < 3; ++k) Wire(p, k, c, k);
    for (int k = 0; k < 3; ++k) Wire(c, k, s, k);
    Wire(s, 0, q, 0);

    const std::string dir = zt::TempDir("explr");
    // The circuit is saved and then loaded by a separate run of the program, so the test covers
    // storing units, wires and parameters as well as computing. DISPLAY is empty, so the run must
    // do without an X display.
    ASSERT_EQ(ZelSaveCircuitTo(guRootIcon, (dir + "/c.VOK").c_str(), "W", 0), 1) << Said();
    zt::Run r = zt::RunZel(dir, {"-hide", "-x", "2", "-i", "c.VOK"}, {"DISPLAY="});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("2 steps completed."), std::string::npos) << r.err;
    const double expected = ExpectedSkinSum(rgb, params);
    // The bounds keep the comparison meaningful: with likelihoods that were all 0 or all 1, a
    // broken skin unit could give the right sum.
    EXPECT_GT(expected, 0.5);
    EXPECT_LT(expected, n - 1);
    std::istringstream lines(r.out);
    int steps = 0;
    for (std::string line; std::getline(lines, line);) {
        // rfind at position 0 tests for a prefix; other output of the program is passed over. The
        // number starts at character 9, right after "skin sum ".
        if (line.rfind("skin sum ", 0) != 0) continue;
        ++steps;
        EXPECT_NEAR(std::strtod(line.c_str() + 9, nullptr), expected, 1e-4) << line;
    }
    // One line for each step: a missing one would mean that a step did not reach the printing
    // unit.
    EXPECT_EQ(steps, 2) << r.out << r.err;
}

// A program unit's image filtered by eye_filter with the Gaussian mask of
// eye_mask_gen2 (zoom 1.5), into a program unit that prints the sum of the
// output, run by the program for two steps.
TEST_F(ExplrFolder, MaskAndFilterCircuitRunsTwoSteps)
{
    const int x = 7, y = 5, m = 3;
    const float zoom = 1.5f;
    std::vector<float> image(x * y);
    // Whole numbers and halves, which the stream prints in full with its default six digits, so
    // the program unit gets the same values as the expectation below.
    for (int i = 0; i < x * y; ++i) image[i] = static_cast<float>((i * 37) % 11) + (i % 3 == 0 ? 0.5f : 0.0f);
    // Most weight on the right-hand column of the image: clamping shows in the sum.
    for (int r = 0; r < y; ++r) image[r * x + x - 1] = 40;

    std::ostringstream feed;
    feed << "method main(out float img[" << x * y << "]) {\n";
    for (int i = 0; i < x * y; ++i) feed << "  img[" << i << "] = " << image[i] << ";\n";
    feed << "}\n";
    std::ostringstream show;
    show << "method main(in float s[" << x * y << "]) {\n  float t = 0;\n  for (int i = 0; i < " << x * y
         << "; i++) t = t + s[i];\n  printf(\"filter sum %.6f\\n\", t);\n}\n";
    unitptr p = Make("prog_unit", "0=\"" + Escaped(feed.str()) + "\" Ok", 40, 300);
    // Size, mask type and zoom must agree with m, the Gaussian below and zoom, since the expected
    // sum is computed from those.
    unitptr g = Make("eye_mask_gen2", "0=" + std::to_string(m) + " Ok", 140, 200, "0=\"Gauss\" 1=0 2=1.5 Ok");
    unitptr f = Make("eye_filter", "0=" + std::to_string(x) + " 1=" + std::to_string(y) + " 2=3 3=3 Ok", 240, 300);
    unitptr q = Make("prog_unit", "0=\"" + Escaped(show.str()) + "\" Ok", 340, 300);
    ASSERT_TRUE(p && g && f && q) << Said();
    // The image goes to input 0 of the filter, the mask to input 1, and the filtered image to the
    // printing unit.
    Wire(p, 0, f, 0);
    Wire(g, 0, f, 1);
    Wire(f, 0, q, 0);

    // The normalised Gaussian, then the clamped correlation, summed.
    std::vector<double> mask(m * m);
    // The unnormalised weights are 1 in the centre, exp(-1 / 2.25) = 0.641 at the sides and exp(-2
    // / 2.25) = 0.411 in the corners, 5.209 in total. They are divided by it in the sum below.
    double total = 0;
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j) total += mask[i * m + j] = std::exp(-((i - 1) * (i - 1) + (j - 1) * (j - 1)) / (zoom * zoom));
    // Across the columns the mask weighs 0.281, 0.438, 0.281. A right-hand pixel counts 0.438 +
    // 0.281 in its own column, where clamping reads it twice, and 0.281 in the neighbouring one,
    // together 1. With zeros outside the image it would be 0.719, and the 40s make that visible.
    double expected = 0;
    for (int r = 0; r < y; ++r)
        for (int c = 0; c < x; ++c)
            for (int l = 0; l < m; ++l)
                for (int k = 0; k < m; ++k)
                    expected += image[std::clamp(r - 1 + l, 0, y - 1) * x + std::clamp(c - 1 + k, 0, x - 1)] *
                                mask[l * m + k] / total;

    const std::string dir = zt::TempDir("explr");
    // Saved under its full path but opened by its short name, because RunZel is given the
    // directory.
    ASSERT_EQ(ZelSaveCircuitTo(guRootIcon, (dir + "/filter.VOK").c_str(), "W", 0), 1) << Said();
    zt::Run r = zt::RunZel(dir, {"-hide", "-x", "2", "-i", "filter.VOK"}, {"DISPLAY="});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("2 steps completed."), std::string::npos) << r.err;
    std::istringstream lines(r.out);
    int steps = 0;
    for (std::string line; std::getline(lines, line);) {
        // The same prefix test as for the skin circuit; "filter sum " is 11 characters long.
        if (line.rfind("filter sum ", 0) != 0) continue;
        ++steps;
        // The tolerance is wider than in the skin test: the sum runs over 35 values of up to 40,
        // added in float by the program unit.
        EXPECT_NEAR(std::strtod(line.c_str() + 11, nullptr), expected, 1e-3) << line;
    }
    EXPECT_EQ(steps, 2) << r.out << r.err;
}

}  // namespace
