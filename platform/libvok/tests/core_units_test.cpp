// Units: construction forms, queues and hosts, names, the live-unit
// registry, the variable-pointer list, removal order and the kind registry.
#include "core_test_util.h"

#include <cstring>
#include <string>
#include <vector>

using vt::CoreTest;

namespace {

// Checks how units hang together in a tree whose hosts keep their subunits in a doubly linked
// queue. Most tests build a few units under the fixture's top, give them short names, change the
// queue or the host, and compare the resulting order with a list. names() turns a queue into
// strings for that. Where links could go stale, the test also walks next while checking prev, last
// and nsub, since a correct forward order alone would not show a broken back link. The later tests
// cover lookup by name, the registry of live units, removal and the kinds that are told apart by
// their exec function.
std::vector<std::string> names(const std::vector<def_unittype *> &v) {
  std::vector<std::string> r;
  for (auto *u : v) r.emplace_back(u->name);
  return r;
}

}  // namespace

class Units : public CoreTest {};

TEST_F(Units, ReorderedQueues) {
  def_unittype *a = void_unit(0, 0, top), *b = void_unit(0, 0, top), *c = void_unit(0, 0, top);
  // Only the first element spells out std::pair. The list's element type is deduced from it, and
  // the other braces convert to that type.
  for (auto [u, n] : {std::pair{a, "a"}, {b, "b"}, {c, "c"}}) ASSERT_TRUE(vok_name_unit(n, u));
  def_unittype *order[] = {c, a, b};
  EXPECT_EQ(vok_reorder_queue(top, order, 3), 0);
  EXPECT_EQ(names(queue_of(top)), (std::vector<std::string>{"c", "a", "b"}));
  // Both ends are checked besides the forward order: b now closes the queue, and a, formerly
  // first, must point back to c.
  EXPECT_EQ(top->last, b);
  EXPECT_EQ(a->prev, c);
  // Not each subunit once: nothing changes.
  def_unittype *twice[] = {a, a, b};
  def_unittype *short_list[] = {a, b};
  // The array has the right length but holds a twice and c not at all, so comparing the count with
  // nsub would not be enough to refuse it.
  EXPECT_EQ(vok_reorder_queue(top, twice, 3), -1);
  EXPECT_EQ(vok_reorder_queue(top, short_list, 2), -1);
  EXPECT_EQ(names(queue_of(top)), (std::vector<std::string>{"c", "a", "b"}));
  // The refused calls must not have touched the links either, so the walk compares each prev with
  // the unit visited before it.
  def_unittype *prev = nullptr;
  for (def_unittype *s = top->first; s; s = s->next) {
    EXPECT_EQ(s->prev, prev);
    prev = s;
  }
}

TEST_F(Units, QueueOrderPositionsAndMoves) {
  def_unittype *a = void_unit(0, 0, top), *b = void_unit(0, 0, top), *c = void_unit(0, 0, top),
               *d = void_unit(0, 0, top);
  for (auto [u, n] : {std::pair{a, "a"}, {b, "b"}, {c, "c"}, {d, "d"}}) ASSERT_TRUE(vok_name_unit(n, u));
  EXPECT_EQ(names(queue_of(top)), (std::vector<std::string>{"a", "b", "c", "d"}));

  // -1 answers the place without moving the unit (the wire writer relies on it).
  EXPECT_EQ(queue_unit(c, -1), 2);
  // Asking a second time shows that the first query left c where it was.
  EXPECT_EQ(queue_unit(c, -1), 2);
  EXPECT_EQ(names(queue_of(top)), (std::vector<std::string>{"a", "b", "c", "d"}));

  // The rows run in sequence, each starting from the order the row before it left, so inserting or
  // swapping rows changes the expected lists. A position counts in the queue without the moved
  // unit: from a b c d, moving a to 2 first leaves b c d and then gives b c a d. A position past
  // the end, such as 99999, means last place.
  struct Move {
    const char *unit;
    int pos;
    std::vector<std::string> after;
  } moves[] = {
      {"d", 0, {"d", "a", "b", "c"}},      {"d", 99999, {"a", "b", "c", "d"}},
      {"a", 2, {"b", "c", "a", "d"}},      {"a", 1, {"b", "a", "c", "d"}},
      {"c", 40, {"b", "a", "d", "c"}},     {"b", 3, {"a", "d", "c", "b"}},
      {"a", 3, {"d", "c", "b", "a"}},      {"d", 2, {"c", "b", "d", "a"}},
      {"a", 1, {"c", "a", "b", "d"}},      {"a", 0, {"a", "c", "b", "d"}},
  };
  for (auto &m : moves) {
    def_unittype *u = find_unit_by_name(m.unit, top, 0);
    ASSERT_NE(u, nullptr);
    queue_unit(u, m.pos);
    EXPECT_EQ(names(queue_of(top)), m.after) << m.unit << " to " << m.pos;
    // prev links agree with next links
    def_unittype *prev = nullptr;
    for (def_unittype *s = top->first; s; s = s->next) {
      EXPECT_EQ(s->prev, prev);
      prev = s;
    }
    // After the walk prev holds the final unit reached through next, or null for an empty queue,
    // which is just what last must be.
    EXPECT_EQ(top->last, prev);
    EXPECT_EQ(top->nsub, 4);
  }
  // The "-1, then k" pair of the editor gives the place it asked for.
  int from = queue_unit(a, -1);
  // The last row of the table left a c b d, so a stands at 0. The move to 0 + 2 then gives c b a
  // d, and the query answers 2.
  EXPECT_EQ(from, 0);
  queue_unit(a, from + 2);
  EXPECT_EQ(queue_unit(a, -1), 2);

  EXPECT_EQ(nth_successor_of(find_unit_by_name("d", top, 0), 0), find_unit_by_name("d", top, 0));
  // Four units are queued, so three steps from the first reach the last and a fourth runs off the
  // end, which answers null. Zero steps answer the unit itself.
  EXPECT_EQ(nth_successor_of(top->first, 3), top->last);
  EXPECT_EQ(nth_successor_of(top->first, 4), nullptr);
}

TEST_F(Units, QueueAfterCountsAndGenerations) {
  def_unittype *h = void_unit(0, 0, top), *other = void_unit(0, 0, top);
  def_unittype *a = void_unit(0, 0, h), *b = void_unit(0, 0, h), *c = void_unit(0, 0, h);
  for (auto [u, n] : {std::pair{a, "a"}, {b, "b"}, {c, "c"}}) ASSERT_TRUE(vok_name_unit(n, u));
  EXPECT_EQ(h->nsub, 3);
  uint64_t g = vok_queue_generation(h);
  // h has taken in three units and other none, so their counters cannot agree if each host counts
  // its own queue.
  EXPECT_NE(g, vok_queue_generation(other));
  // These rows also build on each other. A null after puts the unit first: from c b a, moving b
  // gives b c a. The last two rows must fail and keep the order, because a unit cannot follow
  // itself and other stands in top's queue, not in h's.
  struct Case {
    def_unittype *unit, *after;
    int result;
    std::vector<std::string> order;
  } cases[] = {
      {c, a, 0, {"a", "c", "b"}},        {a, nullptr, 0, {"a", "c", "b"}}, {a, b, 0, {"c", "b", "a"}},
      {b, nullptr, 0, {"b", "c", "a"}},  {a, a, -1, {"b", "c", "a"}},      {a, other, -1, {"b", "c", "a"}},
  };
  for (const Case &k : cases) {
    EXPECT_EQ(vok_queue_after(k.unit, k.after), k.result) << k.unit->name;
    EXPECT_EQ(names(queue_of(h)), k.order) << k.unit->name;
    def_unittype *prev = nullptr;
    for (def_unittype *s = h->first; s; s = s->next) {
      EXPECT_EQ(s->prev, prev);
      prev = s;
    }
    EXPECT_EQ(h->last, prev);
    EXPECT_EQ(h->nsub, 3);
  }
  // Every unit entering or leaving the queue counts once.
  g = vok_queue_generation(h);
  // One unit leaves h, so its counter rises by one while nsub falls from 3 to 2.
  change_host(a, other);
  EXPECT_EQ(vok_queue_generation(h), g + 1);
  EXPECT_EQ(h->nsub, 2);
  EXPECT_EQ(other->nsub, 1);
  // A move inside the same queue counts twice, once for leaving and once for entering, which takes
  // the counter from g + 1 to g + 3. Position 5 lies past the end of the two units and means last.
  queue_unit(b, 5);
  EXPECT_EQ(vok_queue_generation(h), g + 3);
  remove_unit(c);
  EXPECT_EQ(vok_queue_generation(h), g + 4);
  EXPECT_EQ(h->nsub, 1);
  // A null host is a valid question and answers 0.
  EXPECT_EQ(vok_queue_generation(nullptr), 0u);
}

TEST_F(Units, ReHostingRelinksBothQueues) {
  def_unittype *h1 = void_unit(0, 0, top), *h2 = void_unit(0, 0, top);
  def_unittype *x = void_unit(0, 0, h1), *y = void_unit(0, 0, h1), *z = void_unit(0, 0, h1);
  def_unittype *w = void_unit(0, 0, h2);
  // y is taken from the middle, so x and z have to be joined to each other, and y goes to the end
  // of its new queue behind w.
  change_host(y, h2);
  EXPECT_EQ(queue_of(h1), (std::vector<def_unittype *>{x, z}));
  EXPECT_EQ(queue_of(h2), (std::vector<def_unittype *>{w, y}));
  EXPECT_EQ(y->host, h2);
  EXPECT_EQ(x->next, z);
  EXPECT_EQ(z->prev, x);
  // The relation holds at any depth: y lies under h2, which lies under top. After the move h1 is
  // no longer among its hosts.
  EXPECT_TRUE(vok_is_subunit(y, top));
  EXPECT_FALSE(vok_is_subunit(y, h1));
  EXPECT_EQ(vok_shared_host(x, y), top);

  // A unit cannot move below itself.
  change_host(h1, x);
  // x lies in h1, so the move would have closed a loop cut off from top. It is refused with a
  // message and h1 keeps its host.
  EXPECT_EQ(h1->host, top);
  EXPECT_GT(msgs().count(), 0u);

  // Re-hosting keeps a given name unless the new host has a unit of that name.
  ASSERT_TRUE(vok_name_unit("same", x));
  // Both units may carry the name at this point because they have different hosts; names need to
  // differ only among siblings. The move below makes them siblings, and the arriving unit is the
  // one that loses its name.
  ASSERT_TRUE(vok_name_unit("same", w));
  vok_change_host(x, h2);
  EXPECT_FALSE(vok_is_named_unit(x));
  EXPECT_STREQ(w->name, "same");
}

TEST_F(Units, NamesAreCappedAndUniqueAmongSiblings) {
  def_unittype *u = void_unit(0, 0, top), *v = void_unit(0, 0, top);
  const std::string longname(49, 'n');
  ASSERT_TRUE(vok_name_unit(longname.c_str(), u));
  // Of the 49 characters 23 are kept.
  EXPECT_EQ(std::strlen(u->name), 23u);
  EXPECT_EQ(std::string(u->name), longname.substr(0, 23));
  // Whatever the caller passes, a longer name finds the unit by its cut form.
  EXPECT_EQ(find_unit_by_name(longname.c_str(), top, 0), u);
  EXPECT_EQ(find_unit_by_name(longname.substr(0, 23).c_str(), top, 0), u);
  // A sibling cannot take it.
  EXPECT_FALSE(vok_name_unit((longname + "zz").c_str(), v));
  // The name passed for v has 51 characters, but its first 23 are the same as u's. The clash is
  // found on the cut form, and v stays different from u.
  EXPECT_NE(std::string(v->name), std::string(u->name));
  // Unnamed units go back to "<label>#<n>".
  vok_unname_unit(0, u);
  EXPECT_FALSE(vok_is_named_unit(u));
  EXPECT_NE(std::strchr(u->name, '#'), nullptr);
  // While a unit is unnamed, its label supplies the part before the '#', so a new label shows up
  // in the name. rfind with position 0 tests for a prefix.
  label(u, "counter");
  EXPECT_EQ(std::string(u->name).rfind("counter#", 0), 0u);
  // The name refused to v above is free again, since u gave it up.
  EXPECT_TRUE(vok_name_unit(longname.c_str(), v));
  // Containers keep their label as the default name.
  def_unittype *c = void_unit3(0, nullptr, 0, nullptr, top);
  EXPECT_STREQ(c->name, "CONTAINER");
}

TEST_F(Units, FindByNameDepthsAndPaths) {
  def_unittype *g = void_unit(0, 0, top), *inner = void_unit(0, 0, g), *leaf = void_unit(0, 0, inner);
  def_unittype *side = void_unit(0, 0, top);
  vok_name_unit("group", g);
  vok_name_unit("inner", inner);
  vok_name_unit("leaf", leaf);
  vok_name_unit("side", side);
  // Depth 0 looks at the direct subunits of top only, and -1 goes down through all levels.
  EXPECT_EQ(find_unit_by_name("leaf", top, 0), nullptr);
  EXPECT_EQ(find_unit_by_name("leaf", top, -1), leaf);
  EXPECT_EQ(find_unit_by_name("group:inner:leaf", top, 0), leaf);
  // A path names each level in turn. Leaving out inner makes it fail, even though leaf does exist
  // below group.
  EXPECT_EQ(find_unit_by_name("group:leaf", top, 0), nullptr);
  // From below, the search goes outward through the hosts.
  EXPECT_EQ(find_unit_by_name("side", leaf, -1), side);
  EXPECT_EQ(find_unit_by_name("missing", leaf, -1), nullptr);
}

TEST_F(Units, LiveRegistryAnswersForAnyPointer) {
  def_unittype *u = void_unit(0, 0, top);
  int on_stack = 0;
  EXPECT_EQ(is_not_unit(u), 0);
  EXPECT_EQ(is_not_unit(ROOT), 0);
  EXPECT_NE(is_not_unit(nullptr), 0);
  EXPECT_NE(is_not_unit(&on_stack), 0);
  // The check has to answer from the address alone. Reading through a value like 0x10 to look for
  // a mark in the unit would crash.
  EXPECT_NE(is_not_unit(reinterpret_cast<void *>(0x10)), 0);
  remove_unit(u);
  EXPECT_NE(is_not_unit(u), 0);
  EXPECT_EQ(top->first, nullptr);
}

// Many units made and most removed again, in an order that leaves holes in
// every run of the registry's table: each unit still alive is found.
TEST_F(Units, LiveRegistryKeepsTheLiveAmongManyRemovals) {
  std::vector<def_unittype *> units;
  for (int k = 0; k < 5000; ++k) units.push_back(void_unit(0, 0, top));
  std::vector<def_unittype *> kept;
  for (int k = 0; k < 5000; ++k) {
    // Keeps units 1, 4, 7 and so on up to 4999, which is 1667 of them, and removes the two
    // neighbours between each kept pair.
    if (k % 3 == 1) kept.push_back(units[k]);
    else remove_unit(units[k]);
  }
  int lost = 0;
  // is_not_unit gives 0 for a live unit, so the sum stays 0 only when none has been lost, and one
  // check covers them all.
  for (def_unittype *u : kept) lost += is_not_unit(u);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(top->nsub, static_cast<int>(kept.size()));
  for (def_unittype *u : kept) remove_unit(u);
  EXPECT_EQ(top->first, nullptr);
  EXPECT_EQ(top->nsub, 0);
}

TEST_F(Units, VariablePointerListKeepsCopiesInOrder) {
  def_unittype *u = void_unit(0, 0, top);
  struct Rec {
    int a;
  } r1{1}, r2{2};
  Rec *p1 = &r1, *p2 = &r2;
  double d = 2.5;
  // The address of the pointer variable is passed with the size of a pointer, so the entry holds
  // the pointer to r1 and not the record.
  v_put(u, 8, &p1);
  v_put(u, sizeof d, &d);
  v_put(u, 8, &p2);
  // Reading starts at the first entry and each get steps on by one, whether through vp_get or
  // VP_GET_PTR. The reads must therefore follow the order and types of the puts; after the third,
  // vp_get answers null.
  vp_reset(u);
  EXPECT_EQ(VP_GET_PTR(u, Rec), &r1);
  EXPECT_EQ(*static_cast<double *>(vp_get(u)), 2.5);
  EXPECT_EQ(VP_GET_PTR(u, Rec)->a, 2);
  EXPECT_EQ(vp_get(u), nullptr);
  // Reading uses nothing up, so a reset allows the same list to be read again.
  vp_reset(u);
  EXPECT_EQ(VP_GET_PTR(u, Rec), &r1);
}

namespace {
std::vector<std::string> g_removed;
// Stands in as a unit's remove function. The name is noted before the default removal runs,
// because the unit must not be read afterwards.
int recording_remove(def_unittype *u) {
  g_removed.emplace_back(u->name);
  return vok_remove0(u);
}
}  // namespace

TEST_F(Units, RemoveUnitTakesSubunitsLastToFirstDepthFirst) {
  def_unittype *c = void_unit(0, 0, top);
  vok_name_unit("c", c);
  const char *n1[] = {"a", "b"};
  for (const char *n : n1) {
    def_unittype *s = void_unit(0, 0, c);
    vok_name_unit(n, s);
    s->remove = recording_remove;
  }
  def_unittype *b = find_unit_by_name("b", c, 0);
  def_unittype *b1 = void_unit(0, 0, b), *b2 = void_unit(0, 0, b);
  vok_name_unit("b1", b1);
  vok_name_unit("b2", b2);
  b1->remove = b2->remove = c->remove = recording_remove;
  // The list is shared by the whole program and has to start empty for the comparison.
  g_removed.clear();
  EXPECT_EQ(remove_unit(c), 0);
  // b was queued after a, so it goes first, but its own subunits b2 and b1 go before it. c comes
  // last, which shows that the subunits are gone before a unit's own remove function is called.
  EXPECT_EQ(g_removed, (std::vector<std::string>{"b2", "b1", "b", "a", "c"}));
  EXPECT_EQ(top->first, nullptr);
  // ROOT is never removed by the default removal.
  EXPECT_LT(vok_remove0(ROOT), 0);
  EXPECT_EQ(is_not_unit(ROOT), 0);
}

TEST_F(Units, PrimitiveUnitForms) {
  // Tag form: consecutive element groups add to one field.
  def_unittype *u = primitive_unit(VOK_INP, VOK_SCALAR, 2, VOK_FLOAT, 4, VOK_INP, VOK_STRING, 20, VOK_OUT,
                                   VOK_INT, 3, VOK_OUT, VOK_BYTE, 8, VOK_OUT, VOK_TYPED, "F", VOK_HOST, top);
  ASSERT_NE(u, nullptr);
  // Each VOK_INP opens a new field. The two scalars and four floats share the first one as "s2f4",
  // and the string of 20 stands alone in the second.
  ASSERT_EQ(u->ninp, 2);
  ASSERT_EQ(u->nout, 3);
  EXPECT_STREQ(fmt_of_f(u->inp[0]), "s2f4");
  EXPECT_STREQ(fmt_of_f(u->inp[1]), "t20");
  EXPECT_STREQ(fmt_of_f(u->out[0]), "i3");
  EXPECT_STREQ(fmt_of_f(u->out[1]), "c8");
  EXPECT_STREQ(fmt_of_f(u->out[2]), "<F>");
  EXPECT_EQ(u->host, top);
  EXPECT_EQ(u_of_f(u->out[1]), u);
  // The id counts within the outputs alone: out[1] answers 1 although two inputs were declared
  // before it.
  EXPECT_EQ(id_of_f(u->out[1]), 1);
  EXPECT_TRUE(is_out_f(u->out[1]));

  // Numeric form of the editor's icon: one output field of two scalars.
  def_unittype *icon = primitive_unit(0, 1, 2, top);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->ninp, 0);
  ASSERT_EQ(icon->nout, 1);
  EXPECT_EQ(icon->out[0]->npins, 2);
  def_unittype *bare1 = primitive_unit(0, 0, top), *bare2 = primitive_unit(VOK_HOST, top);
  ASSERT_NE(bare1, nullptr);
  ASSERT_NE(bare2, nullptr);
  EXPECT_EQ(bare1->ninp + bare1->nout + bare2->ninp + bare2->nout, 0);
  // u, icon and bare1 were queued before it, which makes it number 3 counted from 0.
  EXPECT_EQ(queue_unit(bare2, -1), 3);

  // No unit under a pointer that is no unit; the report names the constructor.
  int junk = 0;
  EXPECT_EQ(primitive_unit(VOK_INP, VOK_SCALAR, 1, VOK_HOST, reinterpret_cast<def_unittype *>(&junk)), nullptr);
  EXPECT_NE(msgs().all().find("primitive_unit: illegal host unit!"), std::string::npos);
  // An element without a field is refused.
  msgs().clear();
  EXPECT_EQ(primitive_unit(VOK_SCALAR, 1, VOK_HOST, top), nullptr);
  EXPECT_NE(msgs().all().find("failed to create unit!"), std::string::npos);
  // Still the four units made above. The two refused calls left nothing half built in the queue.
  EXPECT_EQ(queue_of(top).size(), 4u);
}

namespace {
// What counts here is the function's address, by which the test below ties a unit to a kind.
int my_exec(def_unittype *) { return 7; }
}  // namespace

TEST_F(Units, KindRegistryAndTests) {
  def_unittype *r = return_unit(top), *b = break_unit(top), *h = vok_exception_handler(top), *n = no_op(2, top);
  def_unittype *c = void_unit(0, 0, top), *c3 = void_unit3(0, nullptr, 0, nullptr, top);
  def_unittype *t = thread_box(0, nullptr, 0, nullptr, top);
  def_unittype *p = primitive_unit(VOK_HOST, top);
  struct Case {
    def_unittype *u;
    const char *kind;
  } cases[] = {{r, "return_unit"}, {b, "break_unit"}, {h, "exception_handler"}, {n, "no_op"},
               {c, "void_unit"},   {c3, "container"},  {t, "thread_box"},        {p, "primitive"}};
  for (auto &k : cases) {
    ASSERT_NE(vok_kind_of(k.u), nullptr) << k.kind;
    EXPECT_STREQ(vok_kind_of(k.u)->name, k.kind);
    EXPECT_TRUE(vok_is_kind(k.u, k.kind));
  }
  EXPECT_TRUE(vok_is_return_unit(r));
  EXPECT_FALSE(vok_is_return_unit(b));
  EXPECT_TRUE(vok_is_exception_handler(h));
  EXPECT_TRUE(vok_is_no_op(n));
  EXPECT_TRUE(isOperator(n));
  EXPECT_FALSE(isOperator(c));
  // Being a container is wider than one kind: void_unit and container are separate kinds and both
  // pass. A thread box does not.
  EXPECT_TRUE(vok_is_container_unit(c) && vok_is_container_unit(c3));
  EXPECT_TRUE(vok_is_thread_box(t));
  EXPECT_FALSE(vok_is_container_unit(t));

  // Other modules register their kinds the same way.
  vok_unit_kind k{"test_kind", my_exec, nullptr, VOK_KIND_CONTAINER};
  EXPECT_EQ(vok_register_unit_kind(&k), 0);
  vok_unit_kind clash{"other_name", my_exec, nullptr, 0};
  // The name is new but the exec function already belongs to test_kind. Since exec decides a
  // unit's kind, a second kind with the same one would be ambiguous.
  EXPECT_EQ(vok_register_unit_kind(&clash), -1);
  // Changing exec alone turns the unit from primitive into test_kind.
  p->exec = my_exec;
  EXPECT_TRUE(vok_is_kind(p, "test_kind"));
  EXPECT_EQ(vok_kind_by_name("test_kind")->exec, my_exec);
  // Converting a container into a thread box and back.
  EXPECT_EQ(vok_enforce_thread_box_type(c3), 0);
  EXPECT_TRUE(vok_is_thread_box(c3));
  // c3 was never given a name, so its default name follows the conversion.
  EXPECT_STREQ(c3->name, "thread_box");
  EXPECT_EQ(vok_enforce_container_type(c3), 0);
  EXPECT_TRUE(vok_is_container_unit(c3));
  // A return unit is no container and cannot be converted.
  EXPECT_EQ(vok_enforce_thread_box_type(r), -1);
}
