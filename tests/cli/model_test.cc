// A model-based random test of the engine. Seeded random sequences of steps
// run in one process through the calls that kelvane-db makes (its commands,
// through the shell) and that the window makes (RLock, writes through
// FieldAddress, Replace, Append). A plain model (records as stored bytes,
// memos as texts, each open index as its list of entries) takes every step
// too; after each step the table file, every open index tree and the record
// pointer are compared with it. A failure prints the seed and the shortest
// sequence of steps that still fails (shrunk by dropping steps).
//
// The suite runs a fixed set of seeds; KELVANE_MODEL_SECONDS=n (make model
// SECONDS=n) runs new seeds for n seconds and reports what it ran.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cli/shell.h"
#include "engine/base/conversions.h"
#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/base/real48.h"
#include "engine/expr/dates.h"
#include "engine/index/index_check.h"
#include "engine/index/index_desc.h"
#include "engine/index/index_search.h"
#include "engine/index/ndx_format.h"
#include "engine/index/node_io.h"
#include "engine/memo/memo_reader.h"
#include "engine/startup.h"
#include "engine/table/dbf_layout.h"
#include "engine/table/fields.h"
#include "engine/table/locks.h"
#include "engine/table/navigation.h"
#include "engine/table/record_image.h"
#include "engine/table/record_update.h"
#include "engine/table/work_areas.h"
#include "tests/cli/cli_test_names.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

using namespace cli_tests;

// Drives the database engine and a small in-memory model through the same steps and stops at the
// first disagreement. RandomSteps turns a seed into Step values. Runner::Run lays out a fresh
// table and hands the steps to Apply, which calls the engine and then changes the model to match;
// Compare then checks the two sides. After a failure RunSeed repeats this on shorter and shorter
// sequences. The engine's state is global, so Run resets it before and after a sequence, while
// Runner holds the model and the last command line for its messages.
struct FieldSpec {
  const char* name;
  char type;
  size_t len;
  int dec;
};
// The order matters beyond this array: kKeys, kMemoField, the rows in Setup and the CAT test in
// Visible all use positions in it, and FieldAddress takes the position plus one. The widths add up
// to 56, so a stored record is 57 bytes with its deletion mark.
constexpr FieldSpec kFields[] = {{"CALL", 'C', 6, 0}, {"CAT", 'C', 3, 0},  {"N0", 'N', 11, 0},
                                 {"N2", 'N', 9, 2},   {"FL", 'F', 8, 3},   {"DAY", 'D', 8, 0},
                                 {"OK", 'L', 1, 0},   {"NOTE", 'M', 10, 0}};
constexpr int kFieldCount = sizeof kFields / sizeof kFields[0];
constexpr int kMemoField = 7;  // index into kFields

// Key expressions the model computes from the stored bytes.
struct KeySpec {
  const char* expr;     // as INDEX ON takes it
  const char* options;  // after the file name
  char type;
  // Positions in kFields, with two negative marks for literals that KeyOf inserts: -1 stands for
  // "-" and -2 for "'". So {1, -1, 0} gives CAT, a dash and CALL, 3 + 1 + 6 = 10 characters.
  std::vector<int> parts;  // fields concatenated (C) or the one field (N, D)
  bool negated;            // DESCENDING of a number: the tool indexes -(x)
};
const KeySpec kKeys[] = {
    {"CALL", "", 'C', {0}, false},
    {"CAT+'-'+CALL", "", 'C', {1, -1, 0}, false},
    {"CALL+\"'\"+CAT", "", 'C', {0, -2, 1}, false},
    {"N0", "", 'N', {2}, false},
    {"N2", " DESCENDING", 'N', {3}, true},
    {"DAY", "", 'D', {5}, false},
    // Keys of 99 bytes: four to a node, so a few dozen records make a tree
    // of three or four levels whose inner nodes empty as keys move away.
    {"CAT+REPLICATE('.',90)+CALL", "", 'C', {1, -3, 0}, false},
};
constexpr int kKeyCount = sizeof kKeys / sizeof kKeys[0];

struct Entry {
  std::string key;  // C: the text; N, D: 8 bytes of the double
  int32_t recno;
};

struct ModelIndex {
  std::string file;  // name inside the folder, without extension
  int key;           // into kKeys
  bool unique;
  std::vector<Entry> entries;
};

struct ModelRecord {
  bool deleted = false;
  // Texts at their full field width, blanks included, because Compare matches them byte for byte
  // with the file and KeyOf joins them without padding.
  std::vector<std::string> stored;  // by field; the memo field's bytes are not modelled
  std::string memo;
};

// One step: a kind and its numbers, replayable in any state (a step whose
// precondition does not hold is passed over by model and engine alike).
struct Step {
  int kind = 0;
  int a = 0, b = 0, c = 0;
  std::string text;
};

enum Kind {
  kAppendBlank,
  kReplaceCli,
  kReplaceWindow,
  kAppendWindow,
  kDelete,
  kRecall,
  kGo,
  kGoTop,
  kGoBottom,
  kSkip,
  kSetDeleted,
  kSetFilter,
  kPack,
  kReindex,
  kIndexOn,
  kSetIndex,
  kSetOrder,
  kSeek,
  kReopen,
  kKinds
};

double NumberOf(const std::string& stored) {
  return TextToNumber(stored);
}

// Keeps the raw bytes of the double, so that one string member can hold text and numeric keys
// alike. Such keys cannot be ordered as strings; CompareKeys turns them back into doubles first.
std::string DoubleKey(double x) {
  std::string k(8, '\0');
  std::memcpy(k.data(), &x, 8);
  return k;
}
double KeyDouble(const std::string& k) {
  double x;
  std::memcpy(&x, k.data(), 8);
  return x;
}

int CompareKeys(char type, const std::string& a, const std::string& b) {
  // Text is compared over the shorter length only, so a key equals a longer one that starts with
  // it: "CQ" and "CQ -ODD1" compare as 0. Keys within one index have the same length, so this
  // matters just for partial keys.
  if (type == 'C') return std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  const double x = KeyDouble(a), y = KeyDouble(b);
  return x == y ? 0 : (x < y ? -1 : 1);
}

class Model {
 public:
  std::vector<ModelRecord> recs;
  std::vector<ModelIndex> files;  // up-to-date index files
  std::vector<int> open;          // into files, in opening order
  int order = 0;                  // controlling: 0 natural, else 1..open.size()
  int32_t current = 1;            // record number; recs.size() + 1 at end of file
  bool hide_deleted = false;
  bool bof = false;        // a backward SKIP ran into the beginning (another one does nothing)
  std::string filter_cat;  // "" no filter, else CAT = filter_cat
  bool exclusive = true;

  int32_t Count() const { return static_cast<int32_t>(recs.size()); }
  bool AtEof() const { return current > Count(); }

  std::string KeyOf(int key, int32_t r) const {
    const KeySpec& k = kKeys[key];
    const ModelRecord& m = recs[static_cast<size_t>(r - 1)];
    if (k.type == 'C') {
      std::string t;
      for (int p : k.parts) {
        t += p == -1   ? "-"
             : p == -2 ? "'"
             : p == -3 ? std::string(90, '.')
                       : m.stored[static_cast<size_t>(p)];
      }
      return t;
    }
    const std::string& s = m.stored[static_cast<size_t>(k.parts[0])];
    if (k.type == 'D') return DoubleKey(DbfToDate(s));
    const double x = NumberOf(s);
    return DoubleKey(k.negated ? -x : x);
  }

  // Models an index made from scratch, where equal keys stand in record order. That differs from
  // Insert, which puts a newcomer in front: records 1 and 3 with the same key are built as 1, 3,
  // and a later record 5 makes it 5, 1, 3. A REINDEX or PACK therefore may change the order among
  // equal keys.
  void Build(ModelIndex& ix) const {
    ix.entries.clear();
    for (int32_t r = 1; r <= Count(); ++r) ix.entries.push_back({KeyOf(ix.key, r), r});
    const char t = kKeys[ix.key].type;
    std::stable_sort(ix.entries.begin(), ix.entries.end(), [t](const Entry& x, const Entry& y) {
      const int c = CompareKeys(t, x.key, y.key);
      return c != 0 ? c < 0 : x.recno < y.recno;
    });
    // Equal keys are neighbours after the sort and the lowest record number comes first, so
    // comparing with the last kept entry is enough and the lowest record wins.
    if (ix.unique) {
      std::vector<Entry> kept;
      for (const Entry& e : ix.entries) {
        if (kept.empty() || CompareKeys(t, kept.back().key, e.key) != 0) kept.push_back(e);
      }
      ix.entries = kept;
    }
  }

  // The first entry whose key is not below `key`.
  static std::vector<Entry>::iterator LowerBound(ModelIndex& ix, const std::string& key) {
    const char t = kKeys[ix.key].type;
    // A plain search from the front. When all keys are lower, or there are none, it returns end(),
    // which Insert can use as it is but which must be tested before it is dereferenced.
    return std::find_if(ix.entries.begin(), ix.entries.end(),
                        [&](const Entry& e) { return CompareKeys(t, e.key, key) >= 0; });
  }

  // A new key goes before every equal key; a UNIQUE index keeps a key it holds.
  static void Insert(ModelIndex& ix, const std::string& key, int32_t r) {
    auto at = LowerBound(ix, key);
    if (ix.unique && at != ix.entries.end() && at->key == key) return;
    ix.entries.insert(at, {key, r});
  }

  // A replace that would give a UNIQUE index a key another record holds is
  // refused, and nothing changes.
  bool RefusedByUnique(int32_t r, const ModelRecord& after) {
    // A full copy, because recs[r - 1] is overwritten with `after` below to compute the new key
    // and must be put back before the next index is looked at. Record r has to exist; callers
    // return early at end of file.
    const ModelRecord before = recs[static_cast<size_t>(r - 1)];
    bool refused = false;
    for (int f : open) {
      ModelIndex& ix = files[static_cast<size_t>(f)];
      if (!ix.unique) continue;
      const std::string old = KeyOf(ix.key, r);
      recs[static_cast<size_t>(r - 1)] = after;
      const std::string now = KeyOf(ix.key, r);
      recs[static_cast<size_t>(r - 1)] = before;
      // An unchanged key is never a reason to refuse, even if the entry for it belongs to another
      // record. That happens when the record was appended with a duplicate key and the UNIQUE
      // index left it out.
      if (old == now) continue;
      auto at = LowerBound(ix, now);
      if (at != ix.entries.end() && at->key == now && at->recno != r) refused = true;
    }
    return refused;
  }

  void Appended() {
    const int32_t r = Count();
    for (int f : open)
      Insert(files[static_cast<size_t>(f)], KeyOf(files[static_cast<size_t>(f)].key, r), r);
    current = r;
  }

  // Record r changed from `before`: each open index whose key changed moves it.
  void Replaced(int32_t r, const ModelRecord& before) {
    for (int f : open) {
      ModelIndex& ix = files[static_cast<size_t>(f)];
      const std::string now = KeyOf(ix.key, r);
      ModelRecord after = recs[static_cast<size_t>(r - 1)];
      recs[static_cast<size_t>(r - 1)] = before;
      const std::string old = KeyOf(ix.key, r);
      recs[static_cast<size_t>(r - 1)] = after;
      auto it = std::find_if(ix.entries.begin(), ix.entries.end(),
                             [r](const Entry& e) { return e.recno == r; });
      // A record a UNIQUE index lacks gets its key in when no other holds it.
      if (it != ix.entries.end() && CompareKeys(kKeys[ix.key].type, old, now) == 0) continue;
      if (it != ix.entries.end()) ix.entries.erase(it);
      Insert(ix, now, r);
    }
  }

  // Only the open indexes stay up to date; the other files are dropped.
  void KeepOnlyOpen() {
    std::vector<ModelIndex> kept;
    std::vector<int> now;
    for (int f : open) {
      // Renumbers the open indexes 0, 1, 2 and so on in their opening order. `order` counts within
      // `open`, so it still names the same index afterwards. With nothing open, this empties
      // `files`.
      now.push_back(static_cast<int>(kept.size()));
      kept.push_back(files[static_cast<size_t>(f)]);
    }
    files = kept;
    open = now;
  }

  bool Visible(int32_t r) const {
    const ModelRecord& m = recs[static_cast<size_t>(r - 1)];
    if (hide_deleted && m.deleted) return false;
    // stored[1] is CAT at its full 3 bytes, so the filter value must carry its trailing blanks
    // too, as in "CQ ".
    if (!filter_cat.empty() && m.stored[1] != filter_cat) return false;
    return true;
  }

  // Record numbers in the current order (a UNIQUE index lists fewer).
  std::vector<int32_t> Order() const {
    std::vector<int32_t> out;
    if (order == 0) {
      for (int32_t r = 1; r <= Count(); ++r) out.push_back(r);
    } else {
      for (const Entry& e :
           files[static_cast<size_t>(open[static_cast<size_t>(order - 1)])].entries) {
        out.push_back(e.recno);
      }
    }
    return out;
  }

  // Takes the first visible record of the current order. If there is none, because the table is
  // empty or all records are hidden, the pointer goes to end of file, one past the last record.
  void GoTop() {
    for (int32_t r : Order()) {
      if (Visible(r)) {
        current = r;
        return;
      }
    }
    current = Count() + 1;
  }
  void GoBottom() {
    const std::vector<int32_t> o = Order();
    for (auto it = o.rbegin(); it != o.rend(); ++it) {
      if (Visible(*it)) {
        current = *it;
        return;
      }
    }
    current = Count() + 1;
  }
  // Position of the current record in the order, or -1.
  int Position() const {
    const std::vector<int32_t> o = Order();
    auto it = std::find(o.begin(), o.end(), current);
    return it == o.end() ? -1 : static_cast<int>(it - o.begin());
  }
  // Walks the order one place at a time and counts visible records only. With records 1 to 5,
  // record 3 hidden and the pointer at 2, Skip(2) passes 3 without counting it, counts 4 and ends
  // at 5. Going past the front lands on the first visible record and sets bof; going past the end
  // gives end of file. Needs Position() >= 0.
  void Skip(int n) {
    const std::vector<int32_t> o = Order();
    int p = Position();
    int moved = 0;
    while (moved != n) {
      p += n > 0 ? 1 : -1;
      if (p < 0) {
        GoTop();
        bof = true;
        return;
      }
      if (p >= static_cast<int>(o.size())) {
        current = Count() + 1;
        return;
      }
      current = o[static_cast<size_t>(p)];
      if (Visible(current)) moved += n > 0 ? 1 : -1;
    }
  }
};

std::string Quoted(const std::string& text) {
  // Switches to double quotes when the text holds an apostrophe, as "a'b" does. A text with both
  // kinds of quote could not be written this way, so kTexts must not contain one.
  return text.find('\'') == std::string::npos ? "'" + text + "'" : "\"" + text + "\"";
}

// A value for field f as a REPLACE expression, and the bytes it stores
// (empty when the value does not fit and REPLACE refuses it).
void CliValue(int f, int pick, std::string* expr, std::string* stored, std::string* memo) {
  const FieldSpec& s = kFields[f];
  static const char* const kTexts[] = {"",      "A",         "AB", "a'b", "ZZ9",
                                       "DL1AB", "DL1ABCDEF", "-",  " X",  "AB"};
  static const double kNumbers[] = {0,           1,           -1,    7.5,      -12.125, 99999,
                                    -1234567890, 10000000000, 0.375, 123456.5, -0.5};
  static const char* const kDates[] = {"01/02/1998", "12/31/1999", "02/29/2000", "01/01/1900",
                                       "  /  /    "};
  switch (s.type) {
    case 'C': {
      const std::string t = kTexts[pick % 10];
      *expr = Quoted(t);
      *stored = t.substr(0, s.len);
      stored->resize(s.len, ' ');
      return;
    }
    case 'N':
    case 'F': {
      const double x = kNumbers[pick % 11];
      std::ostringstream o;
      o.precision(17);
      o << x;
      *expr = x < 0 ? "0" + o.str() : o.str();
      const std::string t = NumberToText(x, static_cast<int>(s.len), s.dec);
      *stored = t.size() > s.len ? std::string() : t;
      return;
    }
    case 'D': {
      const std::string d = kDates[pick % 5];
      *expr = "CTOD('" + d + "')";
      *stored = DateToDbf(TextToDate(d));
      return;
    }
    case 'L':
      *expr = pick % 2 ? ".T." : ".F.";
      *stored = pick % 2 ? "T" : "F";
      return;
    default: {
      std::string t;
      const int len = pick % 4 == 0 ? 0 : pick % 4 == 1 ? 3 : pick % 4 == 2 ? 60 : 200;
      for (int i = 0; i < len; ++i) t += static_cast<char>('a' + (pick + i) % 26);
      *expr = Quoted(t);
      *memo = t;
      return;
    }
  }
}

// Field values the window writes through the record image, and what
// ImageToRecord stores for them.
void WindowValue(int f, int pick, std::string* stored) {
  const FieldSpec& s = kFields[f];
  if (s.type == 'D' || s.type == 'M') {
    stored->clear();  // dates and memos: the window writes them as the tool does
    return;
  }
  // FieldAddress counts fields from 1, kFields from 0. The writes below go straight into the
  // engine's record image and reach the table only with the Replace or Append that follows.
  uint8_t* p = FieldAddress(f + 1);
  switch (s.type) {
    case 'C': {
      static const char* const kTexts[] = {"", "W1AW", "G4XYZ9", "x y"};
      const std::string t = std::string(kTexts[pick % 4]).substr(0, s.len);
      // In the record image a text is a length byte followed by the full field width. The rest is
      // blanked before copying, so nothing of a longer earlier value stays behind the new one.
      p[0] = static_cast<uint8_t>(t.size());
      std::memset(p + 1, ' ', s.len);
      std::memcpy(p + 1, t.data(), t.size());
      *stored = t;
      stored->resize(s.len, ' ');
      return;
    }
    case 'N':
    case 'F': {
      static const double kNumbers[] = {0, 3, -42, 0.125, 2.5};
      const double x = kNumbers[pick % 5];
      if (s.dec > 0) {
        // The expected text comes from the value read back, not from x, so whatever the 48-bit
        // format rounds away is missing from the model too.
        StoreReal48(p, x);
        *stored = NumberToText(LoadReal48(p), static_cast<int>(s.len), s.dec);
      } else {
        // Fields without decimals are 32-bit integers in the image, and the cast drops the
        // fraction: 2.5 is stored as 2 and 0.125 as 0. The model uses the same cast.
        dbf::Put32(p, static_cast<uint32_t>(static_cast<int32_t>(x)));
        *stored = NumberToText(static_cast<int32_t>(x), static_cast<int>(s.len), 0);
      }
      return;
    }
    case 'L':
      *p = pick % 2;
      *stored = pick % 2 ? "T" : "F";
      return;
    default:
      stored->clear();  // dates and memos: the window writes them as the tool does
      return;
  }
}

const char* KindName(int kind) {
  static const char* const kNames[kKinds] = {
      "APPEND BLANK", "REPLACE",      "window REPLACE", "window APPEND", "DELETE",
      "RECALL",       "GO",           "GO TOP",         "GO BOTTOM",     "SKIP",
      "SET DELETED",  "SET FILTER",   "PACK",           "REINDEX",       "INDEX ON",
      "SET INDEX TO", "SET ORDER TO", "SEEK",           "USE again"};
  return kNames[kind];
}

std::string Describe(const Step& s) {
  std::ostringstream o;
  o << KindName(s.kind) << " (" << s.a << "," << s.b << "," << s.c << ")";
  if (!s.text.empty()) o << " " << s.text;
  return o.str();
}

// One run of a sequence against a fresh table; the first difference found,
// or "" when the whole sequence agrees.
class Runner {
 public:
  explicit Runner(const std::string& folder) : folder_(folder) {}

  std::string Run(const std::vector<Step>& steps, size_t* failed_at) {
    ResetEngine();
    StartEngine();
    ShowErrorsOff();
    Eng().SharedMode = true;
    // No other program shares the files: a lock that has to be waited for
    // is held by this process itself, and should show at once, not after
    // the usual wait of a hundred seconds.
    Eng().SemaphoreTimeout = 9;
    std::ostringstream out, err;
    cli::Shell shell({}, out, err);
    shell_ = &shell;
    err_ = &err;
    std::string why = Setup();
    const bool trace = std::getenv("KELVANE_MODEL_TRACE") != nullptr;
    for (size_t i = 0; why.empty() && i < steps.size(); ++i) {
      err.str("");
      if (trace) std::cerr << i << ": " << Describe(steps[i]) << std::endl;
      const size_t before = ops;
      why = Apply(steps[i]);
      if (ops > before) ++ran[static_cast<size_t>(steps[i].kind)];
      if (why.empty()) why = Compare();
      if (!why.empty()) *failed_at = i;
    }
    shell.EndReadLease();
    CloseAll();
    ResetEngine();
    shell_ = nullptr;
    return why;
  }

  size_t ops = 0;
  std::array<size_t, kKinds> ran{};  // steps that were not passed over, by kind

 private:
  // Double quotes are needed because the test folder's name contains a blank and an apostrophe,
  // which would end a single-quoted name.
  std::string Table() const { return "\"" + folder_ + "/t\""; }
  std::string Ndx(const std::string& file) const { return "\"" + folder_ + "/" + file + "\""; }

  bool Exec(const std::string& line) {
    ++ops;
    last_ = line;
    // Every command but these reads a record, which ends the beginning
    // state; a replace re-reads its record when an index is open.
    bool keeps = false;
    for (const char* word : {"REPLACE", "DELETE", "RECALL", "SET DELETED", "SET FILTER"}) {
      keeps = keeps || line.rfind(word, 0) == 0;
    }
    // Done before the command runs, so a SKIP that hits the beginning can set the flag again
    // afterwards through Model::Skip.
    if (!keeps || (line.rfind("REPLACE", 0) == 0 && !m_.open.empty())) m_.bof = false;
    return shell_->Execute(line);
  }
  std::string Failed() const { return "command failed: " + last_ + ": " + err_->str(); }

  // A table with records whose values the record image cannot carry.
  std::string Setup() {
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directory(folder_);
    std::string defs;
    for (const FieldSpec& f : kFields) {
      if (!defs.empty()) defs += ", ";
      defs += std::string(f.name) + " " + f.type;
      // Only these three types get a width in CREATE. D, L and M have fixed widths of 8, 1 and 10,
      // which kFields must match.
      if (f.type == 'C' || f.type == 'N' || f.type == 'F') defs += " " + std::to_string(f.len);
      if (f.dec) defs += " " + std::to_string(f.dec);
    }
    if (!Exec("CREATE " + Table() + " (" + defs + ")")) return Failed();
    const std::string path = folder_ + "/t.dbf";
    std::string bytes = ReadFileBytes(path);
    // New records have to follow the last one directly, so the closing 0x1A is taken off here and
    // put back after them.
    if (!bytes.empty() && bytes.back() == '\x1A') bytes.pop_back();
    m_ = Model();
    // Written into the file directly because these values do not survive a trip through the record
    // image; 10000000000, for example, is more than a 32-bit integer holds. When a later window
    // write changes another field, the model expects these bytes to stay as they are. The texts
    // must have the exact widths of kFields, or all that follows in the record shifts.
    const std::vector<std::vector<std::string>> odd = {
        {"ODD1  ", "CQ ", "10000000000", "*********", "   1.500", "19980102", "?", "          "},
        {"ODD2  ", "DX ", "        -12", "  1234.56", "********", "        ", "y", "          "},
    };
    for (const auto& fields : odd) {
      ModelRecord r;
      std::string line = " ";
      for (const std::string& f : fields) line += f;
      r.stored = fields;
      m_.recs.push_back(r);
      bytes += line;
    }
    bytes += '\x1A';
    const uint32_t n = static_cast<uint32_t>(odd.size());
    // The record count sits in header bytes 4 to 7, lowest byte first, so two records give 2, 0,
    // 0, 0. It has to be written before USE opens the table, or the added records would not be
    // counted.
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>(n >> (8 * i));
    WriteFileBytes(path, bytes);
    if (!Exec("USE " + Table() + " EXCLUSIVE")) return Failed();
    m_.exclusive = true;
    m_.current = 1;
    return "";
  }

  // An exclusively opened table needs no lock. In shared use, an append takes ALock and a replace
  // RLock, and the caller releases it with Unlock.
  bool Lock(bool append) {
    if (IsExclusive()) return true;
    return append ? ALock() : RLock();
  }

  std::string ApplyAppendBlank(const Step& /*s*/) {
    Model& m = m_;
    if (!Exec("APPEND BLANK")) return Failed();
    ModelRecord r;
    for (const FieldSpec& f : kFields) r.stored.push_back(BlankStored(f));
    m.recs.push_back(r);
    m.Appended();
    return "";
  }

  std::string ApplyReplaceCli(const Step& s) {
    Model& m = m_;
    if (m.AtEof() || m.Count() == 0) return "";
    std::string line, stored, memo;
    ModelRecord before = m.recs[static_cast<size_t>(m.current - 1)];
    ModelRecord after = before;
    for (int k = 0; k <= s.c % 2; ++k) {
      const int f = (s.a + k * 3) % kFieldCount;
      std::string expr;
      stored.clear();
      memo.clear();
      CliValue(f, s.b + k, &expr, &stored, &memo);
      if (kFields[f].type != 'M' && stored.empty()) return "";  // does not fit: refused
      if (!line.empty()) line += ", ";
      line += std::string(kFields[f].name) + " WITH " + expr;
      if (kFields[f].type == 'M') {
        after.memo = memo;
      } else {
        after.stored[static_cast<size_t>(f)] = stored;
      }
    }
    if (m.RefusedByUnique(m.current, after)) {
      if (Exec("REPLACE " + line))
        return "REPLACE taken that gives a UNIQUE index a held key: " + line;
      return "";
    }
    if (!Exec("REPLACE " + line)) return Failed();
    m.recs[static_cast<size_t>(m.current - 1)] = after;
    m.Replaced(m.current, before);
    return "";
  }

  std::string ApplyAppendWindow(const Step& s) {
    Model& m = m_;
    const bool append = s.kind == kAppendWindow;
    if (!append && (m.AtEof() || m.Count() == 0)) return "";
    ++ops;
    // The window is another program: the shell gives its read lease
    // back before it reads its next line, as it would here.
    shell_->EndReadLease();
    if (!Lock(append)) return "lock refused: " + Eng().ErrText;
    ModelRecord r = append ? ModelRecord() : m.recs[static_cast<size_t>(m.current - 1)];
    if (append) {
      ClearRecord();
      for (const FieldSpec& f : kFields) r.stored.push_back(BlankStored(f));
    }
    const ModelRecord before = r;
    std::string stored;
    const int f = s.a % kFieldCount;
    WindowValue(f, s.b, &stored);
    if (!stored.empty()) r.stored[static_cast<size_t>(f)] = stored;
    const bool refused = !append && m.RefusedByUnique(m.current, r);
    const bool ok = append ? Append() : Replace();
    if (append || !m.open.empty()) m.bof = false;
    const std::string text = Eng().ErrText;
    if (!IsExclusive()) Unlock();
    if (refused) {
      if (ok) return "Replace taken that gives a UNIQUE index a held key";
      RecordToImage();  // the window reads the record again
      return "";
    }
    if (!ok) return std::string(append ? "Append" : "Replace") + " failed: " + text;
    if (append) {
      m.recs.push_back(r);
      m.Appended();
    } else {
      m.recs[static_cast<size_t>(m.current - 1)] = r;
      m.Replaced(m.current, before);
    }
    return "";
  }

  std::string ApplyGo(const Step& s) {
    Model& m = m_;
    if (m.Count() == 0) return "";
    const int32_t n = 1 + s.a % m.Count();
    if (!Exec("GO " + std::to_string(n))) return Failed();
    m.current = n;
    return "";
  }

  std::string ApplySkip(const Step& s) {
    Model& m = m_;
    const bool bof = m.bof;
    const int n = (s.a % 7) - 3;
    if (m.AtEof() || m.Count() == 0 || m.Position() < 0 || n == 0 || (bof && n < 0)) return "";
    if (!Exec("SKIP " + std::to_string(n))) return Failed();
    m.Skip(n);
    return "";
  }

  std::string ApplySetFilter(const Step& s) {
    Model& m = m_;
    static const char* const kCats[] = {"", "CQ ", "DX "};
    const std::string cat = kCats[s.a % 3];
    if (!Exec(cat.empty() ? "SET FILTER TO" : "SET FILTER TO CAT = '" + cat + "'")) return Failed();
    m.filter_cat = cat;
    return "";
  }

  std::string ApplyPack(const Step& /*s*/) {
    Model& m = m_;
    if (!Exec("PACK")) return Failed();
    std::vector<ModelRecord> kept;
    for (const ModelRecord& r : m.recs) {
      if (!r.deleted) kept.push_back(r);
    }
    m.recs = kept;
    for (int f : m.open) m.Build(m.files[static_cast<size_t>(f)]);
    m.KeepOnlyOpen();
    if (!Exec("GO TOP")) return Failed();
    m.GoTop();
    return "";
  }

  std::string ApplyIndexOn(const Step& s) {
    Model& m = m_;
    ModelIndex ix;
    ix.key = s.a % kKeyCount;
    ix.unique = s.b % 3 == 0;
    ix.file = "k " + std::to_string(s.c % 3) + "\xC3\xA9";
    if (!Exec("INDEX ON " + std::string(kKeys[ix.key].expr) + " TO " + Ndx(ix.file) +
              kKeys[ix.key].options + (ix.unique ? " UNIQUE" : ""))) {
      return Failed();
    }
    m.Build(ix);
    m.open.clear();
    m.KeepOnlyOpen();  // INDEX ON closes the others: they fall behind
    m.files.erase(std::remove_if(m.files.begin(), m.files.end(),
                                 [&](const ModelIndex& x) { return x.file == ix.file; }),
                  m.files.end());
    m.files.push_back(ix);
    m.open = {static_cast<int>(m.files.size()) - 1};
    m.order = 1;
    if (!Exec("GO TOP")) return Failed();
    m.GoTop();
    return "";
  }

  std::string ApplySetIndex(const Step& s) {
    Model& m = m_;
    if (m.files.empty()) return "";
    std::vector<int> pick;
    for (size_t i = 0; i < m.files.size(); ++i) {
      if ((s.a >> i) & 1) pick.push_back(static_cast<int>(i));
    }
    if (pick.empty()) pick.push_back(s.b % static_cast<int>(m.files.size()));
    if (s.c % 2) std::reverse(pick.begin(), pick.end());
    std::string list;
    for (int f : pick)
      list += (list.empty() ? "" : ", ") + Ndx(m.files[static_cast<size_t>(f)].file);
    if (!Exec("SET INDEX TO " + list)) return Failed();
    m.open = pick;
    m.KeepOnlyOpen();
    m.order = 1;
    if (!Exec("GO TOP")) return Failed();
    m.GoTop();
    return "";
  }

  std::string ApplySetOrder(const Step& s) {
    Model& m = m_;
    const int n = s.a % (static_cast<int>(m.open.size()) + 1);
    if (m.open.empty()) return "";
    if (!Exec("SET ORDER TO " + std::to_string(n))) return Failed();
    m.order = n;
    if (!Exec("GO TOP")) return Failed();
    m.GoTop();
    return "";
  }

  std::string ApplyReopen(const Step& s) {
    Model& m = m_;
    if (!Exec("USE")) return Failed();
    if (std::string why = CheckHeader(); !why.empty()) return why;
    std::string line = "USE " + Table();
    if (!m.open.empty()) {
      line += " INDEX ";
      for (size_t i = 0; i < m.open.size(); ++i) {
        line += (i ? ", " : "") + Ndx(m.files[static_cast<size_t>(m.open[i])].file);
      }
    }
    m.exclusive = s.a % 2;
    if (m.exclusive) line += " EXCLUSIVE";
    if (!Exec(line)) return Failed();
    m.order = m.open.empty() ? 0 : 1;
    m.hide_deleted = false;
    m.filter_cat.clear();
    if (!Exec("SET DELETED OFF") || !Exec("GO TOP")) return Failed();
    m.GoTop();
    return "";
  }

  std::string Apply(const Step& s) {
    Model& m = m_;
    switch (s.kind) {
      case kAppendBlank:
        return ApplyAppendBlank(s);
      case kReplaceCli:
        return ApplyReplaceCli(s);
      case kReplaceWindow:
      case kAppendWindow:
        return ApplyAppendWindow(s);
      case kDelete:
      case kRecall:
        if (m.AtEof() || m.Count() == 0) return "";
        if (!Exec(s.kind == kDelete ? "DELETE" : "RECALL")) return Failed();
        m.recs[static_cast<size_t>(m.current - 1)].deleted = s.kind == kDelete;
        return "";
      case kGo:
        return ApplyGo(s);
      case kGoTop:
        if (!Exec("GO TOP")) return Failed();
        m.GoTop();
        return "";
      case kGoBottom:
        if (!Exec("GO BOTTOM")) return Failed();
        m.GoBottom();
        return "";
      case kSkip:
        return ApplySkip(s);
      case kSetDeleted:
        if (!Exec(std::string("SET DELETED ") + (s.a % 2 ? "ON" : "OFF"))) return Failed();
        m.hide_deleted = s.a % 2;
        return "";
      case kSetFilter:
        return ApplySetFilter(s);
      case kPack:
        return ApplyPack(s);
      case kReindex:
        if (m.open.empty()) return "";
        if (!Exec("REINDEX")) return Failed();
        for (int f : m.open) m.Build(m.files[static_cast<size_t>(f)]);
        if (!Exec("GO TOP")) return Failed();
        m.GoTop();
        return "";
      case kIndexOn:
        return ApplyIndexOn(s);
      case kSetIndex:
        return ApplySetIndex(s);
      case kSetOrder:
        return ApplySetOrder(s);
      case kSeek:
        return Seek(s);
      case kReopen:
        return ApplyReopen(s);
    }
    return "";
  }

  static std::string BlankStored(const FieldSpec& f) {
    switch (f.type) {
      case 'N':
      case 'F':
        return NumberToText(0, static_cast<int>(f.len), f.dec);
      case 'L':
        return "F";
      default:
        return std::string(f.len, ' ');
    }
  }

  std::string Seek(const Step& s) {
    Model& m = m_;
    if (m.order == 0 || m.Count() == 0) return "";
    const ModelIndex& ix = m.files[static_cast<size_t>(m.open[static_cast<size_t>(m.order - 1)])];
    const KeySpec& k = kKeys[ix.key];
    // A key of a record, or a little beside it.
    const int32_t r = 1 + s.a % m.Count();
    std::string key = m.KeyOf(ix.key, r), expr;
    if (k.type == 'C') {
      // A partial key of 1 to all characters, and when c % 4 is 0 its last one is raised by 1 to
      // look beside it. From "CQ -ODD1  " with b = 5 come the 6 characters "CQ -OD", or "CQ -OE"
      // when raised. Trailing blanks are then dropped, and nothing is sought if the text is empty
      // or holds a double quote.
      std::string t = key.substr(0, 1 + s.b % key.size());
      if (s.c % 4 == 0) t.back() = static_cast<char>(t.back() + 1);
      while (!t.empty() && t.back() == ' ') t.pop_back();
      if (t.empty() || t.find('"') != std::string::npos) return "";
      expr = "\"" + t + "\"";
      key = t;
    } else if (k.type == 'D') {
      if (KeyDouble(key) == 0) return "";  // a blank date
      const int32_t day = static_cast<int32_t>(KeyDouble(key)) + (s.c % 4 == 0 ? 1 : 0);
      // Switched on just while DisplayText writes the date, so the year has its century; kDates
      // runs from 1900 to 2000. It goes off again at once, so other steps do not see it.
      Eng().CenturyOn = true;
      expr = "CTOD('" + DisplayText(day) + "')";
      Eng().CenturyOn = false;
      key = DoubleKey(day);
    } else {
      // The number is the key itself, so for a DESCENDING index it already has its sign turned:
      // the record with 1234.56 is sought as 0-1234.56. Adding 0.5 gives a value beside the key.
      const double x = KeyDouble(key) + (s.c % 4 == 0 ? 0.5 : 0);
      std::ostringstream o;
      o.precision(17);
      o << x;
      expr = x < 0 ? "0" + o.str() : o.str();
      key = DoubleKey(x);
    }
    if (!Exec("SEEK " + expr)) return Failed();
    // The first entry at or after the key, then on to the first visible one.
    const size_t len = k.type == 'C' ? key.size() : 8;
    bool found = false;
    int32_t at = m.Count() + 1;
    auto it = std::find_if(ix.entries.begin(), ix.entries.end(), [&](const Entry& e) {
      return CompareKeys(k.type, e.key.substr(0, len), key) >= 0;
    });
    // Hidden entries are passed over before the key is judged. If the first visible entry has a
    // different key, the result is not found and the pointer goes to end of file, even though a
    // hidden record had the key.
    for (; it != ix.entries.end(); ++it) {
      if (m.Visible(it->recno)) {
        found = CompareKeys(k.type, it->key.substr(0, len), key) == 0;
        if (found) at = it->recno;
        break;
      }
    }
    if (FoundFlag() != found) return "SEEK " + expr + ": FOUND() " + (found ? "false" : "true");
    m.current = at;
    return "";
  }

  std::string CheckHeader() {
    const std::string bytes = ReadFileBytes(folder_ + "/t.dbf");
    const uint32_t n = static_cast<uint32_t>(
        static_cast<uint8_t>(bytes[4]) | static_cast<uint8_t>(bytes[5]) << 8 |
        static_cast<uint8_t>(bytes[6]) << 16 | static_cast<uint8_t>(bytes[7]) << 24);
    if (n != static_cast<uint32_t>(m_.Count())) {
      return "header count " + std::to_string(n) + ", model " + std::to_string(m_.Count());
    }
    return "";
  }

  // The leaf entries of an index tree in order; all leaves at one depth, and
  // no node but the root without keys.
  static std::string Walk(IndexDesc& d, uint32_t node, int depth, int* leaf_depth,
                          std::vector<Entry>* out) {
    Node n = ReadNode(d, node);
    if (n.entries.empty() && node != d.Root()) {
      return std::string(n.leaf ? "leaf " : "inner node ") + std::to_string(node) + " holds no key";
    }
    if (n.leaf) {
      if (*leaf_depth < 0) *leaf_depth = depth;
      if (*leaf_depth != depth)
        return "leaves at depths " + std::to_string(*leaf_depth) + " and " + std::to_string(depth);
      for (const NodeEntry& e : n.entries) out->push_back({e.key, static_cast<int32_t>(e.recno)});
      return "";
    }
    for (const NodeEntry& e : n.entries) {
      if (std::string why = Walk(d, e.child, depth + 1, leaf_depth, out); !why.empty()) return why;
    }
    return Walk(d, n.rightmost, depth + 1, leaf_depth, out);
  }

  std::string Compare() {
    Model& m = m_;
    if (RecCount() != m.Count()) {
      return "RecCount " + std::to_string(RecCount()) + ", model " + std::to_string(m.Count());
    }
    // An empty table stands at record 0.
    const int32_t want = m.Count() == 0 ? 0 : m.AtEof() ? m.Count() + 1 : m.current;
    if (RecNo() != want)
      return "RecNo " + std::to_string(RecNo()) + ", model " + std::to_string(want);
    if (std::string why = CompareRecords(); !why.empty()) return why;
    return CompareIndexes();
  }

  // Every record as the file holds it against the model.
  std::string CompareRecords() {
    Model& m = m_;
    const std::string bytes = ReadFileBytes(folder_ + "/t.dbf");
    const size_t header = static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8;
    const size_t len = static_cast<uint8_t>(bytes[10]) | static_cast<uint8_t>(bytes[11]) << 8;
    for (int32_t r = 1; r <= m.Count(); ++r) {
      const ModelRecord& mr = m.recs[static_cast<size_t>(r - 1)];
      const size_t at = header + static_cast<size_t>(r - 1) * len;
      if (bytes.size() < at + len) return "record " + std::to_string(r) + " missing from the file";
      if (bytes[at] != (mr.deleted ? '*' : ' '))
        return "record " + std::to_string(r) + " deletion mark";
      size_t pos = at + 1;
      for (int f = 0; f < kFieldCount; ++f) {
        const std::string got = bytes.substr(pos, kFields[f].len);
        pos += kFields[f].len;
        if (f == kMemoField) {
          const std::string text = ReadMemoValue(TextToInteger(std::string(Trimmed(got))), 100000);
          if (text != mr.memo)
            return "record " + std::to_string(r) + " memo [" + text + "], model [" + mr.memo + "]";
        } else if (got != mr.stored[static_cast<size_t>(f)]) {
          return "record " + std::to_string(r) + " " + kFields[f].name + " [" + got + "], model [" +
                 mr.stored[static_cast<size_t>(f)] + "]";
        }
      }
    }
    return "";
  }

  // Every open index: its tree against the model's entries.
  std::string CompareIndexes() {
    Model& m = m_;
    for (size_t slot = 0; slot < m.open.size(); ++slot) {
      const ModelIndex& ix = m.files[static_cast<size_t>(m.open[slot])];
      IndexDesc* d = nullptr;
      for (int i = 1; i <= 16 && !d; ++i) {
        IndexDesc* x = IxSlot(i);
        if (x && x->fileName.find("/" + ix.file + ".") != std::string::npos) d = x;
      }
      if (!d) return "index " + ix.file + " not open";
      std::vector<Entry> got;
      int leaf_depth = -1;
      std::string why;
      try {
        why = Walk(*d, d->Root(), 1, &leaf_depth, &got);
      } catch (const IndexAbort&) {
        why = "walk failed: " + Eng().ErrText;
      }
      if (!why.empty()) return "index " + ix.file + ": " + why;
      if (got.size() != ix.entries.size()) {
        return "index " + ix.file + ": " + std::to_string(got.size()) + " keys, model " +
               std::to_string(ix.entries.size());
      }
      for (size_t i = 0; i < got.size(); ++i) {
        const std::string key = got[i].key.substr(0, ix.entries[i].key.size());
        if (got[i].recno != ix.entries[i].recno || key != ix.entries[i].key) {
          return "index " + ix.file + " entry " + std::to_string(i) + ": record " +
                 std::to_string(got[i].recno) + ", model " + std::to_string(ix.entries[i].recno);
        }
      }
    }
    return "";
  }

  // Returns a view into the caller's text, which must outlive it.
  static std::string_view Trimmed(std::string_view t) {
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    return t;
  }

  std::string folder_;
  cli::Shell* shell_ = nullptr;
  std::ostringstream* err_ = nullptr;
  std::string last_;
  Model m_;
};

std::vector<Step> RandomSteps(uint64_t seed, size_t n) {
  std::mt19937_64 g(seed);
  // Weights by kind: appends and replaces most, whole-table steps rarely.
  static const int kWeights[kKinds] = {8, 14, 6, 3, 4, 3, 5, 3, 2, 6, 2, 2, 1, 1, 3, 1, 2, 4, 2};
  // The weights add up to 72, so a REPLACE comes 14 times in 72 steps and a PACK once. The
  // generator's numbers are fixed by the C++ standard but this distribution's method is not, so a
  // seed repeats its sequence only with the same standard library.
  std::discrete_distribution<int> kind(std::begin(kWeights), std::end(kWeights));
  std::vector<Step> steps;
  for (size_t i = 0; i < n; ++i) {
    Step s;
    // Four draws per step in a fixed order. Another draw, or a changed weight, gives all seeds new
    // sequences, and a seed reported earlier no longer reproduces its failure.
    s.kind = kind(g);
    s.a = static_cast<int>(g() % 1000);
    s.b = static_cast<int>(g() % 1000);
    s.c = static_cast<int>(g() % 1000);
    steps.push_back(s);
  }
  return steps;
}

struct Outcome {
  std::string why;  // "" when the sequence agrees with the model
  std::vector<Step> shortest;
  bool cut = false;  // shrinking stopped at the deadline
  size_t ops = 0;
  std::array<size_t, kKinds> ran{};
};

using Clock = std::chrono::steady_clock;
constexpr size_t kNewSeedSteps = 300;

// Runs a seed's sequence; on a difference, drops steps while it still fails
// and the deadline has not passed (each try replays the whole sequence, so
// shrinking a long one can take far longer than running it).
Outcome RunSeed(const std::string& folder, uint64_t seed, size_t steps,
                Clock::time_point deadline = Clock::time_point::max()) {
  Runner runner(folder);
  Outcome o;
  std::vector<Step> seq = RandomSteps(seed, steps);
  size_t at = 0;
  o.why = runner.Run(seq, &at);
  o.ops = runner.ops;
  o.ran = runner.ran;
  if (o.why.empty()) return o;
  seq.resize(at + 1);
  for (size_t chunk = seq.size() / 2; chunk >= 1; chunk /= 2) {
    for (size_t i = 0; i + chunk <= seq.size() && Clock::now() < deadline;) {
      std::vector<Step> fewer = seq;
      fewer.erase(fewer.begin() + static_cast<long>(i),
                  fewer.begin() + static_cast<long>(i + chunk));
      size_t fail_at = 0;
      std::string why = fewer.empty() ? "" : runner.Run(fewer, &fail_at);
      if (!why.empty()) {
        fewer.resize(fail_at + 1);
        seq = fewer;
        o.why = why;
      } else {
        i += chunk;
      }
    }
    if (chunk == 1) break;
  }
  o.cut = Clock::now() >= deadline;
  o.shortest = seq;
  return o;
}

std::string Report(uint64_t seed, const Outcome& o) {
  std::ostringstream r;
  r << "seed " << seed << ": " << o.why << "\nshortest sequence (" << o.shortest.size() << " steps"
    << (o.cut ? "; shrinking stopped at the time limit" : "") << "):\n";
  for (const Step& s : o.shortest) r << "  " << Describe(s) << "\n";
  return r.str();
}

class ModelTest : public ::testing::Test {
 protected:
  // Set before a Run calls StartEngine, and overwriting what the environment holds, so results do
  // not depend on the caller's own COUNTRY.
  void SetUp() override { ::setenv("COUNTRY", "1", 1); }
  void TearDown() override { ResetEngine(); }
  TempDir dir_;
  // The blank, the two-byte UTF-8 letter and the apostrophe are there on purpose: all paths given
  // to the shell have to cope with them. The folder does not exist until Setup creates it.
  std::string Folder() const { return dir_.File("log b\xC3\xBC'ro"); }
};

TEST_F(ModelTest, FixedSeedsAgreeWithTheModel) {
  for (uint64_t seed = 1; seed <= 12; ++seed) {
    // 120 steps for each of 12 seeds. EXPECT lets the remaining seeds run after a failure, so one
    // pass reports them all.
    const Outcome o = RunSeed(Folder(), seed, 120);
    EXPECT_TRUE(o.why.empty()) << Report(seed, o);
  }
}

// Seeds of make model that once found a fault, at the length they ran (the
// same sequences for as long as RandomSteps draws them as it does now).
TEST_F(ModelTest, SeedsThatFoundFaultsAgreeWithTheModel) {
  // Key moves that emptied an inner node left its leaves a level higher;
  // a key move rewrote the only entry of a UNIQUE index in place although
  // it was another record's.
  for (uint64_t seed :
       {1798136229275295168u, 1798136229275295223u, 1798990218727344531u, 1798990218727344620u}) {
    const Outcome o = RunSeed(Folder(), seed, kNewSeedSteps);
    EXPECT_TRUE(o.why.empty()) << Report(seed, o);
  }
}

// KELVANE_MODEL_SEED=n: the sequence of one seed again (as make model
// printed it), shrunk to the end.
TEST_F(ModelTest, OneSeedAsAsked) {
  const char* seed = std::getenv("KELVANE_MODEL_SEED");
  if (!seed) GTEST_SKIP() << "KELVANE_MODEL_SEED not set";
  const uint64_t n = std::strtoull(seed, nullptr, 10);
  const Outcome o = RunSeed(Folder(), n, kNewSeedSteps);
  EXPECT_TRUE(o.why.empty()) << Report(n, o);
}

// make model SECONDS=n: new seeds for n seconds.
TEST_F(ModelTest, NewSeedsForAsLongAsAsked) {
  const char* seconds = std::getenv("KELVANE_MODEL_SECONDS");
  if (!seconds) GTEST_SKIP() << "KELVANE_MODEL_SECONDS not set";
  const auto end = Clock::now() + std::chrono::seconds(std::atoi(seconds));
  uint64_t seed =
      static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  const uint64_t first = seed + 1;
  size_t runs = 0, ops = 0, faults = 0;
  std::array<size_t, kKinds> ran{};
  while (Clock::now() < end) {
    ++seed;
    const Outcome o = RunSeed(Folder(), seed, kNewSeedSteps, end);
    ++runs;
    ops += o.ops;
    for (int k = 0; k < kKinds; ++k) ran[k] += o.ran[k];
    if (!o.why.empty()) {
      ++faults;
      ADD_FAILURE() << Report(seed, o);
    }
  }
  std::cout << "model: seeds " << first << " to " << seed << ": " << runs << " sequences, " << ops
            << " operations, " << faults << " faults\nsteps run:";
  for (int k = 0; k < kKinds; ++k) std::cout << (k ? ", " : " ") << KindName(k) << " " << ran[k];
  std::cout << "\n";
}

}  // namespace
}  // namespace kelvane
