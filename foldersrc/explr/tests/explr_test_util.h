// The units of the folder "explr" on the runtime alone: a host to build
// them in, the runtime's messages, and pin access.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zel_plugin.h"

namespace explr_test {

// Function-local static inside an inline function, so the sources that include this header share
// one list, built at first use.
inline std::vector<std::string> &messages()
{
    static std::vector<std::string> m;
    return m;
}
// A null text is stored as an empty string, because std::string cannot be built from a null
// pointer.
inline void record(const char *text) { messages().push_back(text ? text : ""); }

struct UnitTest : ::testing::Test {
    unitptr top = nullptr;
    void SetUp() override
    {
        // The handler is set before the root unit is built, so messages from building it are
        // caught too. The list is static and outlives a test, hence the clearing.
        vok_init();
        vok_set_batchmode(1);
        set_vok_errorhandler(record, nullptr);
        messages().clear();
        top = void_unit(0, 0, ROOT);
        ASSERT_NE(top, nullptr);
    }
    void TearDown() override
    {
        remove_unit(top);
        set_vok_errorhandler(nullptr, nullptr);
    }
    static bool said(const char *part)
    {
        for (const std::string &m : messages())
            if (m.find(part) != std::string::npos) return true;
        return false;
    }
    // Reaches the first pin of a field, without a range check.
    static vok_pin *pin(unitptr u, bool out, int field) { return (out ? u->out : u->inp)[field]->pins[0]; }
    static float *in(unitptr u, int field) { return static_cast<float *>(pin(u, false, field)->val); }
    static float *out(unitptr u, int field) { return static_cast<float *>(pin(u, true, field)->val); }
    // Returns a copy, so a result taken here can be compared after a later exec_unit.
    static std::vector<float> outs(unitptr u, int field)
    {
        vok_pin *p = pin(u, true, field);
        return {out(u, field), out(u, field) + p->dim};
    }
    static void set(unitptr u, int field, const std::vector<float> &v)
    {
        EXPECT_EQ(pin(u, false, field)->dim, static_cast<int>(v.size()));
        std::memcpy(in(u, field), v.data(), v.size() * sizeof(float));
    }
    static void fill(float *p, int n, float v)
    {
        for (int i = 0; i < n; ++i) p[i] = v;
    }
    // A reference, so that tests can both read and assign the cell.
    static float &scalar(unitptr u, int field, int k) { return *vok_inp_cell(u, field, k); }
};

}  // namespace explr_test
