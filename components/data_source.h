// TTzDataSource: owns one data set and the list of links through which
// controls attach. Its virtual operations are the data set's only way to
// the table behind it; here they are neutral (bookmark size 4, Boolean
// operations False, bookmark flag 1, record count 0, GetMemo the single
// line "Not linked", the rest nothing). TTzODbf (tz_odbf.h) implements
// them for a table of the engine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/component.h"

namespace kelvane {

class TTzDataLink;
class TTzDataSet;
class TTzField;

using DataSetNotifyEvent = std::function<void(TTzDataSet* sender)>;

class TTzDataSource : public TTzComponent {
 public:
  TTzDataSource();
  // Detaches every link, then frees the data set.
  ~TTzDataSource() override;

  TTzDataSet* DataSet() const { return data_set_.get(); }
  const std::vector<TTzDataLink*>& Links() const { return links_; }

  // Passes a data event of the data set on: code 6 lets every link
  // recompute its flags; other codes reach every link while the data set
  // is active, followed for codes 0..5 by OnUpdateData (5) or OnDataChange
  // (with the field for 0, nullptr otherwise).
  void DataEvent(int code, intptr_t info);
  void AttachLink(TTzDataLink* link);
  void DetachLink(TTzDataLink* link);

  std::function<void(TTzDataSource* sender, TTzField* field)> OnDataChange;
  std::function<void(TTzDataSource* sender)> OnUpdateData;

  // The data set's events under the source's names (read and write).
  DataSetNotifyEvent& DSAfterCancel();
  DataSetNotifyEvent& DSAfterDelete();
  DataSetNotifyEvent& DSAfterRestore();
  DataSetNotifyEvent& DSAfterEdit();
  DataSetNotifyEvent& DSAfterInsert();
  DataSetNotifyEvent& DSAfterPost();
  DataSetNotifyEvent& DSBeforeCancel();
  DataSetNotifyEvent& DSBeforeDelete();
  DataSetNotifyEvent& DSBeforeRestore();
  DataSetNotifyEvent& DSBeforeEdit();
  DataSetNotifyEvent& DSBeforeInsert();
  DataSetNotifyEvent& DSBeforePost();

  // --- The table behind the data set (overridden by TTzODbf). ---
  virtual int BookmarkSize();
  // Writes `lines` as the memo of the named field.
  virtual void WriteMemo(const std::string& field_name, const std::vector<std::string>& lines);
  // Positions on a record number; returns an error code (0 = done).
  virtual uint16_t SetToBookmark(int32_t recno);
  // Blanks the record image.
  virtual void ClearFields();
  // recno := current record number; result 2 at end of file, else 1 at
  // the beginning, else 0.
  virtual int GetBookmark(int32_t& recno);
  virtual void GetMemo(int field_no, std::vector<std::string>& lines);
  virtual int32_t GetRecordCount();
  virtual bool Deleted();
  virtual bool _Delete();
  virtual bool _First();
  virtual bool _Insert();
  virtual bool _Last();
  virtual bool _MoveBy(int32_t n);
  virtual bool _Next();
  virtual bool _Post();
  virtual bool _Prior();
  virtual bool _Refresh();
  virtual bool _Restore();
  // The record image the fields read and write (nullptr: none).
  virtual uint8_t* RecordImage();

 private:
  std::unique_ptr<TTzDataSet> data_set_;
  std::vector<TTzDataLink*> links_;
};

}  // namespace kelvane
