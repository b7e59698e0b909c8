// The folder library zel_bdrnn in the editor: the base library arriving with
// it, the icon and its code line, and a circuit run by the program.
#include <gtest/gtest.h>

#include <link.h>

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

// Paths of the loaded objects whose file name is `name`.
std::vector<std::string> Loaded(const char *name)
{
    struct Search {
        const char *name;
        std::vector<std::string> found;
    } s{name, {}};
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            auto *s = static_cast<Search *>(data);
            const char *path = info->dlpi_name ? info->dlpi_name : "";
            const char *slash = std::strrchr(path, '/');
            if (std::strcmp(slash ? slash + 1 : path, s->name) == 0) s->found.push_back(path);
            return 0;
        },
        &s);
    return s.found;
}

std::string Directory(const std::string &path) { return path.substr(0, path.rfind('/')); }

class BdrnnFolder : public zt::FolderTest {
protected:
    void SetUp() override
    {
        // The editor does not link the base library: it comes with the folder.
        if (!ZelFindFolderByName("bdrnn")) EXPECT_TRUE(Loaded("librnnbase.so").empty());
        ASSERT_NO_FATAL_FAILURE(SetUpFolder(ZEL_BDRNN_FOLDER, "bdrnn"));
        std::vector<std::string> base = Loaded("librnnbase.so");
        ASSERT_EQ(base.size(), 1u);
        EXPECT_EQ(Directory(base[0]), Directory(ZEL_BDRNN_FOLDER));
        ASSERT_EQ(ZelEmptyRootIcon(guRootIcon), 1);
    }
    void TearDown() override
    {
        ZelEmptyRootIcon(guRootIcon);
        TearDownFolder();
    }
    // An icon from a scripted creation dialog; a Parameters dialog is answered only when params is given.
    static unitptr Make(const char *type, const std::string &answer, int x, int y, const char *params = nullptr)
    {
        vok_script_answer("Create_Unit*", answer.c_str());
        if (params) vok_script_answer("Parameters*", params);
        return icon_unit(x, y, type, nullptr, nullptr, nullptr, guRootIcon);
    }
    static int Size(unitptr u, int out_field) { return u->out[out_field]->pins[0]->dim; }
};

TEST_F(BdrnnFolder, IconAndItsUnit)
{
    VokIconDef_ *def = Def("bdrnn");
    ASSERT_NE(def, nullptr);
    EXPECT_STREQ(def->label, "bdrnn");
    EXPECT_STREQ(def->manpage, "bdrnn");

    // The dialog's defaults: one input, one output, three two-node blocks.
    unitptr icon = Make("bdrnn", "Ok", 100, 100);
    ASSERT_NE(icon, nullptr) << Said();
    EXPECT_STREQ(ZelIconRecord(icon)->src1, "$ = #($0,$1,$2,$3,$4,@);\n");
    unitptr u = ZelWrappedUnit(icon);
    ASSERT_EQ(u->nout, 4);
    EXPECT_EQ(Size(u, 0), 1);
    EXPECT_EQ(Size(u, 1), 8);
    EXPECT_EQ(Size(u, 2), 3);
    EXPECT_EQ(Size(u, 3), 24);
    const float *counts = static_cast<float *>(u->out[2]->pins[0]->val);
    EXPECT_EQ(std::vector<float>(counts, counts + 3), (std::vector<float>{0, 3, 0}));

    // Block counts 0, 0, 0 give no unit, and no message.
    Said().clear();
    int before = 0;
    for (unitptr s = guRootIcon->first; s; s = s->next) ++before;
    EXPECT_EQ(Make("bdrnn", "0=1 1=1 2=0 3=0 4=0 Ok", 200, 100), nullptr);
    int after = 0;
    for (unitptr s = guRootIcon->first; s; s = s->next) ++after;
    EXPECT_EQ(after, before);
    EXPECT_EQ(Said().find("failed"), std::string::npos) << Said();
}

// A program unit feeds a bdrnn; three steps print finite outputs that change
// from step to step.
TEST_F(BdrnnFolder, CircuitRunsThreeSteps)
{
    const char *feed = "0=\"method main(out float u[2], out float t) { t = t + 1; u[0] = 0.3 * t; u[1] = 1 - 0.2 * t; }\" Ok";
    unitptr p = Make("prog_unit", feed, 40, 300, "Ok");
    unitptr b = Make("bdrnn", "0=2 1=2 2=1 3=3 4=1 Ok", 140, 300);
    const char *show =
        "0=\"method main(in float y[2], in float all[14]) { printf(\\\"bdrnn %g %g %g\\\\n\\\", y[0], y[1], all[13]); }\" Ok";
    unitptr q = Make("prog_unit", show, 240, 300, "Ok");
    ASSERT_TRUE(p && b && q) << Said();
    ASSERT_EQ(Size(ZelWrappedUnit(b), 1), 2 + 1 + 6 + 3 + 2);
    unitptr wp = ZelWrappedUnit(p), wb = ZelWrappedUnit(b), wq = ZelWrappedUnit(q);
    ASSERT_NE(wire_unit(p, b, wp->out[0], wb->inp[0], 0, 2, guRootIcon), nullptr);
    ASSERT_NE(wire_unit(b, q, wb->out[0], wq->inp[0], 0, 2, guRootIcon), nullptr);
    ASSERT_NE(wire_unit(b, q, wb->out[1], wq->inp[1], 0, 2, guRootIcon), nullptr);

    const std::string dir = zt::TempDir("bdrnn");
    ASSERT_EQ(ZelSaveCircuitTo(guRootIcon, (dir + "/c.VOK").c_str(), "W", 0), 1) << Said();
    zt::Run r = zt::RunZel(dir, {"-hide", "-x", "3", "-i", "c.VOK"}, {"DISPLAY="});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("3 steps completed."), std::string::npos) << r.err;
    std::istringstream lines(r.out);
    std::vector<std::vector<double>> steps;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("bdrnn ", 0) != 0) continue;
        std::istringstream words(line.substr(6));
        std::vector<double> v;
        for (std::string w; words >> w;) v.push_back(std::strtod(w.c_str(), nullptr));
        ASSERT_EQ(v.size(), 3u) << line;
        for (double x : v) EXPECT_TRUE(std::isfinite(x)) << line;
        // The last pin of output 1 lies past the nodes and stays as made.
        EXPECT_EQ(v[2], 0) << line;
        v.pop_back();
        steps.push_back(v);
    }
    ASSERT_EQ(steps.size(), 3u) << r.out << r.err;
    EXPECT_NE(steps[0], steps[1]);
    EXPECT_NE(steps[1], steps[2]);
}

}  // namespace
