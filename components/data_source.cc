/*
 * Keeps the two-sided connection between a source and its links, and passes the data set's events
 * on to them. The list links_ and a link's source_ pointer are changed together in AttachLink and
 * DetachLink, so a link sits in one source's list at a time. DataEvent serves the links first and
 * the source's own handlers after them.
 */
#include "components/data_source.h"

#include <algorithm>

#include "components/data_link.h"
#include "components/data_set.h"

namespace kelvane {

// links_ is declared after data_set_ and isn't constructed yet at this point, so the data set's
// constructor may keep the pointer but must not call back into the list.
TTzDataSource::TTzDataSource() : data_set_(std::make_unique<TTzDataSet>(this)) {}

TTzDataSource::~TTzDataSource() {
  MarkDestroying();
  while (!links_.empty()) DetachLink(links_.back());
  // Without this explicit reset, links_ would be destroyed first; this way the data set goes while
  // the emptied list is still a valid object.
  data_set_.reset();
}

void TTzDataSource::AttachLink(TTzDataLink* link) {
  if (link == nullptr || link->source_ == this) return;
  // A moved link leaves its old source first, so its UpdateState runs twice: once with no source,
  // once with this one.
  if (link->source_ != nullptr) link->source_->DetachLink(link);
  links_.push_back(link);
  link->source_ = this;
  link->first_row_ = 0;
  link->UpdateState();
  if (data_set_) data_set_->UpdateBufferCount();
}

void TTzDataSource::DetachLink(TTzDataLink* link) {
  // A link that belongs elsewhere, or null, isn't found and stays untouched.
  auto it = std::find(links_.begin(), links_.end(), link);
  if (it == links_.end()) return;
  links_.erase(it);
  link->source_ = nullptr;
  link->UpdateState();
  if (data_set_ && !Destroying()) data_set_->UpdateBufferCount();
}

void TTzDataSource::DataEvent(int code, intptr_t info) {
  // A link may detach itself (or others) while reacting: walk a copy and
  // skip links that are gone. A window has few links, so the copy usually
  // stays on the stack.
  constexpr size_t kSmall = 8;
  TTzDataLink* small[kSmall];
  std::vector<TTzDataLink*> large;
  TTzDataLink** links = small;
  size_t n = links_.size();
  if (n > kSmall) {
    large = links_;
    links = large.data();
  } else {
    std::copy(links_.begin(), links_.end(), small);
  }
  // Compares addresses without dereferencing them, so a link that was detached and freed during
  // the walk isn't touched.
  auto still_attached = [this](TTzDataLink* l) {
    return std::find(links_.begin(), links_.end(), l) != links_.end();
  };
  // Comes before the Active() test, so that links also recompute their flags when the data set is
  // closed.
  if (code == deUpdateState) {
    for (size_t i = 0; i < n; ++i)
      if (still_attached(links[i])) links[i]->UpdateState();
    return;
  }
  if (!data_set_ || !data_set_->Active()) return;
  for (size_t i = 0; i < n; ++i)
    if (still_attached(links[i])) links[i]->DataEvent(code, info);
  if (code == deUpdateRecord) {
    if (OnUpdateData) OnUpdateData(this);
  } else if (code >= deFieldChange && code < deUpdateRecord) {
    // info is read as a pointer for deFieldChange alone; with the other codes the handler gets
    // nullptr.
    if (OnDataChange)
      OnDataChange(this, code == deFieldChange ? reinterpret_cast<TTzField*>(info) : nullptr);
  }
}

// The reference points into the data set and must not outlive this source.
DataSetNotifyEvent& TTzDataSource::DSAfterCancel() {
  return data_set_->AfterCancel;
}
DataSetNotifyEvent& TTzDataSource::DSAfterDelete() {
  return data_set_->AfterDelete;
}
DataSetNotifyEvent& TTzDataSource::DSAfterRestore() {
  return data_set_->AfterRestore;
}
DataSetNotifyEvent& TTzDataSource::DSAfterEdit() {
  return data_set_->AfterEdit;
}
DataSetNotifyEvent& TTzDataSource::DSAfterInsert() {
  return data_set_->AfterInsert;
}
DataSetNotifyEvent& TTzDataSource::DSAfterPost() {
  return data_set_->AfterPost;
}
DataSetNotifyEvent& TTzDataSource::DSBeforeCancel() {
  return data_set_->BeforeCancel;
}
DataSetNotifyEvent& TTzDataSource::DSBeforeDelete() {
  return data_set_->BeforeDelete;
}
DataSetNotifyEvent& TTzDataSource::DSBeforeRestore() {
  return data_set_->BeforeRestore;
}
DataSetNotifyEvent& TTzDataSource::DSBeforeEdit() {
  return data_set_->BeforeEdit;
}
DataSetNotifyEvent& TTzDataSource::DSBeforeInsert() {
  return data_set_->BeforeInsert;
}
DataSetNotifyEvent& TTzDataSource::DSBeforePost() {
  return data_set_->BeforePost;
}

int TTzDataSource::BookmarkSize() {
  return 4;
}
void TTzDataSource::WriteMemo(const std::string&, const std::vector<std::string>&) {}
uint16_t TTzDataSource::SetToBookmark(int32_t) {
  return 0;
}
void TTzDataSource::ClearFields() {}
int TTzDataSource::GetBookmark(int32_t&) {
  return 1;
}
void TTzDataSource::GetMemo(int, std::vector<std::string>& lines) {
  lines.assign(1, "Not linked");
}
int32_t TTzDataSource::GetRecordCount() {
  return 0;
}
bool TTzDataSource::Deleted() {
  return false;
}
bool TTzDataSource::_Delete() {
  return false;
}
bool TTzDataSource::_First() {
  return false;
}
bool TTzDataSource::_Insert() {
  return false;
}
bool TTzDataSource::_Last() {
  return false;
}
bool TTzDataSource::_MoveBy(int32_t) {
  return false;
}
bool TTzDataSource::_Next() {
  return false;
}
bool TTzDataSource::_Post() {
  return false;
}
bool TTzDataSource::_Prior() {
  return false;
}
bool TTzDataSource::_Refresh() {
  return false;
}
bool TTzDataSource::_Restore() {
  return false;
}
uint8_t* TTzDataSource::RecordImage() {
  return nullptr;
}

}  // namespace kelvane
