// The bdrnn unit: a BDRNN_aux in the object slot, stepped at every
// execution, its net values copied to the output pins.
// The runtime's pin macros (X, ...) would clash with uBLAS.
#define VOK_NO_PIN_MACROS
#include "vok_bdrnn.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

#include "BDRNN.h"

namespace {

constexpr const char *kWhere = "bdrnn";

// Valid only for a unit built by makeUnit and not yet removed; the object slot is cast unchecked.
BDRNN_aux &networkOf(unitptr u) { return *static_cast<BDRNN_aux *>(u->object); }

// Null when the field or its first pin is missing, which lets copyOutputs skip that field.
float *values(unitptr u, bool out, int field)
{
    vok_field *f = (out ? u->out : u->inp)[field];
    return f && f->npins > 0 && f->pins[0] ? static_cast<float *>(f->pins[0]->val) : nullptr;
}

// Output 0 and output 1 from the net vector.
void copyOutputs(unitptr u)
{
    BDRNN_aux &n = networkOf(u);
    // The output nodes come first in net, so output 0 is simply its first nOutputs values.
    if (float *o = values(u, true, 0)) std::memcpy(o, n.net.data(), static_cast<std::size_t>(n.nOutputs) * sizeof(float));
    // Copies nNodes values although the pin has nIn more; that tail is never written by a step.
    if (float *a = values(u, true, 1)) std::memcpy(a, n.net.data(), static_cast<std::size_t>(n.nNodes) * sizeof(float));
}

// The pin sizes of output fields 1 and 3; false when they exceed the pins'
// range or the counts make no network.
bool fieldSizes(int nIn, int nOut, int n1D, int n2D, int n3D, int &all, int &weights)
{
    // Each count is tested by itself as well as the sum, since -1 and 3 would pass on the sum
    // alone.
    if (nIn < 1 || nOut < 1 || n1D < 0 || n2D < 0 || n3D < 0 || static_cast<int64_t>(n1D) + n2D + n3D < 1) return false;
    // Computed in 64 bits: 1000 single nodes and INT_MAX pairs give 4294968294, which an int
    // cannot hold for the comparison below.
    const int64_t blocks = static_cast<int64_t>(n1D) + 2 * static_cast<int64_t>(n2D) + 3 * static_cast<int64_t>(n3D);
    const int64_t a = blocks + nOut + nIn;
    const int64_t w = static_cast<int64_t>(n1D) + 4 * static_cast<int64_t>(n2D) + 9 * static_cast<int64_t>(n3D) +
                      (static_cast<int64_t>(nIn) + nOut) * blocks;
    if (a > INT_MAX || w > INT_MAX) return false;
    all = static_cast<int>(a);
    weights = static_cast<int>(w);
    return true;
}

unitptr makeUnit(int nIn, int nOut, int n1D, int n2D, int n3D, unitptr host)
{
    if (is_not_unit(host)) {
        vok_warning("%S: illegal host unit!", kWhere);
        return nullptr;
    }
    int all = 0, weights = 0;
    unitptr u = nullptr;
    // When the sizes are refused, u stays null and falls into the same warning as a failed
    // primitive_unit.
    if (fieldSizes(nIn, nOut, n1D, n2D, n3D, all, weights))
        u = primitive_unit(VOK_INP, VOK_FLOAT, nIn, VOK_OUT, VOK_FLOAT, nOut, VOK_OUT, VOK_FLOAT, all, VOK_OUT,
                           VOK_FLOAT, 3, VOK_OUT, VOK_FLOAT, weights, VOK_HOST, host);
    if (!u) {
        vok_warning("%S: failed to create unit!", kWhere);
        return nullptr;
    }
    try {
        u->object = new BDRNN_aux(nIn, nOut, n1D, n2D, n3D);
    } catch (...) {
        // The remove method is not yet remove_bdrnn here, so the bare unit goes without touching a
        // network; the rethrow hands the exception to the guard in bdrnn().
        remove_unit(u);
        throw;
    }
    // Set as soon as the network exists, so that remove_unit on the failure path below frees it
    // too. It is also the mark by which vok_is_bdrnn_unit knows the unit.
    u->remove = remove_bdrnn;
    if (!no_op(0, u)) {
        remove_unit(u);
        vok_warning("%S: failed to create unit!", kWhere);
        return nullptr;
    }
    vok_indicate_export_of_methods(u);
    u->exec = exec_bdrnn_discrete;
    u->adapt = adapt_bdrnn_discrete;
    u->ctrl = ctrl_bdrnn;
    u->load = load_bdrnn;
    u->save = save_bdrnn;
    label(u, kWhere);
    // Output 2 was created above with three values. Steps and adapting write outputs 0 and 1 only,
    // so the counts need writing just once.
    float *counts = values(u, true, 2);
    counts[0] = static_cast<float>(n1D);
    counts[1] = static_cast<float>(n2D);
    counts[2] = static_cast<float>(n3D);
    return u;
}

}  // namespace

extern "C" {

ZEL_PLUGIN_API unitptr bdrnn(int nIn, int nOut, int n1D, int n2D, int n3D, unitptr host)
{
    return zel_plugin_guard<unitptr>(kWhere, nullptr, [&] { return makeUnit(nIn, nOut, n1D, n2D, n3D, host); });
}

// The unit check comes first, so the remove slot is not read from something that is no unit.
ZEL_PLUGIN_API int vok_is_bdrnn_unit(unitptr u) { return !is_not_unit(u) && u->remove == remove_bdrnn ? 1 : 0; }

ZEL_PLUGIN_API int exec_bdrnn_discrete(unitptr u)
{
    return zel_plugin_guard_exec("badop", kWhere, [u] {
        BDRNN_aux &n = networkOf(u);
        const float *in = n.nInputs > 0 ? values(u, false, 0) : nullptr;
        // Inputs sit behind the nodes in both vectors: with 7 nodes, input 0 goes to index 7. They
        // must be in place before the dynamics run, which read them as part of the state.
        for (int i = 0; in && i < n.nInputs; ++i) {
            const std::size_t k = static_cast<std::size_t>(n.nNodes + i);
            n.net[k] = in[i];
            n.state[k] = in[i];
        }
        n.iterateDiscreteDynamics();
        copyOutputs(u);
        return 0;
    });
}

ZEL_PLUGIN_API int adapt_bdrnn_discrete(unitptr u)
{
    // Refreshes the output pins from the current net values; the network does not advance.
    return zel_plugin_guard(kWhere, 0, [u] {
        copyOutputs(u);
        return 0;
    });
}

ZEL_PLUGIN_API int ctrl_bdrnn(int, unitptr) { return 0; }

ZEL_PLUGIN_API int load_bdrnn(FILE *fp, unitptr u)
{
    return zel_plugin_guard(kWhere, -1, [&] {
        // A positive result of ivread becomes 0, the success value; zero and negative results pass
        // through. The network's weights and states are not handled here, so the unit keeps its
        // own.
        int r = ivread(fp, FFMT, u);
        return r > 0 ? 0 : r;
    });
}

ZEL_PLUGIN_API int save_bdrnn(FILE *fp, unitptr u)
{
    return zel_plugin_guard(kWhere, -1, [&] {
        int r = ivwrite(fp, FFMT, u);
        return r > 0 ? 0 : r;
    });
}

ZEL_PLUGIN_API int remove_bdrnn(unitptr u)
{
    return zel_plugin_guard(kWhere, 0, [u] {
        // The network is freed while u is still valid; vok_remove0 comes last because u must not
        // be used after it.
        delete static_cast<BDRNN_aux *>(u->object);
        u->object = nullptr;
        return vok_remove0(u);
    });
}

}  // extern "C"
