// What the units of the folder "explr" share: the parameter block kept in
// the unit's private value list, pin access, size checks and the steps of
// construction and removal.
#ifndef ZEL_EXPLR_UNIT_H
#define ZEL_EXPLR_UNIT_H

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "zel_plugin.h"

// Remove method of every unit of the folder: the default removal, then the
// block is freed (once: it is fetched before the value list goes).
extern "C" ZEL_PLUGIN_API int remove_explr_unit(unitptr u);

namespace explr __attribute__((visibility("hidden"))) {

// The product of the factors, or -1 when it is negative or does not fit a
// pin's element count.
inline int elements(std::initializer_list<int64_t> factors)
{
    int64_t n = 1;
    for (int64_t f : factors) {
        if (f < 0) return -1;
        if (f != 0 && n > INT_MAX / f) return -1;
        n *= f;
    }
    return n > INT_MAX ? -1 : static_cast<int>(n);
}

// Step 1 of every constructor: false (after error 2) when host is no unit.
bool hostAccepted(const char *type, unitptr host);

// A zeroed block of the given size stored as the unit's first private value;
// null when it cannot be allocated.
void *newBlock(unitptr u, std::size_t size);
template <class Block>
Block *newBlock(unitptr u)
{
    return static_cast<Block *>(newBlock(u, sizeof(Block)));
}

// The block of u: the private-value cursor back to the first value, then the
// value read there.
void *blockOf(unitptr u);
template <class Block>
Block *blockOf(unitptr u)
{
    return static_cast<Block *>(blockOf(u));
}

// Steps 3 to 6 of a constructor for u as made by primitive_unit: a block of
// Block, the exec method, removal that frees the block, the type label.
// Null (after error 30, u removed) when u or its block was not made.
unitptr finish(const char *type, unitptr u, void *block, vok_exec_fn exec);
template <class Block, class Fill>
unitptr make(const char *type, unitptr u, vok_exec_fn exec, Fill &&fill)
{
    Block *b = u ? newBlock<Block>(u) : nullptr;
    if (b) fill(*b);
    return finish(type, u, b, exec);
}

// The elements of the single vector pin of a field (float, byte, int or a
// dynamic float array); null for an empty field.
float *inFloats(unitptr u, int field);
float *outFloats(unitptr u, int field);
const unsigned char *inBytes(unitptr u, int field);
// The elements of the single int vector pin of a field; null when it has none.
int32_t *inInts(unitptr u, int field);
int32_t *outInts(unitptr u, int field);
// Pin k of a field of scalar pins.
inline float &inScalar(unitptr u, int field, int k) { return *vok_inp_cell(u, field, k); }
inline float &outScalar(unitptr u, int field, int k) { return *vok_out_cell(u, field, k); }

// x truncated toward zero, held to -INT_MAX .. INT_MAX (NaN gives 0), so that
// its absolute value is an int too.
inline int truncated(double x)
{
    if (!(x == x)) return 0;
    if (x >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (x <= -static_cast<double>(INT_MAX)) return -INT_MAX;
    return static_cast<int>(x);
}

}  // namespace explr

#endif  // ZEL_EXPLR_UNIT_H
