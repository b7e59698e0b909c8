// An in-memory CArchiv for the tests: records every call while storing and
// replays the stored values while loading.
#ifndef MLBASE_TEST_ARCHIVE_H
#define MLBASE_TEST_ARCHIVE_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "CArchiv.h"
#include "CObject.h"

// Lets tests check serialization without a file. Each store call appends an entry with its own
// name and value, so ops() shows the order of calls; after rewind() the load calls walk the same
// entries through pos. Loads must ask for the stored types in the stored order, otherwise next()
// throws. Objects nest: the class name is entered first, then serialize2() runs on this same
// archive, so the object's values follow it.
class TestArchive : public CArchiv {
 public:
  using Value = std::variant<std::monostate, int32_t, uint64_t, float, double, bool, std::string>;
  struct Entry {
    std::string op;
    Value value;
  };

  bool loading = false;
  std::vector<Entry> entries;
  size_t pos = 0;

  // Switches to loading, replaying what was stored.
  void rewind() {
    loading = true;
    pos = 0;
  }

  std::vector<std::string> ops() const {
    std::vector<std::string> r;
    for (const auto& e : entries) r.push_back(e.op);
    return r;
  }

  bool isLoading() override { return loading; }
  void separator() override { entries.push_back({"separator", {}}); }
  void storeFloat(float& v) override { entries.push_back({"storeFloat", v}); }
  void storeDouble(double& v) override { entries.push_back({"storeDouble", v}); }
  void storeInt(int32_t& v) override { entries.push_back({"storeInt", v}); }
  void storeUnsignedLong(uint64_t& v) override { entries.push_back({"storeUnsignedLong", v}); }
  void storeBool(bool& v) override { entries.push_back({"storeBool", v}); }
  void storeString(std::string& v) override { entries.push_back({"storeString", v}); }
  void storeObject(CObject<float>& o) override {
    entries.push_back({"storeObject", o.className()});
    o.serialize2(*this);
  }
  void storeObject(CObject<double>& o) override {
    entries.push_back({"storeObject", o.className()});
    o.serialize2(*this);
  }

  void loadFloat(float& v) override { v = next<float>(); }
  void loadDouble(double& v) override { v = next<double>(); }
  // Unsigned values are stored as 64 bits only, so this takes a uint64_t entry and keeps its low
  // 32 bits: 2^32 + 5 would load as 5.
  void loadUnsignedInt(uint32_t& v) override { v = static_cast<uint32_t>(next<uint64_t>()); }
  void loadInt(int32_t& v) override { v = next<int32_t>(); }
  void loadBool(bool& v) override { v = next<bool>(); }
  void loadString(std::string& v) override { v = next<std::string>(); }
  void loadObject(CObject<float>& o) override {
    // Steps past the class name, so that serialize2() starts at the object's own entries.
    next<std::string>();
    o.serialize2(*this);
  }
  void loadObject(CObject<double>& o) override {
    next<std::string>();
    o.serialize2(*this);
  }

 private:
  template <class V>
  V next() {
    while (pos < entries.size() && entries[pos].op == "separator") ++pos;
    if (pos >= entries.size()) throw std::runtime_error("archive exhausted");
    // pos moves on before the type check, so a mismatched entry is consumed as well.
    const Value& v = entries[pos++].value;
    if (!std::holds_alternative<V>(v)) throw std::runtime_error("archive type mismatch");
    return std::get<V>(v);
  }
};

#endif
