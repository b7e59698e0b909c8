// Fields and pins: descriptor texts and formats, joins between pin kinds
// with their conversions, registered pin types and dynamic arrays.
#include "core_test_util.h"

#include <cstdlib>
#include <cstring>
#include <string>

using vt::CoreTest;
using vt::in_val;
using vt::out_val;
using vt::scalar_unit;

namespace {

// A registered type whose values are boxes of one int; registered from a
// static constructor, before vok_init, as a plug-in's load-time code does.
struct Box {
  int v;
  int kind;  // boxes of different kinds are incompatible
};
int g_frees = 0, g_copies = 0;
int box_compatible(void *a, void *b) {
  return !a || !b || static_cast<Box *>(a)->kind == static_cast<Box *>(b)->kind;
}
void *box_copy(void *dst, void *src) {
  if (!src) return dst;
  ++g_copies;
  Box *d = dst ? static_cast<Box *>(dst) : static_cast<Box *>(std::malloc(sizeof(Box)));
  *d = *static_cast<Box *>(src);
  return d;
}
void box_free(void *b) {
  ++g_frees;
  std::free(b);
}
const char *box_describe(void *b) {
  static thread_local char buf[32];
  std::snprintf(buf, sizeof buf, "box %d", static_cast<Box *>(b)->v);
  return buf;
}
Box *new_box(int v, int kind = 0) {
  Box *b = static_cast<Box *>(std::malloc(sizeof(Box)));
  *b = {v, kind};
  return b;
}
bool g_registered_early = false;
__attribute__((constructor)) void register_box_type() {
  vok_typedef("test.Box", box_compatible, box_copy, box_free);
  vok_typedef_description("test.Box", box_describe);
  g_registered_early = vok_type_is_registered("test.Box") && ROOT == nullptr;
}

int exec_add(def_unittype *u) {
  out_val(u, 0, 0) = in_val(u, 0, 0) + in_val(u, 0, 1);
  return 0;
}

}  // namespace

class Pins : public CoreTest {};

TEST_F(Pins, DescriptorTextsAndFormats) {
  struct Case {
    const char *desc;
    const char *fmt;
    int npins, fmtnum;
    char first;
  } cases[] = {
      {"s3", "s3", 3, 3, 's'},        {"s0", "s1", 1, 1, 's'},           {"f10", "f10", 1, -10, 'f'},
      {"t20", "t20", 1, 1, 't'},      {"c64", "c64", 1, 1, 'c'},         {"i4", "i4", 1, 1, 'i'},
      {"<F>", "<F>", 1, 1, '<'},      {"<C>", "<C>", 1, 1, '<'},         {"f0", "<F>", 1, 1, '<'},
      {"s3f10s2", "s3f10s2", 6, 6, 's'}, {"<zelvision.CImage>", "<zelvision.CImage>", 1, 1, '<'},
      {"v0", "v0", 1, 1, 'v'},
  };
  for (auto &c : cases) {
    char *in[] = {const_cast<char *>(c.desc)};
    def_unittype *u = primitive_unit3(1, in, 0, nullptr, top);
    ASSERT_NE(u, nullptr) << c.desc;
    vok_field *f = u->inp[0];
    EXPECT_STREQ(fmt_of_f(f), c.fmt) << c.desc;
    EXPECT_EQ(f->npins, c.npins) << c.desc;
    EXPECT_EQ(npins_of(f), c.fmtnum) << c.desc;
    EXPECT_EQ(t_of_p(f->pins[0]), c.first) << c.desc;
    // The format rebuilds the same field.
    vok_field *g = mk_f(0, 0, u);
    EXPECT_TRUE(expand_field(g, 0, fmt_of_f(f)));
    EXPECT_STREQ(fmt_of_f(g), c.fmt);
    rm_f(g);
  }
  char *dyn[] = {const_cast<char *>("<F>")};
  EXPECT_STREQ(vok_typename_of(primitive_unit3(1, dyn, 0, nullptr, top)->inp[0]->pins[0]), "F");
  // An illegal character is reported and dropped.
  vok_field *f = mk_f(0, 0, top);
  EXPECT_FALSE(expand_field(f, 0, "s2q"));
  EXPECT_EQ(f->npins, 2);
  EXPECT_GT(msgs().count(), 0u);
  rm_f(f);
  // Interface texts of containers and dummies.
  int nin, nout;
  char **in, **out;
  ASSERT_EQ(ParseVokIOStr("{s3:f10:<zelvision.CImage>}{t20}", &nin, &in, &nout, &out), 0);
  ASSERT_EQ(nin, 3);
  ASSERT_EQ(nout, 1);
  EXPECT_STREQ(in[2], "<zelvision.CImage>");
  def_unittype *c = void_unit3(nin, in, nout, out, top);
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(fmt_of_f(c->inp[1]), "f10");
  for (int i = 0; i < nin; ++i) std::free(in[i]);
  for (int i = 0; i < nout; ++i) std::free(out[i]);
  std::free(in);
  std::free(out);
  // Refused on the output side: no list of the input side is left to free.
  EXPECT_EQ(ParseVokIOStr("{s1:t20}{s3f0:-}", &nin, &in, &nout, &out), -1);
  EXPECT_EQ(in, nullptr);
  EXPECT_EQ(nin, 0);
}

TEST_F(Pins, SameKindJoinsShareTheWritersValue) {
  def_unittype *a = scalar_unit(top, 2, 1), *b = scalar_unit(top, 2, 1);
  a->exec = b->exec = exec_add;
  in_val(a, 0, 0) = 2;
  in_val(a, 0, 1) = 3;
  in_val(b, 0, 1) = 10;
  in_val(b, 0, 0) = -99;  // b's own value, hidden while joined
  ASSERT_EQ(join(a, b, out_[0], in_[0], 0, 0), 0);
  EXPECT_EQ(w_of(b->inp[0]->pins[0]), a->out[0]->pins[0]);
  EXPECT_EQ(headr_of(a->out[0]->pins[0]), b->inp[0]->pins[0]);
  EXPECT_EQ(exec_unit(top), 0);
  EXPECT_EQ(out_val(b, 0, 0), 15.0f);
  // An input has one writer; the destination-first call orients the same join.
  EXPECT_EQ(join(a, b, out_[0], in_[0], 0, 0), 0);
  EXPECT_EQ(join(b, a, in_[0], out_[0], 0, 0), 0);
  def_unittype *c = scalar_unit(top, 1, 1);
  EXPECT_EQ(join(c, b, out_[0], in_[0], 0, 0), -1);
  EXPECT_EQ(join(a, b, out_[0], in_[0], 0, 5), -1);
  // Unjoining restores the reader's own value.
  unjoin_pq(a->out[0]->pins[0], b->inp[0]->pins[0]);
  EXPECT_EQ(in_val(b, 0, 0), -99.0f);
  EXPECT_EQ(w_of(b->inp[0]->pins[0]), nullptr);
  // Removing a writer leaves its readers with their own values.
  ASSERT_EQ(join(c, b, out_[0], in_[0], 0, 0), 0);
  out_val(c, 0, 0) = 4;
  EXPECT_EQ(in_val(b, 0, 0), 4.0f);
  remove_unit(c);
  EXPECT_EQ(in_val(b, 0, 0), -99.0f);
}

// The borrowed format describes each joined pin by its writer's pin: scalars
// that view a vector's elements read as that vector.
TEST_F(Pins, BorrowedFormatNamesTheWritersPins) {
  def_unittype *w = primitive_unit(VOK_OUT, VOK_FLOAT, 3, VOK_OUT, VOK_SCALAR, 2, VOK_HOST, top);
  def_unittype *r = primitive_unit(VOK_INP, VOK_SCALAR, 3, VOK_INP, VOK_SCALAR, 2, VOK_HOST, top);
  ASSERT_TRUE(w && r);
  EXPECT_STREQ(vok_borrowed_fmt_of_f(r->inp[0]), "s3");  // nothing joined yet
  ASSERT_EQ(joinfields(w, r, out_[0], in_[0]), 0);
  ASSERT_EQ(join(w, r, out_[1], in_[1], 1, 0), 0);
  EXPECT_STREQ(fmt_of_f(r->inp[0]), "s3");
  EXPECT_STREQ(vok_borrowed_fmt_of_f(r->inp[0]), "f3f3f3");
  EXPECT_STREQ(vok_borrowed_fmt_of_f(r->inp[1]), "s2");
  EXPECT_STREQ(vok_borrowed_fmt_of_f(nullptr), "");
}

TEST_F(Pins, ConversionsBetweenPinKinds) {
  // Writer kinds against reader kinds; the reader's value after its exec.
  def_unittype *w = primitive_unit(VOK_OUT, VOK_INT, 3, VOK_OUT, VOK_FLOAT, 3, VOK_OUT, VOK_BYTE, 2, VOK_OUT,
                                   VOK_STRING, 20, VOK_OUT, VOK_SCALAR, 1, VOK_HOST, top);
  def_unittype *r = primitive_unit(VOK_INP, VOK_FLOAT, 3, VOK_INP, VOK_INT, 3, VOK_INP, VOK_FLOAT, 2, VOK_INP,
                                   VOK_STRING, 6, VOK_INP, VOK_FLOAT, 4, VOK_INP, VOK_TYPED, "F", VOK_HOST, top);
  ASSERT_TRUE(w && r);
  auto *wi = static_cast<int32_t *>(w->out[0]->pins[0]->val);
  auto *wf = static_cast<float *>(w->out[1]->pins[0]->val);
  auto *wc = static_cast<unsigned char *>(w->out[2]->pins[0]->val);
  ASSERT_EQ(join(w, r, out_[0], in_[0], 0, 0), 0);  // int -> float
  ASSERT_EQ(join(w, r, out_[1], in_[1], 0, 0), 0);  // float -> int (toward zero)
  ASSERT_EQ(join(w, r, out_[2], in_[2], 0, 0), 0);  // byte -> float
  ASSERT_EQ(join(w, r, out_[3], in_[3], 0, 0), 0);  // text -> shorter text
  ASSERT_EQ(join(w, r, out_[4], in_[4], 0, 0), 0);  // scalar -> vector
  ASSERT_EQ(join(w, r, out_[1], in_[5], 0, 0), 0);  // fixed vector -> dynamic array
  // Texts and numbers do not join.
  EXPECT_EQ(join(w, r, out_[3], in_[0], 0, 0), -1);
  EXPECT_EQ(join(w, r, out_[0], in_[3], 0, 0), -1);
  wi[0] = 7, wi[1] = -8, wi[2] = 9;
  wf[0] = 1.9f, wf[1] = -2.7f, wf[2] = 3.0f;
  wc[0] = 200, wc[1] = 5;
  std::strcpy(static_cast<char *>(w->out[3]->pins[0]->val), "conversion");
  *static_cast<float *>(w->out[4]->pins[0]->val) = 6.5f;
  EXPECT_EQ(exec_unit(r), 0);
  auto *rf = static_cast<float *>(r->inp[0]->pins[0]->val);
  auto *ri = static_cast<int32_t *>(r->inp[1]->pins[0]->val);
  auto *rc = static_cast<float *>(r->inp[2]->pins[0]->val);
  EXPECT_EQ(rf[0], 7.0f);
  EXPECT_EQ(rf[1], -8.0f);
  EXPECT_EQ(rf[2], 9.0f);
  EXPECT_EQ(ri[0], 1);
  EXPECT_EQ(ri[1], -2);
  EXPECT_EQ(ri[2], 3);
  EXPECT_EQ(rc[0], 200.0f);
  EXPECT_EQ(rc[1], 5.0f);
  EXPECT_STREQ(static_cast<char *>(r->inp[3]->pins[0]->val), "conve");
  EXPECT_EQ(static_cast<float *>(r->inp[4]->pins[0]->val)[0], 6.5f);
  EXPECT_EQ(vok_dim_of_dyn_inp(r, 5, 0), 3);
  EXPECT_EQ(f_of_p(r->inp[5]->pins[0])[1], -2.7f);
  // The writer's exec brings the converting readers up to date as well.
  wi[0] = 70;
  w->exec = exec_do_nothing;
  EXPECT_EQ(exec_unit(w), 0);
  EXPECT_EQ(rf[0], 70.0f);
  // Changing a pin's type converts its values.
  vok_pin *p = w->out[1]->pins[0];
  install_type(p, 'i');
  EXPECT_EQ(t_of_p(p), 'i');
  EXPECT_EQ(static_cast<int32_t *>(p->val)[1], -2);
}

TEST_F(Pins, ContainerInterfacesPassValuesThroughBothSides) {
  // outer writer -> container input -> inner unit -> container output -> outer reader
  char *s1[] = {const_cast<char *>("s1")};
  def_unittype *src = scalar_unit(top, 0, 1);
  def_unittype *box = void_unit3(1, s1, 1, s1, top);
  def_unittype *inner = scalar_unit(box, 2, 1);
  def_unittype *dst = scalar_unit(top, 1, 0);
  inner->exec = exec_add;
  in_val(inner, 0, 1) = 100;
  ASSERT_EQ(join(src, box, out_[0], in_[0], 0, 0), 0);
  ASSERT_EQ(join(box, inner, in_[0], in_[0], 0, 0), 0);   // host input feeds the inner input
  ASSERT_EQ(join(box, inner, out_[0], out_[0], 0, 0), 0); // inner output feeds the host output
  ASSERT_EQ(join(box, dst, out_[0], in_[0], 0, 0), 0);
  // Two inputs of unrelated units cannot be oriented.
  EXPECT_EQ(join(dst, inner, in_[0], in_[0], 0, 0), -1);
  out_val(src, 0, 0) = 5;
  EXPECT_EQ(exec_unit(top), 0);
  EXPECT_EQ(in_val(dst, 0, 0), 105.0f);
  // Re-joining the container's input to another writer reaches the inner unit.
  def_unittype *src2 = scalar_unit(top, 0, 1);
  out_val(src2, 0, 0) = 1;
  unjoin_pq(src->out[0]->pins[0], box->inp[0]->pins[0]);
  ASSERT_EQ(join(src2, box, out_[0], in_[0], 0, 0), 0);
  EXPECT_EQ(in_val(inner, 0, 0), 1.0f);
}

TEST_F(Pins, WholeFieldJoinsBetweenScalarsAndVectors) {
  def_unittype *scalars = scalar_unit(top, 0, 3);
  def_unittype *vec = primitive_unit(VOK_INP, VOK_FLOAT, 3, VOK_OUT, VOK_FLOAT, 3, VOK_HOST, top);
  def_unittype *back = scalar_unit(top, 3, 0);
  ASSERT_TRUE(is_legal_sv(scalars->out[0], vec->inp[0]->pins[0]));
  EXPECT_TRUE(vok_compatible_ff_0(scalars->out[0], vec->inp[0]));
  EXPECT_TRUE(vok_compatible_ff_0(vec->out[0], back->inp[0]));
  ASSERT_EQ(joinfields(scalars, vec, out_[0], in_[0]), 0);
  ASSERT_EQ(joinfields(vec, back, out_[0], in_[0]), 0);
  for (int i = 0; i < 3; ++i) out_val(scalars, 0, i) = 1.5f * (i + 1);
  auto *vin = static_cast<float *>(vec->inp[0]->pins[0]->val);
  auto *vout = static_cast<float *>(vec->out[0]->pins[0]->val);
  exec_unit(vec);
  EXPECT_EQ(vin[2], 4.5f);
  // Scalar readers of a packed vector show its elements.
  vout[0] = 10, vout[1] = 20, vout[2] = 30;
  EXPECT_EQ(in_val(back, 0, 1), 20.0f);
  EXPECT_EQ(X(back, 0, 2), 30.0f);
  EXPECT_EQ(X(vec, 0, 1), 3.0f);
  EXPECT_TRUE(vok_is_connected_f(back->inp[0]));
  // Units whose connected fields keep their shape may replace each other.
  def_unittype *vec2 = primitive_unit(VOK_INP, VOK_FLOAT, 3, VOK_OUT, VOK_FLOAT, 3, VOK_HOST, top);
  def_unittype *vec4 = primitive_unit(VOK_INP, VOK_FLOAT, 4, VOK_OUT, VOK_FLOAT, 3, VOK_HOST, top);
  EXPECT_TRUE(vok_can_replace(vec, vec2));
  EXPECT_FALSE(vok_can_replace(vec, vec4));
  // A container's interface joined only to its own inner units may change;
  // once joined outside it may not.
  def_unittype *box = primitive_unit(VOK_INP, VOK_FLOAT, 3, VOK_HOST, top);
  def_unittype *inner = primitive_unit(VOK_INP, VOK_FLOAT, 3, VOK_HOST, box);
  ASSERT_EQ(joinfields(box, inner, in_[0], in_[0]), 0);
  def_unittype *box4 = primitive_unit(VOK_INP, VOK_FLOAT, 4, VOK_HOST, top);
  EXPECT_TRUE(vok_can_replace(box, box4));
  def_unittype *feed = primitive_unit(VOK_OUT, VOK_FLOAT, 3, VOK_HOST, top);
  ASSERT_EQ(joinfields(feed, box, out_[0], in_[0]), 0);
  EXPECT_FALSE(vok_can_replace(box, box4));
}

TEST_F(Pins, RegisteredTypePassedBetweenUnits) {
  EXPECT_TRUE(g_registered_early);
  def_unittype *w = primitive_unit(VOK_OUT, VOK_TYPED, "test.Box", VOK_HOST, top);
  def_unittype *same = primitive_unit(VOK_INP, VOK_TYPED, "test.Box", VOK_HOST, top);
  def_unittype *conv = primitive_unit(VOK_INP, VOK_TYPED, "test.Box", VOK_HOST, top);
  def_unittype *other = primitive_unit(VOK_INP, VOK_TYPED, "test.Other", VOK_HOST, top);
  ASSERT_TRUE(w && same && conv && other);
  conv->flags |= VOK_F_CONVERT;
  w->out[0]->pins[0]->val = new_box(41);
  conv->inp[0]->pins[0]->val = new_box(0);
  EXPECT_STREQ(vok_typename_of(w->out[0]->pins[0]), "test.Box");
  EXPECT_STREQ(vok_description_of_typed_pin(w->out[0]->pins[0]), "box 41");
  ASSERT_EQ(join(w, same, out_[0], in_[0], 0, 0), 0);
  ASSERT_EQ(join(w, conv, out_[0], in_[0], 0, 0), 0);
  EXPECT_EQ(join(w, other, out_[0], in_[0], 0, 0), -1);  // another registered type
  // Without conversion the reader sees the writer's object itself.
  EXPECT_EQ(same->inp[0]->pins[0]->val, w->out[0]->pins[0]->val);
  // A converting unit gets a copy in its own object before its exec.
  static_cast<Box *>(w->out[0]->pins[0]->val)->v = 42;
  int copies = g_copies;
  EXPECT_EQ(exec_unit(conv), 0);
  EXPECT_GT(g_copies, copies);
  Box *mine = static_cast<Box *>(conv->inp[0]->pins[0]->val);
  EXPECT_NE(mine, w->out[0]->pins[0]->val);
  EXPECT_EQ(mine->v, 42);
  // An incompatible value is not copied.
  static_cast<Box *>(w->out[0]->pins[0]->val)->kind = 1;
  static_cast<Box *>(w->out[0]->pins[0]->val)->v = 99;
  exec_unit(conv);
  EXPECT_EQ(static_cast<Box *>(conv->inp[0]->pins[0]->val)->v, 42);
  // The runtime frees the objects on pins through the type's free hook.
  int frees = g_frees;
  remove_unit(conv);
  EXPECT_EQ(g_frees, frees + 1);
  remove_unit(w);
  EXPECT_EQ(g_frees, frees + 2);
  EXPECT_EQ(same->inp[0]->pins[0]->val, nullptr);
  // Withdrawn hooks: the type stays known but no longer registered.
  vok_typedef("test.Gone", box_compatible, box_copy, box_free);
  vok_typedef("test.Gone", nullptr, nullptr, nullptr);
  EXPECT_FALSE(vok_type_is_registered("test.Gone"));
}

TEST_F(Pins, DynamicArraysTakeAndReleaseBuffers) {
  def_unittype *w = primitive_unit(VOK_OUT, VOK_TYPED, "F", VOK_OUT, VOK_TYPED, "C", VOK_HOST, top);
  def_unittype *r = primitive_unit(VOK_INP, VOK_TYPED, "F", VOK_HOST, top);
  ASSERT_EQ(join(w, r, out_[0], in_[0], 0, 0), 0);
  auto *buf = static_cast<float *>(std::malloc(4 * sizeof(float)));
  for (int i = 0; i < 4; ++i) buf[i] = i + 0.5f;
  vok_reassign(w, 0, 0, 4, buf);
  EXPECT_EQ(vok_dim_of_dyn_inp(r, 0, 0), 4);
  EXPECT_EQ(f_of_p(r->inp[0]->pins[0])[3], 3.5f);
  EXPECT_EQ(vok_is_dynarray_p(w->out[0]->pins[0], 'f'), 'f');
  EXPECT_EQ(vok_is_dynarray_p(w->out[0]->pins[0], '*'), 'f');
  EXPECT_EQ(vok_is_dynarray_p(w->out[1]->pins[0], 'f'), 0);
  EXPECT_EQ(vok_is_dynarray_p(w->out[1]->pins[0], 'c'), 'c');
  // A second buffer replaces (and frees) the first.
  auto *buf2 = static_cast<float *>(std::malloc(2 * sizeof(float)));
  buf2[0] = 9, buf2[1] = 8;
  vok_reassign(w, 0, 0, 2, buf2);
  EXPECT_EQ(vok_dim_of_dynarray_p(r->inp[0]->pins[0]), 2);
  // Resizing keeps the first elements and zeroes the new ones.
  vok_resize(w, 0, 0, 5);
  float *now = f_of_p(w->out[0]->pins[0]);
  EXPECT_EQ(now[0], 9.0f);
  EXPECT_EQ(now[1], 8.0f);
  EXPECT_EQ(now[4], 0.0f);
  // Lent storage: a unit clears the record's pointer before handing it over.
  static float lent[3] = {1, 2, 3};
  static_cast<vok_dynarray *>(w->out[0]->pins[0]->val)->buf = nullptr;
  std::free(now);
  vok_reassign(w, 0, 0, 3, lent);
  EXPECT_EQ(f_of_p(r->inp[0]->pins[0])[2], 3.0f);
  static_cast<vok_dynarray *>(w->out[0]->pins[0]->val)->buf = nullptr;
  vok_reassign(w, 0, 0, 0, nullptr);
  EXPECT_EQ(vok_dim_of_dyn_inp(r, 0, 0), 0);
  // Text pins grow when a longer text is copied in.
  def_unittype *t = primitive_unit(VOK_INP, VOK_STRING, 4, VOK_OUT, VOK_STRING, 4, VOK_HOST, top);
  VokInpStrCpy(t, 0, 0, "a much longer text");
  EXPECT_STREQ(static_cast<char *>(t->inp[0]->pins[0]->val), "a much longer text");
  VokOutStrCpy(t, 0, 0, "ab");
  VokOutStrCat(t, 0, 0, "cdefgh");
  EXPECT_STREQ(static_cast<char *>(t->out[0]->pins[0]->val), "abcdefgh");
}
