#include "app/picture_record.h"

#include "app/quiet_engine.h"
#include "components/data_set.h"
#include "components/tz_dbf.h"
#include "engine/base/errors.h"
#include "engine/os/file_system.h"
#include "engine/startup.h"
#include "logbook/file_output.h"

namespace kelvane::app {
namespace {

// Takes the record just appended out of the log again.
void RemoveAppendedRecord(TTzDbf& log) {
  TTzDataSet* ds = log.DataSet();
  ds->HoldNotifications();
  {
    QuietEngine quiet;
    if (log.RLock()) {
      log.DeleteRec();
      // A pack refused by another copy leaves the record marked deleted,
      // which the exports and the gallery leave out.
      if (ErrorCode() == 0 && !log.Pack()) QuietEngine::Forget();
      log.UnLock();
    }
    QuietEngine::Forget();
    log.GoTop();
  }
  ds->ReleaseNotifications();
}

}  // namespace

PictureRecordResult AddPictureWithRecord(TTzDbf& log, const std::string& picture_path,
                                         std::string_view bytes,
                                         const std::function<void()>& fill) {
  const std::string scratch = picture_path + ".part";
  os::FileSystem& fs = EngineFileSystem();
  if (logbook::WriteFileInPlace(scratch, bytes) != 0) return PictureRecordResult::kNotWritten;

  fill();
  bool was = DisableShowErrors();
  bool locked = log.ALock();
  bool appended = false;
  if (locked) {
    if (ErrorCode() == 0) {
      log.Append();
      appended = ErrorCode() == 0;
    }
    // The unlock starts with a clean error state; the append's error is
    // the one to show.
    uint16_t code = ErrorCode();
    std::string text = ErrorText();
    log.UnLock();
    if (code != 0) SetError(code, text);  // error display is off here
  }
  if (!appended) {
    fs.Remove(scratch);
    // A refused lock is the other copy at work; anything else is shown
    // now that the picture folder is clean again.
    bool fault = ErrorCode() != 0;
    if (was) EnableShowErrors();
    if (fault && was) HaltOnError();
    return fault ? PictureRecordResult::kNotPosted : PictureRecordResult::kLogInUse;
  }
  if (was) EnableShowErrors();

  if (fs.Rename(scratch, picture_path) != 0) {
    RemoveAppendedRecord(log);
    fs.Remove(scratch);
    return PictureRecordResult::kNotRenamed;
  }
  return PictureRecordResult::kAdded;
}

}  // namespace kelvane::app
