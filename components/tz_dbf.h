// TTzDbf: the table component through which a window owns one dBASE table.
// Configured with a file name, field-definition lines and index-list
// lines, it creates a missing table from its field list when the window has
// been loaded, opens it under an alias taken from its name (the first 10
// characters), opens or builds its indexes (CreateIndex policy) and serves
// as the data source of the window's data-aware controls.
//
// Field-definition line: "name, type, length, decimals" (exactly three
// commas; items trimmed of blanks and tabs). Index-list line:
// "position,file,key expression" (nothing trimmed).
//
// Life: created -> stored settings applied (opening deferred, only wishes
// kept) -> Loaded() (create if missing, open when Active was stored True)
// -> open or closed; Active, DbfFileName and Exclusive changes close and
// reopen -> destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "components/tz_odbf.h"

namespace kelvane {

enum TCreateIndexType : uint8_t { ciNotFound = 0, ciAlways = 1, ciVerifyHeader = 2 };

using TBeforeMakeIndexEvent = std::function<void(const std::string& name, bool& can_make)>;
using TAfterMakeIndexEvent = std::function<void(const std::string& name)>;

// The stored settings of a table component, as the window keeps them.
struct TzDbfSettings {
  std::string Name;
  bool AutoFixRecCount = false;
  bool HideDeletedRecs = false;
  TCreateIndexType CreateIndex = ciNotFound;
  bool CreateIfNotFound = true;
  bool Exclusive = false;
  std::string DbfFileName;
  std::vector<std::string> DbfFields;
  std::vector<std::string> IndexList;
  bool Active = false;
};

// One parsed index-list line.
struct IndexListEntry {
  uint8_t Position = 0;
  std::string File;
  std::string Key;  // at most 100 characters
};
// Parses "position,file,key". A position that is not an integer raises
// EVaruzError ("'x' is not a valid integer value").
IndexListEntry ParseIndexLine(const std::string& line);

class TTzDbf : public TTzODbf {
 public:
  TTzDbf();
  ~TTzDbf() override;

  // Applies stored settings the way the window's loading does (reading
  // state, the properties in their stored order), then runs Loaded().
  void LoadSettings(const TzDbfSettings& settings);

  // Name: empty (after trimming) gives message 57372 and keeps the old
  // one; a name whose first 10 characters clash (case ignored) with another
  // table component gives 57373 and the old name is set back.
  void SetName(const std::string& name) override;
  std::string Alias() const { return Name().substr(0, 10); }

  void Loaded() override;

  // Raises EVaruzError 57358 when the name part is not made of a-z, 0-9 and
  // "_"; adds the extension when missing and reopens an active table; an
  // empty name closes it.
  void SetDbfName(const std::string& name);
  const std::string& DbfFileName() const { return dbf_file_name_; }

  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool exclusive);

  // Before loading: the wish; afterwards whether table and indexes are open.
  bool Active() const;
  void SetActive(bool active);
  bool IsOpen() const { return is_open_; }
  bool LoadedFlag() const { return loaded_; }

  TCreateIndexType CreateIndex = ciNotFound;
  bool CreateIfNotFound = true;
  std::vector<std::string> DbfFields;
  const std::vector<std::string>& IndexList() const { return index_list_; }
  void SetIndexList(const std::vector<std::string>& lines) { index_list_ = lines; }

  TBeforeMakeIndexEvent OnBeforeMakeIndex;
  TAfterMakeIndexEvent OnAfterMakeIndex;

  // Creates the table from DbfFields (57375 when there are none); true when
  // the engine reported no error. A definition with an unknown type or
  // sizes beyond the limits is engine error 201.
  bool CreateFromFieldList();
  // USE of "file [EXCLUSIVE] ALIAS alias", then OpenIndexes().
  bool OpenTable();
  // Opens the indexes of IndexList, building those that are missing, out of
  // date or unusable by the CreateIndex policy; reports what remains wrong.
  bool OpenIndexes();

  void SetIndexTo(const std::string& names) override;
  void IndexOn(const std::string& key, const std::string& file) override;

 private:
  void SetOpen(bool open);
  void Reopen();
  void MatchDataSet();

  bool exclusive_ = false;
  std::string dbf_file_name_;
  bool active_stored_ = false;
  bool active_wanted_ = false;
  bool is_open_ = false;
  bool loaded_ = false;
  std::vector<std::string> index_list_;
};

}  // namespace kelvane
