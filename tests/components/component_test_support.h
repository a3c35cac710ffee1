// Shared pieces of the component tests: the engine and component layer as
// the program starts them, a data link that records every reaction, and a
// data source over records kept in memory that behaves like a table of the
// engine (GoTop/SKIP/GO semantics, end and beginning states).
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "components/component_errors.h"
#include "components/data_link.h"
#include "components/data_set.h"
#include "components/data_source.h"
#include "components/field.h"
#include "components/session.h"
#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/index/index_manager.h"
#include "engine/startup.h"

namespace kelvane::testing {

// A fresh engine started as the program does (index engine registered,
// errors not shown) under a component layer on the default regional
// settings with no component error pending.
inline void StartEngineAndComponents() {
  ResetEngine();
  StartEngine();
  RegisterIndexEngine();
  ShowErrorsOff();
  ResetComponentErrors();
  InitComponentLayer(RegionalSettings());
}

// Each notification becomes one short text in call order, with its argument where it has one, such
// as "scrolled -1" or "record call". Tests compare whole sequences, so an extra, lost or swapped
// event shows up.
class RecordingLink : public TTzDataLink {
 public:
  std::vector<std::string> log;
  // The swap leaves the log empty, so the next call returns just the events heard since this one.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(log);
    return out;
  }
  // The state is read while the event is being delivered, so one event can give either of two
  // texts.
  void ActiveChanged() override { log.push_back(Active() ? "active" : "inactive"); }
  void CheckBrowseMode() override { log.push_back("check"); }
  void DataSetChanged() override { log.push_back("changed"); }
  void DataSetScrolled(int d) override { log.push_back("scrolled " + std::to_string(d)); }
  void EditingChanged() override { log.push_back(Editing() ? "editing" : "browsing"); }
  void FocusControl(TTzField* f) override { log.push_back("focus " + f->FieldName()); }
  void LayoutChanged() override { log.push_back("layout"); }
  void RecordChanged(TTzField* f) override {
    // A null field stands for a change of the whole record and is logged without a name.
    log.push_back(f != nullptr ? "record " + f->FieldName() : "record");
  }
  void UpdateData() override {
    // Logged before the callback runs, so events that the callback raises come after "update".
    log.push_back("update");
    if (on_update) on_update();
  }
  std::function<void()> on_update;
};

// Image layout: [0] deleted flag, [1..11] call (C 10), [12..15] num (N 5,0).
class MemorySource : public TTzDataSource {
 public:
  struct Rec {
    std::string call;
    int32_t num = 0;
    bool deleted = false;
  };
  // The length byte sits here and the characters start one byte later, at 2; ten of them end at
  // 11, just before num.
  static constexpr int kCallOffset = 1;
  static constexpr int kNumOffset = 12;
  static constexpr int kImageSize = 16;

  std::vector<Rec> recs;
  // Record numbers start at 1, so the record is recs[pos - 1]. It is 0 before the first move and
  // Count() + 1 at the end.
  int32_t pos = 0;
  // An empty source keeps both flags set, because GoTop and _Last return before they touch them.
  bool eof = true, bof = true;
  // Makes the four writing commands return false before they change a record or the image.
  bool refuse_locks = false;
  std::vector<uint8_t> image = std::vector<uint8_t>(kImageSize, 0);
  // Counts calls of Load; blanking the image does not count.
  int reads = 0;

  // Record i is called "R" plus i and has num i, so expected values can be read off the position.
  explicit MemorySource(int n = 0) {
    for (int i = 1; i <= n; ++i) recs.push_back({"R" + std::to_string(i), i, false});
    DataSet()->AddField("call", 'C', 10, 0, kCallOffset, true);
    DataSet()->AddField("num", 'N', 5, 0, kNumOffset, true);
  }
  int32_t Count() const { return static_cast<int32_t>(recs.size()); }

  // A blank call is ten spaces with length 10, not length 0; FromImage trims it to an empty text.
  void Blank() {
    std::fill(image.begin(), image.end(), 0);
    image[kCallOffset] = 10;
    std::memset(&image[kCallOffset + 1], ' ', 10);
  }
  // Needs pos between 1 and Count(). Blanking first pads short calls: "R1" is followed by eight
  // spaces.
  void Load() {
    ++reads;
    const Rec& r = recs[pos - 1];
    Blank();
    image[0] = r.deleted ? 1 : 0;
    // The limit of ten keeps a longer call from running into the bytes of num.
    std::memcpy(&image[kCallOffset + 1], r.call.data(), std::min<size_t>(10, r.call.size()));
    std::memcpy(&image[kNumOffset], &r.num, 4);
  }
  Rec FromImage() const {
    Rec r;
    r.call.assign(reinterpret_cast<const char*>(&image[kCallOffset + 1]), image[kCallOffset]);
    while (!r.call.empty() && r.call.back() == ' ') r.call.pop_back();
    std::memcpy(&r.num, &image[kNumOffset], 4);
    r.deleted = image[0] != 0;
    return r;
  }
  void GoTop() {
    if (Count() == 0) return;
    pos = 1;
    eof = bof = false;
    Load();
  }
  // The beginning flag is left alone, so an empty table stays at both ends.
  void ToEof() {
    pos = Count() + 1;
    eof = true;
    Blank();
  }

  bool _First() override {
    GoTop();
    return true;
  }
  bool _Last() override {
    if (Count() == 0) return true;
    pos = Count();
    eof = bof = false;
    Load();
    return true;
  }
  bool _Next() override {
    if (eof) return false;
    bof = false;
    // With three records, a step from 3 goes to position 4 with a blank image; a further call
    // returns false at the top.
    if (pos + 1 > Count()) {
      ToEof();
      return false;
    }
    ++pos;
    Load();
    return true;
  }
  bool _Prior() override {
    if (bof) return false;
    eof = false;
    if (pos - 1 < 1) {
      // GoTop clears both flags, so the beginning flag has to be set after it.
      GoTop();
      bof = true;
      return false;
    }
    --pos;
    Load();
    return true;
  }
  bool _Refresh() override {
    if (Count() == 0) return false;
    if (eof) {
      Blank();
      return false;
    }
    Load();
    return true;
  }
  int GetBookmark(int32_t& recno) override {
    recno = pos;
    // The end wins when both flags are set, as on an empty table.
    return eof ? 2 : bof ? 1 : 0;
  }
  uint16_t SetToBookmark(int32_t r) override {
    if (r < 1 || r > Count()) {
      // A record number out of range leaves the table at its end instead of where it stood.
      ToEof();
      return 212;
    }
    pos = r;
    eof = bof = false;
    Load();
    return 0;
  }
  void ClearFields() override { Blank(); }
  bool Deleted() override { return image[0] != 0; }
  int32_t GetRecordCount() override { return Count(); }
  bool _Post() override {
    if (refuse_locks) return false;
    recs[pos - 1] = FromImage();
    return true;
  }
  bool _Insert() override {
    if (refuse_locks) return false;
    // New records go to the end of the table wherever it stood before.
    recs.push_back(FromImage());
    pos = Count();
    eof = bof = false;
    return true;
  }
  bool _Delete() override {
    if (refuse_locks) return false;
    recs[pos - 1].deleted = true;
    // The flag is set in the image as well, so Deleted() is right without another Load. The record
    // itself stays in recs.
    image[0] = 1;
    return true;
  }
  bool _Restore() override {
    if (refuse_locks) return false;
    recs[pos - 1].deleted = false;
    image[0] = 0;
    return true;
  }
  uint8_t* RecordImage() override { return image.data(); }
};

// The call texts of the data set's window, slot by slot.
inline std::vector<std::string> WindowCalls(TTzDataSet* ds) {
  std::vector<std::string> out;
  TTzField* f = ds->FieldByName("call");
  for (int i = 0; i < ds->RecordCount(); ++i) out.push_back(f->TextAt(i));
  return out;
}

}  // namespace kelvane::testing
