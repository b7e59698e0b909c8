/*
 * Ties a heap block to a unit and gives checked access to the unit's pins. A constructor stores
 * the block with newBlock before finish installs the methods; from then on blockOf finds it again,
 * for the methods and for removal. The pin getters go through pinOf, which turns a bad field index
 * or an empty field into null.
 */
#include "explr_unit.h"

#include <cstring>

extern "C" ZEL_PLUGIN_API int remove_explr_unit(unitptr u)
{
    return zel_plugin_guard("explr", -1, [u] {
        void *block = explr::blockOf(u);
        int r = DELETE_DEFAULT(u);
        std::free(block);
        return r;
    });
}

namespace explr __attribute__((visibility("hidden"))) {

bool hostAccepted(const char *type, unitptr host)
{
    if (!is_not_unit(host)) return true;
    error_msg(2, type, 1, nullptr);
    return false;
}

void *newBlock(unitptr u, std::size_t size)
{
    void *block = std::calloc(1, size);
    // What is stored is the 8-byte pointer, not the block's contents, so blockOf reads back a
    // pointer to a pointer.
    if (block) v_put(u, 8, &block);
    return block;
}

void *blockOf(unitptr u)
{
    vp_reset(u);
    void **slot = static_cast<void **>(vp_get(u));
    return slot ? *slot : nullptr;
}

unitptr finish(const char *type, unitptr u, void *block, vok_exec_fn exec)
{
    // Removal here uses vok_remove0 because u has no method of this folder yet; with a null block
    // there is nothing to free.
    if (!u || !block) {
        if (u) vok_remove0(u);
        error_msg(30, type, 1, nullptr);
        return nullptr;
    }
    u->exec = exec;
    u->remove = remove_explr_unit;
    label(u, type);
    return u;
}

namespace {

vok_pin *pinOf(unitptr u, bool out, int field)
{
    if (field < 0 || field >= (out ? u->nout : u->ninp)) return nullptr;
    vok_field *f = (out ? u->out : u->inp)[field];
    return f && f->npins > 0 ? f->pins[0] : nullptr;
}

float *floatsOf(vok_pin *p) { return p ? f_of_p(p) : nullptr; }

}  // namespace

float *inFloats(unitptr u, int field) { return floatsOf(pinOf(u, false, field)); }
float *outFloats(unitptr u, int field) { return floatsOf(pinOf(u, true, field)); }

const unsigned char *inBytes(unitptr u, int field)
{
    vok_pin *p = pinOf(u, false, field);
    return p && p->type == 'c' && p->dim > 0 ? static_cast<const unsigned char *>(p->val) : nullptr;
}

namespace {

int32_t *intsOf(vok_pin *p) { return p && p->type == 'i' && p->dim > 0 ? static_cast<int32_t *>(p->val) : nullptr; }

}  // namespace

int32_t *inInts(unitptr u, int field) { return intsOf(pinOf(u, false, field)); }
int32_t *outInts(unitptr u, int field) { return intsOf(pinOf(u, true, field)); }

}  // namespace explr
