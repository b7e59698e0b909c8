// A folder library in the headless editor: loaded once per process, the
// runtime's messages of each test, and icons made from scripted dialogs.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "folders/folders.h"
#include "model/icons.h"
#include "model/wires.h"
#include "shell/headless.h"
#include "zel_test_util.h"

namespace zt {

// The text with '"' and '\' escaped, as a quoted dialog answer holds it.
inline std::string Escaped(const std::string &text)
{
    std::string s;
    for (char c : text) {
        if (c == '"' || c == '\\') s += '\\';
        s += c;
    }
    return s;
}

inline std::string Slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The names in a directory, without dot files.
inline std::vector<std::string> Files(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// The Parameters dialog of a type that has none.
constexpr const char kNoParameters[] = " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";

class FolderTest : public ::testing::Test {
protected:
    // What the runtime reported since the test began.
    static std::string &Said()
    {
        static std::string text;
        return text;
    }
    // The headless editor with the library at path loaded as folder name
    // (the first time), the test's messages captured, scripts cleared.
    static void SetUpFolder(const char *path, const char *name)
    {
        SetUpEditor();
        set_vok_errorhandler([](const char *txt) { Said() += txt ? txt : ""; }, nullptr);
        Said().clear();
        vok_script_clear();
        if (!ZelFindFolderByName(name)) {
            testing::internal::CaptureStderr();
            ASSERT_EQ(ZelAddDynamicFolder(path, name), 1) << Said();
            testing::internal::GetCapturedStderr();
        }
    }
    static void TearDownFolder()
    {
        vok_script_clear();
        set_vok_errorhandler(nullptr, nullptr);
    }
    static VokIconDef_ *Def(const char *type)
    {
        VokIconDef_ *def = nullptr;
        for (int k = 0; k < NUMICONFOLDERS && !def; ++k) def = searchFolderForDef(type, k);
        return def;
    }
    // An icon in the root made from a scripted creation dialog; a type with a
    // Parameters dialog gets params as its answer.
    static unitptr Make(const char *type, const std::string &answer, int x, int y, const char *params = "Ok")
    {
        vok_script_answer("Create_Unit*", answer.c_str());
        VokIconDef_ *def = Def(type);
        if (def && def->fmt2 && std::strcmp(def->fmt2, kNoParameters) != 0) vok_script_answer("Parameters*", params);
        return icon_unit(x, y, type, nullptr, nullptr, nullptr, guRootIcon);
    }
    // A wire in the root from output field out of a to input field in of b.
    static void Wire(unitptr a, int out, unitptr b, int in)
    {
        unitptr wa = ZelWrappedUnit(a), wb = ZelWrappedUnit(b);
        ASSERT_LT(out, wa->nout);
        ASSERT_LT(in, wb->ninp);
        ASSERT_NE(wire_unit(a, b, wa->out[out], wb->inp[in], 0, 2, guRootIcon), nullptr);
    }
};

}  // namespace zt
