// The headless back end: dialogs take their answers from a script queued by
// tests and batch runs. A dialog with no answer left answers Cancel (an info
// box Ok) and counts a warning, so no dialog loop can hang.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "dialog_state.h"
#include "model.h"
#include "vok_dialog.h"

namespace vokdlg {

namespace {

// Answers dialogs without a display by turning queued script text into the press, choose,
// set_value and set_text calls of the dialog. vok_script_answer queues a title pattern with its
// answer; interact takes the first one that fits the dialog's title, or falls back to a default
// button and counts the miss. The queue and the count are shared by the process under one mutex,
// and an answer has to be queued before the dialog asks for it.
struct Answer {
  std::string pattern;
  std::string text;
};

std::mutex g_mu;
std::deque<Answer> g_answers;
int g_unanswered = 0;

// Tokens of an answer: blanks and commas separate; double quotes group (with \" and \\).
std::vector<std::string> tokens(const std::string& s, std::vector<bool>* quoted_value) {
  // The input name="a b",3 gives the tokens name=a b, flagged as quoted, and 3.
  std::vector<std::string> out;
  quoted_value->clear();
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == ',' || s[i] == '\t' || s[i] == '\n')) ++i;
    if (i >= s.size()) break;
    std::string t;
    bool q = false;
    while (i < s.size() && s[i] != ' ' && s[i] != ',' && s[i] != '\t' && s[i] != '\n') {
      if (s[i] == '"') {
        // One quoted part flags the whole token, which makes apply_answer take its value as text.
        q = true;
        ++i;
        while (i < s.size() && s[i] != '"') {
          if (s[i] == '\\' && i + 1 < s.size()) ++i;
          t += s[i++];
        }
        // Skips the closing quote; without one the token runs to the end of the answer.
        if (i < s.size()) ++i;
      } else {
        t += s[i++];
      }
    }
    out.push_back(t);
    quoted_value->push_back(q);
  }
  return out;
}

// Entry k counts every entry of the format (value- and text-bearing ones).
Entry* entry_by_number(Dialog& d, int k) {
  int n = 0;
  for (Entry& e : d.entries) {
    const Item& it = d.item(e);
    // Entries with neither index are not counted, so the number can differ from the position in
    // d.entries.
    if (it.value_index < 0 && it.text_index < 0) continue;
    if (n++ == k) return &e;
  }
  return nullptr;
}

bool press_named(Dialog& d, const std::string& name) {
  int i = d.find_button(name);
  // Hot keys come second, so a label of one letter wins over a hot key of the same letter.
  if (i < 0 && name.size() == 1) i = d.find_hotkey(name[0]);
  if (i < 0) {
    // "Yes"/"Ok" and "No"/"Cancel" stand for the closing pair of any query.
    std::string low;
    for (char c : name) low += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (low == "ok" || low == "yes") i = d.ok_index();
    else if (low == "cancel" || low == "no") i = d.cancel_index();
    if (i >= 0 && d.entries[i].kind != 'd') i = -1;
  }
  if (i < 0) return false;
  return d.press(d.entries[i]);
}

// Tokens run from left to right, so values belong before the button that closes the dialog. A
// token that fails gives a warning and the rest still run.
void apply_answer(Dialog& d, const std::string& answer) {
  std::vector<bool> quoted;
  std::vector<std::string> toks = tokens(answer, &quoted);
  for (size_t t = 0; t < toks.size(); ++t) {
    const std::string& tok = toks[t];
    size_t eq = tok.find('=');
    if (eq == std::string::npos) {
      if (!press_named(d, tok))
        vok_dlg_warn("dialog \"%s\": scripted button \"%s\" not found\n", d.title.c_str(), tok.c_str());
      continue;
    }
    std::string key = tok.substr(0, eq), val = tok.substr(eq + 1);
    Entry* e = nullptr;
    char* end = nullptr;
    long k = std::strtol(key.c_str(), &end, 10);
    // Only a key that is a number throughout counts as an entry number, from 0; "3d" is looked up
    // as a label. The upper bound keeps the cast to int in range.
    if (!key.empty() && end && *end == 0 && k >= 0 && k < 100000) {
      e = entry_by_number(d, static_cast<int>(k));
    } else {
      // Labels are searched among button-like entries only; numbers, texts and sliders are reached
      // by number.
      int i = d.find_button(key);
      if (i >= 0) e = &d.entries[i];
    }
    if (!e) {
      vok_dlg_warn("dialog \"%s\": scripted entry \"%s\" not found\n", d.title.c_str(), key.c_str());
      continue;
    }
    bool ok;
    // For a choice the text names an alternative by its label; for a number entry it goes through
    // the input filter as if typed.
    if (quoted[t] || e->kind == 't') {
      if (e->kind == 'b') {
        std::vector<std::string> alts = label_alternatives(d.item(*e).label, nullptr);
        ok = false;
        for (size_t a = 0; a < alts.size(); ++a)
          if (label_matches(alts[a], val)) ok = d.choose(*e, static_cast<int>(a));
      } else {
        ok = d.set_text(*e, val);
      }
    } else {
      char* vend = nullptr;
      double v = std::strtod(val.c_str(), &vend);
      // The whole value has to be a number, so "12x" is refused.
      ok = !val.empty() && vend && *vend == 0 && d.set_value(*e, static_cast<float>(v));
      // choose does nothing for a toggle that is already on, so the group rule is applied here in
      // that case too.
      if (ok && e->kind == 'b') d.settle_group(*e);
    }
    if (!ok)
      vok_dlg_warn("dialog \"%s\": scripted value \"%s\" for entry %s refused\n", d.title.c_str(), val.c_str(),
                   key.c_str());
  }
}

}  // namespace

// The first match in queue order is used up, and later answers wait for the next interaction. It
// is applied after the lock is released, because code reached from there would deadlock if it
// called a script function.
bool take_scripted_answer(Dialog& d) {
  std::string answer;
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    for (auto it = g_answers.begin(); it != g_answers.end(); ++it)
      if (title_matches(it->pattern.c_str(), d.title.c_str())) {
        answer = it->text;
        g_answers.erase(it);
        found = true;
        break;
      }
  }
  if (found) apply_answer(d, answer);
  return found;
}

namespace {

class Headless : public Backend {
 public:
  void open(Dialog&) override { open_ = true; }
  void close(Dialog&) override { open_ = false; }
  void redraw(Dialog&) override {}
  bool is_open(const Dialog&) const override { return open_; }
  const char* name() const override { return "headless"; }
  int interact(Dialog& d) override {
    if (take_scripted_answer(d)) return 1;
    // No answer left: Cancel, the button of an info box, or the return button.
    {
      std::lock_guard<std::mutex> lock(g_mu);
      ++g_unanswered;
    }
    // A masked button cannot be pressed (a masked Cancel leaves Ok).
    auto button = [&](int k) { return k >= 0 && d.entries[k].kind == 'd' && !d.entries[k].masked ? k : -1; };
    int i = -1;
    // An info box skips Cancel and goes straight to the last value entry.
    if (!d.info_box) i = button(d.cancel_index());
    if (i < 0) i = button(d.ok_index());
    // Reached only when neither button can be used; the last resort is an R button.
    for (size_t k = 0; i < 0 && k < d.entries.size(); ++k)
      if (d.entries[k].kind == 'r') i = static_cast<int>(k);
    std::string what = i >= 0 ? shown_label(d.item(d.entries[i]).label, nullptr) : std::string("nothing");
    if (i >= 0 && what.empty()) what = "Ok";
    vok_dlg_warn("dialog \"%s\" had no scripted answer left: answered %s\n", d.title.c_str(), what.c_str());
    if (i >= 0) d.press(d.entries[i]);
    d.returned = true;  // a modal dialog ends too
    return 1;
  }

 private:
  bool open_ = false;
};

}  // namespace

std::unique_ptr<Backend> make_headless_backend() { return std::make_unique<Headless>(); }

int script_unanswered() {
  std::lock_guard<std::mutex> lock(g_mu);
  return g_unanswered;
}

}  // namespace vokdlg

// A null pattern stands for every title. An empty answer is used up without pressing anything, yet
// still counts as an answer.
extern "C" void vok_script_answer(const char* pattern, const char* answer) {
  std::lock_guard<std::mutex> lock(vokdlg::g_mu);
  vokdlg::g_answers.push_back({pattern ? pattern : "*", answer ? answer : ""});
}

// Answers that matched no dialog stay in the queue and are counted here.
extern "C" int vok_script_pending(void) {
  std::lock_guard<std::mutex> lock(vokdlg::g_mu);
  return static_cast<int>(vokdlg::g_answers.size());
}

extern "C" int vok_script_unanswered(void) { return vokdlg::script_unanswered(); }

// Also resets the unanswered count, so the next run starts from zero.
extern "C" void vok_script_clear(void) {
  std::lock_guard<std::mutex> lock(vokdlg::g_mu);
  vokdlg::g_answers.clear();
  vokdlg::g_unanswered = 0;
}
