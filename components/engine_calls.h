// The engine operations the table component calls, under one namespace so
// that the component's methods of the same names (GoTop, Skip, ...) never
// shadow them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "components/index_calls.h"
#include "engine/base/conversions.h"
#include "engine/memo/memo_reader.h"
#include "engine/memo/memo_stream.h"
#include "engine/table/dbf_file.h"
#include "engine/table/fields.h"
#include "engine/table/filter_search.h"
#include "engine/table/locks.h"
#include "engine/table/navigation.h"
#include "engine/table/pack.h"
#include "engine/table/record_image.h"
#include "engine/table/record_update.h"
#include "engine/table/work_areas.h"

namespace kelvane::engine {

// The kelvane:: prefix is needed in these wrappers: inside kelvane::engine a bare Select(n) would
// find this function first and call itself without end.
inline bool Select(int n) {
  return kelvane::Select(n);
}
inline bool USE(const std::string& text) {
  return kelvane::USE(text);
}
inline std::string DbfName() {
  return kelvane::DbfName();
}

// No work area is passed to the navigation calls, so they act on the one selected at that moment.
// A component has to select its own area first, as TTzDbf::OpenIndexes does with SelectThisArea.
inline bool GoTop() {
  return kelvane::GoTop();
}
inline bool GoBottom() {
  return kelvane::GoBottom();
}
inline bool SKIP(int32_t n) {
  return kelvane::SKIP(n);
}
inline bool GO(int32_t n) {
  return kelvane::GO(n);
}
inline bool dEOF() {
  return kelvane::dEOF();
}
inline bool dBOF() {
  return kelvane::dBOF();
}
inline int32_t RecNo() {
  return kelvane::RecNo();
}
inline int32_t RecCount() {
  return kelvane::RecCount();
}

inline bool ClearRecord() {
  return kelvane::ClearRecord();
}
inline int FieldNo(const std::string& name) {
  return kelvane::FieldNo(name);
}
inline int FieldCount() {
  return kelvane::FieldCount();
}
inline std::string Field(int n) {
  return kelvane::Field(n);
}
inline char FieldType(int n) {
  return kelvane::FieldType(n);
}
inline int FieldLen(int n) {
  return kelvane::FieldLen(n);
}
inline int FieldDec(int n) {
  return kelvane::FieldDec(n);
}
inline uint8_t* FieldAddress(int n) {
  return kelvane::FieldAddress(n);
}
inline bool Deleted() {
  return kelvane::Deleted();
}
// Position of field n in the current area's record image.
inline size_t ImageFieldOffset(int n) {
  // CurrentWorkArea() is dereferenced at once, so a work area must be selected before this is
  // called.
  return kelvane::ImageFieldOffset(kelvane::CurrentWorkArea()->Dbf, n);
}
inline std::string FieldText(int n) {
  // The engine's call fills a string it is given. This one starts empty, so a call that writes
  // nothing into it yields an empty text.
  std::string text;
  kelvane::FieldText(n, text);
  return text;
}

inline bool Replace() {
  return kelvane::Replace();
}
inline bool Append() {
  return kelvane::Append();
}
inline bool DeleteRec() {
  return kelvane::DeleteRec();
}
inline bool RecallRec() {
  return kelvane::RecallRec();
}
inline bool Pack() {
  return kelvane::Pack();
}

inline bool ALock() {
  return kelvane::ALock();
}
inline bool RLock() {
  return kelvane::RLock();
}
inline void Unlock() {
  kelvane::Unlock();
}

inline void Set_Filter_To(const std::string& condition) {
  kelvane::Set_Filter_To(condition);
}
// The parameter field is a non-const reference, so the caller must pass a variable of its own and
// may find it changed afterwards.
inline void Search(const std::string& text, uint8_t& field, bool from_top) {
  kelvane::Search(text, field, from_top);
}

inline bool CreateDbf(const std::string& name, std::vector<FieldEntry>& defs) {
  return kelvane::CreateDbf(name, defs);
}

inline int32_t TextToInteger(const std::string& text) {
  return kelvane::TextToInteger(text);
}

// The engine takes a pointer to the lines; the reference in this signature means it is never null.
inline void ReadMemoLines(int32_t block, std::vector<std::string>& lines) {
  kelvane::ReadMemoLines(block, &lines);
}
inline int32_t WriteMemoLines(const std::vector<std::string>& lines) {
  return kelvane::WriteMemoLines(lines);
}

}  // namespace kelvane::engine
