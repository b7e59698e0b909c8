// Data units of the built-in kinds: mergers and splitters, channel
// switches, record merging, counters, sleeping and unit paths.
#include "kinds_internal.h"

#include <cmath>
#include <cstring>

using namespace vok;
using namespace vok::kinds;

namespace {

// Upper bound of 16777216 on the summed elements of a unit. A description that passes this check
// has sums that fit an int, which total() and the running positions of the exec methods rely on.
const int kMaxElems = 1 << 24;

// Element k of a field as seen by vok_inp_cell / vok_out_cell.
float &in_elem(def_unittype *u, int f, int k) { return *vok_inp_cell(u, f, k); }
float &out_elem(def_unittype *u, int f, int k) { return *vok_out_cell(u, f, k); }

// One record type serves the mergers, splitters and switches. The switches fill in channel and
// leave d empty, so total() is 0 for them.
struct Dims {
  std::vector<int> d;
  int records = 1;  // merge_multi, split_multi
  int channel = 0;  // switch units: elements per channel
  int total() const {
    int t = 0;
    for (int v : d) t += v;
    return t;
  }
};

// Casts kind_data to Dims, so it may be installed just on units whose record is a Dims; units with
// another record need their own remove method.
int remove_dims(def_unittype *u) {
  delete static_cast<Dims *>(u->kind_data);
  u->kind_data = nullptr;
  return vok_remove0(u);
}

Dims *dims_of(def_unittype *u) { return static_cast<Dims *>(u->kind_data); }

// Reads {±n, d1..dn}; false for an empty or malformed list.
bool read_desc(const int *desc, Dims *out, bool *packed) {
  // The range test comes before the negation below, so the most negative int, which has no
  // positive counterpart, never reaches it.
  if (!desc || desc[0] == 0 || desc[0] < -10000 || desc[0] > 10000) return false;
  int n = desc[0] < 0 ? -desc[0] : desc[0];
  *packed = desc[0] < 0;
  long total = 0;
  for (int k = 0; k < n; ++k) {
    if (desc[k + 1] <= 0) return false;
    total += desc[k + 1];
    // Tested after each addition, so a long list stops at the first entry past the bound. The
    // entries pushed so far stay in out, and the caller discards the record.
    if (total > kMaxElems) return false;
    out->d.push_back(desc[k + 1]);
  }
  return true;
}

int exec_merger(def_unittype *u) {
  Dims *d = dims_of(u);
  int at = 0;
  // The position runs on across the fields: with sizes 3 and 2, field 0 fills output elements 0 to
  // 2 and field 1 fills 3 and 4.
  for (size_t f = 0; f < d->d.size(); ++f)
    for (int k = 0; k < d->d[f]; ++k) out_elem(u, 0, at++) = in_elem(u, static_cast<int>(f), k);
  return 0;
}

int exec_splitter(def_unittype *u) {
  Dims *d = dims_of(u);
  int at = 0;
  // Mirror of exec_merger: the same running position now walks the single input, so a splitter
  // undoes a merger built with the same sizes.
  for (size_t f = 0; f < d->d.size(); ++f)
    for (int k = 0; k < d->d[f]; ++k) out_elem(u, static_cast<int>(f), k) = in_elem(u, 0, at++);
  return 0;
}

def_unittype *merge_split(const char *who, int *desc, def_unittype *host, bool merge) {
  auto *d = new Dims;
  bool packed = false;
  if (!read_desc(desc, d, &packed)) {
    delete d;
    error_msg(30, who, 1, nullptr);
    return nullptr;
  }
  std::vector<std::string> many, one;
  for (int v : d->d) many.push_back(channel_desc(v));
  // The sign of the count changes just the descriptor of the joined side: {2, 3, 2} gives s5 and
  // {-2, 3, 2} gives f5. The exec methods address it element by element in both cases.
  one.push_back(packed ? "f" + std::to_string(d->total()) : "s" + std::to_string(d->total()));
  def_unittype *u = merge ? make_unit(who, many, one, host, exec_merger) : make_unit(who, one, many, host, exec_splitter);
  // When make_unit failed, u is null and attach deletes d, so no separate cleanup is needed here.
  return attach(u, d, remove_dims);
}

// --- channel switches -------------------------------------------------------

// The selected channel, or -1 with an exception raised.
int selected_channel(def_unittype *u, int n, const char *who) {
  float s = EPS_in(u, 0);
  // The range is tested on the float before the cast, so NaN, infinities and negative values all
  // end as -1. Fractions are cut: with n = 3, 2.7 selects channel 2, while 3.0 and -0.5 are
  // refused.
  int k = s >= 0 && s < static_cast<float>(n) ? static_cast<int>(s) : -1;
  if (k < 0) vok_throw("badarg", "%s(%s): channel %g outside 0..%d", who, u->name, static_cast<double>(s), n - 1);
  return k;
}

int exec_switch_input(def_unittype *u) {
  // A zero enable input leaves the output at its earlier values, and the selector is not looked
  // at, so a bad one raises nothing.
  if (CTL_in(u, 0) == 0.0f) return 0;
  Dims *d = dims_of(u);
  // The last two inputs are the selector and the enable input; the rest are channels.
  int n = u->ninp - 2;
  int k = selected_channel(u, n, "switch_input");
  if (k < 0) return VOK_EXEC_EXCEPTION;
  for (int e = 0; e < d->channel; ++e) out_elem(u, 0, e) = in_elem(u, k, e);
  return 0;
}

int exec_switch_output(def_unittype *u) {
  if (CTL_in(u, 0) == 0.0f) return 0;
  Dims *d = dims_of(u);
  int k = selected_channel(u, u->nout, "switch_output");
  if (k < 0) return VOK_EXEC_EXCEPTION;
  // Just the selected output is written; the other channels keep what they last received.
  for (int e = 0; e < d->channel; ++e) out_elem(u, k, e) = in_elem(u, 0, e);
  return 0;
}

def_unittype *channel_switch(const char *who, int dim, int n, def_unittype *host, bool input) {
  if (dim <= 0 || n <= 0 || static_cast<long>(dim) * n > kMaxElems) {
    error_msg(30, who, 1, nullptr);
    return nullptr;
  }
  std::string c = channel_desc(dim);
  std::vector<std::string> in, out;
  if (input) {
    in.assign(static_cast<size_t>(n), c);
    out.push_back(c);
  } else {
    in.push_back(c);
    out.assign(static_cast<size_t>(n), c);
  }
  // These two must stay behind the channels, because exec_switch_input uses the channel number
  // directly as field index and counts the channels as ninp - 2.
  in.push_back("s1");  // selector
  in.push_back("s1");  // enable
  def_unittype *u = make_unit(who, in, out, host, input ? exec_switch_input : exec_switch_output);
  if (!u) return nullptr;
  auto *d = new Dims;
  d->channel = dim;
  u->kind_data = d;
  u->remove = remove_dims;
  u->inp[u->ninp - 1]->flag |= 2;
  // Enabled from the start, since the exec methods return at once while this input is 0.
  CTL_in(u, 0) = 1.0f;
  return u;
}

// --- record merging ---------------------------------------------------------------

int exec_merge_multi(def_unittype *u) {
  Dims *d = dims_of(u);
  int at = 0;
  // Record by record, each field gives its next slice. With 2 records and sizes 2 and 1, inputs
  // a0..a3 and b0..b1 come out as a0 a1 b0 a2 a3 b1.
  for (int r = 0; r < d->records; ++r)
    for (size_t f = 0; f < d->d.size(); ++f)
      for (int k = 0; k < d->d[f]; ++k) out_elem(u, 0, at++) = in_elem(u, static_cast<int>(f), r * d->d[f] + k);
  return 0;
}

int exec_split_multi(def_unittype *u) {
  Dims *d = dims_of(u);
  int at = 0;
  // Inverse of exec_merge_multi: the joined input is read straight through and each slice goes
  // back to offset r * size of its field.
  for (int r = 0; r < d->records; ++r)
    for (size_t f = 0; f < d->d.size(); ++f)
      for (int k = 0; k < d->d[f]; ++k) out_elem(u, static_cast<int>(f), r * d->d[f] + k) = in_elem(u, 0, at++);
  return 0;
}

def_unittype *multi_unit(const char *who, int count, int records, const int *dims, def_unittype *host, bool merge) {
  auto *d = new Dims;
  d->records = records;
  long total = 0;
  bool ok = count > 0 && count <= 10000 && records > 0 && dims;
  // The first bad entry ends the loop through ok, and a null dims never gets read because ok is
  // already false.
  for (int k = 0; ok && k < count; ++k) {
    ok = dims[k] > 0;
    total += static_cast<long>(dims[k]) * records;
    ok = ok && total <= kMaxElems;
    if (ok) d->d.push_back(dims[k]);
  }
  if (!ok) {
    delete d;
    error_msg(30, who, 1, nullptr);
    return nullptr;
  }
  std::vector<std::string> many, one{"f" + std::to_string(total)};
  // Each separate field holds all its records: sizes 2 and 1 with 2 records give f4 and f2, and f6
  // on the joined side.
  for (int v : d->d) many.push_back("f" + std::to_string(v * records));
  def_unittype *u = merge ? make_unit(who, many, one, host, exec_merge_multi)
                          : make_unit(who, one, many, host, exec_split_multi);
  return attach(u, d, remove_dims);
}

// --- counter, sleep_unit, my_path -------------------------------------------------

struct CounterData {
  // 0 means the count is never wrapped.
  int limit = 0;
};

int exec_counter(def_unittype *u) {
  auto *d = static_cast<CounterData *>(u->kind_data);
  // The output cell is itself the counter's state; no copy is kept in the record, so writing to
  // the output changes the count.
  float &c = out_elem(u, 0, 0);
  c += CTL_in(u, 0);
  // Wraps to 0 and drops any excess, in either direction. Limit 3 with step 1 shows 1, 2, 0; with
  // step 2 it shows 2, 0.
  if (d->limit > 0 && std::fabs(c) >= static_cast<float>(d->limit)) c = 0;
  return 0;
}

int ctrl_counter(int code, def_unittype *u) {
  // Clears the count first, then the code still goes through the default control method like any
  // other.
  if (code == RESET) out_elem(u, 0, 0) = 0;
  return vok_ctrl0(code, u);
}

int remove_counter(def_unittype *u) {
  delete static_cast<CounterData *>(u->kind_data);
  u->kind_data = nullptr;
  return vok_remove0(u);
}

int exec_sleep_unit(def_unittype *u) {
  float s = CTL_in(u, 0);
  // Zero, NaN and infinite times are skipped; a negative one is passed on as it is.
  if (std::isfinite(s) && s != 0.0f) vok_sleep(s);
  return 0;
}

struct PathData {
  // Limits the host names in the path; 0 means all of them.
  int max_elements = 0;
  std::string name;
};

int exec_my_path(def_unittype *u) {
  auto *d = static_cast<PathData *>(u->kind_data);
  std::vector<const char *> names;
  // Collects from the nearest host outwards, without the unit itself and without ROOT.
  for (def_unittype *h = u->host; h && h != ROOT; h = h->host) names.push_back(h->name);
  size_t n = names.size();
  // Cutting the tail of the list drops the outermost hosts. For hosts a, b, c from outside in, a
  // maximum of 2 and the name x, the path is b:c:x; the name does not count towards the limit.
  if (d->max_elements > 0 && n > static_cast<size_t>(d->max_elements)) n = static_cast<size_t>(d->max_elements);
  std::string path;
  // Walks backwards to put the outermost kept host first; testing before the decrement keeps the
  // unsigned index from wrapping.
  for (size_t k = n; k-- > 0;) {
    if (!path.empty()) path += ':';
    path += names[k];
  }
  if (!d->name.empty()) {
    if (!path.empty()) path += ':';
    path += d->name;
  }
  VokOutStrCpy(u, 0, 0, path.c_str());
  return 0;
}

int remove_my_path(def_unittype *u) {
  delete static_cast<PathData *>(u->kind_data);
  u->kind_data = nullptr;
  return vok_remove0(u);
}

// The lambda runs while static objects are initialised. Each kind is paired with the remove method
// that matches its record type; sleep_unit has no record and uses the default one.
const bool registered = [] {
  register_kind("merger", exec_merger, remove_dims, 0);
  register_kind("splitter", exec_splitter, remove_dims, 0);
  register_kind("switch_input", exec_switch_input, remove_dims, 0);
  register_kind("switch_output", exec_switch_output, remove_dims, 0);
  register_kind("merge_multi", exec_merge_multi, remove_dims, 0);
  register_kind("split_multi", exec_split_multi, remove_dims, 0);
  register_kind("counter", exec_counter, remove_counter, 0);
  register_kind("sleep_unit", exec_sleep_unit, vok_remove0, 0);
  register_kind("my_path", exec_my_path, remove_my_path, 0);
  return true;
}();

}  // namespace

extern "C" {

VOK_API def_unittype *merger1(int *desc, def_unittype *host) { return merge_split("merger", desc, host, true); }
VOK_API def_unittype *splitter1(int *desc, def_unittype *host) { return merge_split("splitter", desc, host, false); }

VOK_API def_unittype *switch_input(int dim, int n_channels, def_unittype *host) {
  return channel_switch("switch_input", dim, n_channels, host, true);
}

VOK_API def_unittype *switch_output(int dim, int n_channels, def_unittype *host) {
  return channel_switch("switch_output", dim, n_channels, host, false);
}

VOK_API def_unittype *merge_multi(int count, int records_per_vector, int *dims, def_unittype *host) {
  return multi_unit("merge_multi", count, records_per_vector, dims, host, true);
}

VOK_API def_unittype *split_multi(int count, int records_per_vector, int *dims, def_unittype *host) {
  return multi_unit("split_multi", count, records_per_vector, dims, host, false);
}

VOK_API def_unittype *counter(int limit, def_unittype *host) {
  def_unittype *u = make_unit("counter", {"s1", "s1"}, {"s1"}, host, exec_counter);
  if (!u) return nullptr;
  auto *d = new CounterData;
  // A negative limit is stored as 0, so it also means no wrapping.
  d->limit = limit > 0 ? limit : 0;
  u->kind_data = d;
  u->remove = remove_counter;
  // Set on the unit here because register_kind takes no control method; without it RESET would not
  // go through ctrl_counter.
  u->ctrl = ctrl_counter;
  u->inp[u->ninp - 1]->flag |= 2;
  CTL_in(u, 0) = 1.0f;
  return u;
}

VOK_API def_unittype *sleep_unit(def_unittype *host, float seconds) {
  def_unittype *u = make_unit("sleep_unit", {"s1"}, {}, host, exec_sleep_unit);
  if (!u) return nullptr;
  u->inp[u->ninp - 1]->flag |= 2;
  // The time lives in the input rather than in a record, so a changed input value takes effect at
  // the next run.
  CTL_in(u, 0) = seconds;
  return u;
}

VOK_API def_unittype *my_path(int max_elements, const char *name, def_unittype *host) {
  def_unittype *u = make_unit("my_path", {}, {"t256"}, host, exec_my_path);
  if (!u) return nullptr;
  auto *d = new PathData;
  d->max_elements = max_elements > 0 ? max_elements : 0;
  if (name && !isBlankField(name)) {
    std::string s = name;
    size_t a = s.find_first_not_of(" \t\n"), b = s.find_last_not_of(" \t\n");
    // b is the index of the last character kept, hence the + 1: for " ab " a is 1, b is 2 and two
    // characters remain. Blanks inside the name stay.
    d->name = s.substr(a, b - a + 1);
  }
  u->kind_data = d;
  u->remove = remove_my_path;
  return u;
}

}  // extern "C"
