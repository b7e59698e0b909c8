// The check of the fields tests: after an edit under wires the runtime's
// joins and every connection table of a container agree.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "model/icons.h"
#include "model/wires.h"

namespace zt {

inline vok_pin* source_pin(vok_field* src, int s) { return src && s >= 0 && s < src->npins ? src->pins[s] : nullptr; }

// Every wire of the container (and of the icons in it, at any depth) names
// existing fields; the wires into one field share one table of its size;
// an entry in use is the runtime's join of its pins (a whole-field entry
// joins every pin); a destination pin with a writer is named by an entry.
inline void ExpectConsistent(unitptr container) {
  std::map<vok_field*, WireConnectionTable*> table_of;
  std::map<vok_field*, vok_field*> any_source;
  for (unitptr s = container->first; s; s = s->next) {
    if (isIconUnit(s)) ExpectConsistent(s);
    if (!isWireUnit(s)) continue;
    WireRecord* r = ZelWireRecord(s);
    ASSERT_NE(r, nullptr);
    vok_field *src = nullptr, *dst = nullptr;
    getFieldsFromWireVarptr(&src, &dst, r);
    ASSERT_NE(src, nullptr) << "source field " << r->source_field;
    ASSERT_NE(dst, nullptr) << "destination field " << r->dest_field;
    auto [it, fresh] = table_of.emplace(dst, r->psWireDef);
    EXPECT_EQ(it->second, r->psWireDef) << "two tables for one field";
    (void)fresh;
  }
  for (auto& [dst, t] : table_of) {
    ASSERT_NE(t, nullptr);
    if (npins_of(dst) >= 0) EXPECT_EQ(t->pin_count, dst->npins) << "table size";
    std::set<int> named;
    for (int k = 0; k < ZelWireTableSize(t); ++k) {
      if (t->SrcOf[k] < 0) {
        EXPECT_EQ(t->WireThatFeeds[k], nullptr) << "free entry " << k;
        continue;
      }
      unitptr c = t->WireThatFeeds[k];
      ASSERT_TRUE(isWireUnit(c)) << "entry " << k;
      ASSERT_EQ(c->host, container);
      vok_field *src = nullptr, *d = nullptr;
      getFieldsFromWireVarptr(&src, &d, ZelWireRecord(c));
      EXPECT_EQ(d, dst);
      vok_pin* sp = source_pin(src, t->SrcOf[k]);
      ASSERT_NE(sp, nullptr) << "entry " << k << " source pin " << t->SrcOf[k];
      if (src->npins == 1 && is_legal_sv(dst, sp)) {
        for (int m = 0; m < dst->npins; ++m) {
          EXPECT_EQ(dst->pins[m]->writer, sp) << "whole field pin " << m;
          named.insert(m);
        }
      } else if (dst->npins == 1 && is_legal_sv(src, dst->pins[0])) {
        EXPECT_NE(dst->pins[0]->writer, nullptr);
        named.insert(0);
      } else {
        ASSERT_LT(k, dst->npins);
        EXPECT_EQ(dst->pins[k]->writer, sp) << "entry " << k;
        named.insert(k);
      }
    }
    for (int m = 0; m < dst->npins; ++m)
      if (!named.count(m)) EXPECT_EQ(dst->pins[m]->writer, nullptr) << "pin " << m << " joined without an entry";
  }
  // Pins of this container's icons joined by no wire at all.
  for (unitptr s = container->first; s; s = s->next) {
    unitptr u = isIconUnit(s) ? ZelWrappedUnit(s) : nullptr;
    for (int i = 0; u && i < u->ninp; ++i)
      if (!table_of.count(u->inp[i]))
        for (int m = 0; m < u->inp[i]->npins; ++m)
          EXPECT_EQ(u->inp[i]->pins[m]->writer, nullptr) << "unwired input " << i << " pin " << m;
  }
}

}  // namespace zt
