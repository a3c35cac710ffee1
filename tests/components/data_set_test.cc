// The data set over an in-memory table: the window of slots, the events its
// links hear for each command, editing, the notification bracket and the
// misuse errors.
#include "components/data_set.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "components/component_errors.h"
#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "tests/components/component_test_support.h"

namespace kelvane {
namespace {

using testing::MemorySource;
using testing::RecordingLink;
using testing::WindowCalls;
using Log = std::vector<std::string>;

// Fixture with one source and one link that plays a grid. Tests call OpenWith, or build src
// themselves when they need to see the opening or add fields and handlers before it. The link is
// declared after the source and so is destroyed before it.
class DataSetTest : public ::testing::Test {
 public:
  void SetUp() override {
    ResetEngine();
    ShowErrorsOff();
    ResetComponentErrors();
  }
  // A source of n records with a grid-like link of `rows` rows attached
  // and the data set open.
  void OpenWith(int n, int rows) {
    src = std::make_unique<MemorySource>(n);
    // The row count is set before the link is attached and the data set opened, so the first fill
    // already has the wanted size. The closing Take drops the events of opening, and a test starts
    // with an empty log.
    grid.SetBufferCount(rows);
    grid.SetDataSource(src.get());
    ds()->Open();
    grid.Take();
  }
  TTzDataSet* ds() { return src->DataSet(); }
  // The source defines the field as "call"; the lookup here relies on names being found in any
  // case.
  TTzField* call() { return ds()->FieldByName("CALL"); }

  std::unique_ptr<MemorySource> src;
  RecordingLink grid;
};

TEST_F(DataSetTest, OpenFillsTheWindowFromTheFirstRecordAndActivatesLinks) {
  src = std::make_unique<MemorySource>(5);
  grid.SetBufferCount(3);
  grid.SetDataSource(src.get());
  // Attaching to a closed data set tells the link nothing; "active" comes with Open.
  EXPECT_TRUE(grid.Take().empty());
  ds()->Open();
  EXPECT_EQ(grid.Take(), (Log{"active"}));
  EXPECT_EQ(ds()->State(), dsBrowse);
  EXPECT_EQ(WindowCalls(ds()), (Log{"R1", "R2", "R3"}));
  EXPECT_EQ(ds()->ActiveRecord(), 0);
  EXPECT_TRUE(ds()->Bof());
  EXPECT_FALSE(ds()->Eof());
  // The first three terms are the record image: deleted flag, length byte with ten characters, and
  // num, 16 bytes in all. The slot adds five bytes to that, which makes 21.
  EXPECT_EQ(ds()->RecordSize(), 1 + 11 + 4 + 1 + 4);
  // Slots count from 0 and records from 1, so slot 2 holds record 3.
  EXPECT_EQ(ds()->SlotRecNo(2), 3);
  ds()->Close();
  EXPECT_EQ(grid.Take(), (Log{"inactive"}));
  EXPECT_EQ(ds()->RecordCount(), 0);
}

TEST_F(DataSetTest, OpenOnAnEmptyTableLeavesAnEmptyWindowAtBothEnds) {
  OpenWith(0, 3);
  EXPECT_EQ(ds()->RecordCount(), 0);
  EXPECT_TRUE(ds()->Bof());
  EXPECT_TRUE(ds()->Eof());
  EXPECT_EQ(call()->AsText(), "");
  // Moving in an empty but open data set returns false; only a closed one raises an error.
  EXPECT_FALSE(ds()->Next());
}

TEST_F(DataSetTest, MovesWalkTheWindowAndScrollItAtItsEdges) {
  OpenWith(5, 3);
  struct Step {
    std::function<void(TTzDataSet*)> move;
    Log window;
    int active;
    Log events;
  };
  const std::vector<Step> steps = {
      {[](TTzDataSet* d) { d->Next(); }, {"R1", "R2", "R3"}, 1, {"check", "scrolled 0", "changed"}},
      {[](TTzDataSet* d) { d->MoveBy(2); },
       {"R2", "R3", "R4"},
       2,
       {"check", "scrolled 1", "changed"}},
      {[](TTzDataSet* d) { d->Next(); }, {"R3", "R4", "R5"}, 2, {"check", "scrolled 1", "changed"}},
      // Past the last record: no move, no refresh, end flag set.
      {[](TTzDataSet* d) { EXPECT_FALSE(d->Next()); },
       {"R3", "R4", "R5"},
       2,
       {"check", "scrolled 0", "changed"}},
      {[](TTzDataSet* d) { EXPECT_FALSE(d->Next()); }, {"R3", "R4", "R5"}, 2, {"check"}},
      {[](TTzDataSet* d) { d->MoveBy(-3); },
       {"R2", "R3", "R4"},
       0,
       {"check", "scrolled -1", "changed"}},
      {[](TTzDataSet* d) { d->First(); }, {"R1", "R2", "R3"}, 0, {"check", "changed"}},
      // First leaves the beginning flag set: a prior move does nothing.
      {[](TTzDataSet* d) { EXPECT_FALSE(d->Prior()); }, {"R1", "R2", "R3"}, 0, {"check"}},
      {[](TTzDataSet* d) { d->Last(); }, {"R3", "R4", "R5"}, 2, {"check", "changed"}},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    steps[i].move(ds());
    EXPECT_EQ(WindowCalls(ds()), steps[i].window);
    EXPECT_EQ(ds()->ActiveRecord(), steps[i].active);
    EXPECT_EQ(grid.Take(), steps[i].events);
    // The table stands on the active record after every move.
    EXPECT_EQ(src->pos, ds()->SlotRecNo(ds()->ActiveRecord()));
  }
  EXPECT_TRUE(ds()->Eof());
}

TEST_F(DataSetTest, SmallLinkFollowsTheActiveRecordInsideALargerWindow) {
  OpenWith(6, 4);
  RecordingLink edit;  // one row
  edit.SetDataSource(src.get());
  EXPECT_EQ(edit.Take(), (Log{"active"}));
  // The window takes the size of the largest attached link, here the grid's 4 rows against the
  // edit's 1.
  EXPECT_EQ(ds()->BufferCount(), 4);
  ds()->MoveBy(3);
  // A link smaller than the window shows the part that holds the active record. With slot 3
  // active, the one-row link starts at row 3 and its own active row stays 0, while the grid still
  // starts at 0.
  EXPECT_EQ(edit.FirstRow(), 3);
  EXPECT_EQ(edit.ActiveRow(), 0);
  EXPECT_EQ(grid.FirstRow(), 0);
  EXPECT_EQ(grid.ActiveRow(), 3);
  ds()->MoveBy(-2);
  EXPECT_EQ(edit.FirstRow(), 1);
  EXPECT_EQ(call()->AsText(), "R2");
  // Detaching the grid shrinks the window to the edit's single row.
  grid.SetDataSource(nullptr);
  EXPECT_EQ(ds()->BufferCount(), 1);
  EXPECT_EQ(WindowCalls(ds()), (Log{"R2"}));
}

TEST_F(DataSetTest, TypingEntersEditStateAndPostWritesThroughTheSource) {
  OpenWith(3, 1);
  call()->SetText("NEW");
  EXPECT_EQ(ds()->State(), dsEdit);
  EXPECT_TRUE(ds()->Modified());
  // Typing in browse state first starts the edit, which gives "check" and "editing"; only then is
  // the field change announced.
  EXPECT_EQ(grid.Take(), (Log{"check", "editing", "record call"}));
  EXPECT_EQ(src->recs[0].call, "R1");  // nothing written yet
  EXPECT_TRUE(ds()->Post());
  // Links are asked for their values while the edit is still open. They hear of the return to
  // browse state before they are told to read the data again.
  EXPECT_EQ(grid.Take(), (Log{"update", "check", "browsing", "changed"}));
  EXPECT_EQ(src->recs[0].call, "NEW");
  EXPECT_EQ(call()->AsText(), "NEW");
  EXPECT_EQ(ds()->State(), dsBrowse);
}

TEST_F(DataSetTest, LinksWriteTheirValuesWhenThePostAsksForThem) {
  OpenWith(3, 1);
  // The record is still unmodified when Post begins, and this callback changes it midway. Post
  // therefore has to ask the links before it decides between writing and cancelling, or the 77
  // would be lost.
  grid.on_update = [this] { ds()->FieldByName("num")->SetText("77"); };
  ds()->Edit();
  grid.Take();
  ds()->Post();  // the link's value makes the record modified, so it is written
  EXPECT_EQ(src->recs[0].num, 77);
  // There is no "record num" here: a change made while the links are being asked for values is not
  // announced to them one by one.
  EXPECT_EQ(grid.Take(), (Log{"update", "check", "browsing", "changed"}));
}

TEST_F(DataSetTest, PostWithoutChangesIsACancelAndCancelRestoresTheRecord) {
  OpenWith(3, 1);
  ds()->Edit();
  EXPECT_EQ(grid.Take(), (Log{"check", "editing"}));
  ds()->Post();
  EXPECT_EQ(grid.Take(), (Log{"update", "check", "browsing", "changed"}));
  // The count runs from the creation of the source, so it includes the reads made by opening. Any
  // change in how often a command reads the record again alters it.
  EXPECT_EQ(src->reads, 4);  // no write happened; records re-read only

  call()->SetText("JUNK");
  grid.Take();
  ds()->Cancel();
  // Unlike Post, Cancel sends no "update", so links are not asked for values that would be thrown
  // away.
  EXPECT_EQ(grid.Take(), (Log{"check", "browsing", "changed"}));
  EXPECT_EQ(call()->AsText(), "R1");
  EXPECT_EQ(src->recs[0].call, "R1");
}

TEST_F(DataSetTest, RefusedWriteKeepsTheEditAndTheTypedValue) {
  OpenWith(3, 1);
  call()->SetText("KEEP");
  src->refuse_locks = true;
  // A refused lock is reported by the return value, not by an exception, and the data set stays in
  // edit state.
  EXPECT_FALSE(ds()->Post());
  EXPECT_EQ(ds()->State(), dsEdit);
  EXPECT_EQ(call()->AsText(), "KEEP");
  src->refuse_locks = false;
  // The second try writes what was typed before the refusal; nothing has to be entered again.
  EXPECT_TRUE(ds()->Post());
  EXPECT_EQ(src->recs[0].call, "KEEP");
}

TEST_F(DataSetTest, InsertOpensABlankSlotAndPostAppendsIt) {
  OpenWith(5, 3);
  ds()->Next();
  grid.Take();
  ds()->Insert();
  EXPECT_EQ(grid.Take(), (Log{"check", "editing", "changed"}));
  // The blank slot opens at the active slot 1 and pushes R2 down. R3 falls out because the window
  // holds only three rows.
  EXPECT_EQ(WindowCalls(ds()), (Log{"R1", "", "R2"}));
  EXPECT_EQ(ds()->ActiveRecord(), 1);
  call()->SetText("ADDED");
  // The data set is already in insert state, so typing starts no edit and only the field change is
  // heard.
  EXPECT_EQ(grid.Take(), (Log{"record call"}));
  ds()->Post();
  EXPECT_EQ(grid.Take(), (Log{"update", "check", "browsing", "changed"}));
  ASSERT_EQ(src->Count(), 6);
  EXPECT_EQ(src->recs[5].call, "ADDED");
  EXPECT_EQ(call()->AsText(), "ADDED");
  // The source appends, so the record becomes number 6 although it was typed between R1 and R2.
  // The window moves to the end of the table to show it as the active record.
  EXPECT_EQ(WindowCalls(ds()), (Log{"R4", "R5", "ADDED"}));
}

TEST_F(DataSetTest, CancelledInsertLeavesTheTableAsItWas) {
  OpenWith(4, 3);
  ds()->Append();
  // Append shows the blank record alone, without the records before it, even though the grid has
  // three rows.
  EXPECT_EQ(WindowCalls(ds()), (Log{""}));
  EXPECT_EQ(ds()->SlotBookmarkFlag(0), bfEOF);
  call()->SetText("GONE");
  ds()->Cancel();
  EXPECT_EQ(src->Count(), 4);
  EXPECT_EQ(ds()->State(), dsBrowse);
  // Cancelling an append leaves the last record active, not the one that was active before it.
  EXPECT_EQ(call()->AsText(), "R4");
  // Delete in insert state is a cancel as well.
  ds()->Insert();
  ds()->Delete();
  EXPECT_EQ(src->Count(), 4);
  EXPECT_EQ(ds()->State(), dsBrowse);
}

TEST_F(DataSetTest, DeleteAndRestoreMarkTheRecordAndRefresh) {
  OpenWith(2, 1);
  ds()->Delete();
  // Deleting happens within browse state, so no "editing" or "browsing" is heard.
  EXPECT_EQ(grid.Take(), (Log{"check", "changed"}));
  EXPECT_TRUE(src->recs[0].deleted);
  // A deleted record keeps its slot and is only flagged, which is why Restore can act on it
  // afterwards.
  EXPECT_TRUE(ds()->SlotDeleted(0));
  ds()->Restore();
  EXPECT_FALSE(src->recs[0].deleted);
  EXPECT_FALSE(ds()->SlotDeleted(0));
}

TEST_F(DataSetTest, NestedBracketRefreshesOnceAtTheOutermostRelease) {
  OpenWith(5, 1);
  // Two holds need two releases. The first release only lowers the count; the second one refreshes
  // the window and sends a single event for everything that happened in between.
  ds()->HoldNotifications();
  ds()->HoldNotifications();
  src->SetToBookmark(4);  // the table moves behind the data set
  ds()->Resync();         // held: nothing
  ds()->ReleaseNotifications();
  EXPECT_TRUE(grid.Take().empty());
  // The window still shows the old record, although the table already stands on record 4.
  EXPECT_EQ(call()->AsText(), "R1");
  ds()->ReleaseNotifications();
  EXPECT_EQ(grid.Take(), (Log{"changed"}));
  EXPECT_EQ(call()->AsText(), "R4");
  EXPECT_EQ(ds()->HoldCount(), 0);
  ds()->ReleaseNotifications();  // unbalanced release: nothing
  EXPECT_TRUE(grid.Take().empty());
}

TEST_F(DataSetTest, ResyncLeavesTheTableAtTheEndOrBeginningWhereItStood) {
  OpenWith(3, 2);
  src->SetToBookmark(3);
  src->_Next();  // the table is now at its end
  // Filling the window means moving the table, so Resync has to put it back at its end afterwards.
  // The window shows the last two records with R3 active, since the end itself has no record to
  // show.
  ds()->Resync();
  EXPECT_TRUE(src->eof);
  EXPECT_EQ(WindowCalls(ds()), (Log{"R2", "R3"}));
  EXPECT_EQ(ds()->ActiveRecord(), 1);
  EXPECT_TRUE(ds()->Eof());
  src->GoTop();
  src->_Prior();  // the beginning state on the first record
  ds()->Resync();
  EXPECT_TRUE(src->bof);
  // The beginning state keeps the table on record 1, so the position alone cannot tell it from an
  // ordinary stand there; the flag has to be restored too.
  EXPECT_EQ(src->pos, 1);
  EXPECT_EQ(call()->AsText(), "R1");
  EXPECT_TRUE(ds()->Bof());
}

TEST_F(DataSetTest, ReleaseEndsAnEditAndAnnouncesTheStateChangeFirst) {
  OpenWith(3, 1);
  call()->SetText("TYPED");
  grid.Take();
  ds()->HoldNotifications();
  src->SetToBookmark(2);
  ds()->ReleaseNotifications();
  // The state change comes first, so a link that reads the new record on "changed" already finds
  // the data set in browse state. No "update" is sent, and the typed text is dropped.
  EXPECT_EQ(grid.Take(), (Log{"browsing", "changed"}));
  EXPECT_EQ(ds()->State(), dsBrowse);
  EXPECT_EQ(call()->AsText(), "R2");
  EXPECT_EQ(src->recs[0].call, "R1");
}

TEST_F(DataSetTest, LayoutChangeWhileHeldTurnsThePendingEventIntoALayoutChange) {
  OpenWith(3, 1);
  ds()->HoldNotifications();
  // Nothing goes out while held; the event is only remembered. The release then sends "layout" in
  // place of "changed", not both.
  ds()->DataEvent(deLayoutChange, 0);
  ds()->ReleaseNotifications();
  EXPECT_EQ(grid.Take(), (Log{"layout"}));
}

TEST_F(DataSetTest, LinkEditReadsTheRecordAgainFirst) {
  OpenWith(3, 1);
  src->recs[0].call = "CHANGED";  // written by another program meanwhile
  EXPECT_TRUE(grid.Edit());
  // The leading "record" is the second reading of the record. Post stores the whole image, so an
  // edit begun on the old one would put "R1" back over "CHANGED".
  EXPECT_EQ(grid.Take(), (Log{"record", "check", "editing"}));
  EXPECT_EQ(call()->AsText(), "CHANGED");
  ds()->Cancel();
  RecordingLink viewer;
  viewer.SetReadOnly(true);
  viewer.SetDataSource(src.get());
  // A read-only link refuses to start an edit, but it does not stop the data set or other links
  // from editing.
  EXPECT_FALSE(viewer.Edit());
  ds()->Edit();
  EXPECT_TRUE(grid.Editing());
  EXPECT_FALSE(viewer.Editing());
  EXPECT_EQ(viewer.Take(), (Log{"active", "check"}));  // never "editing"
}

TEST_F(DataSetTest, CalculatedFieldsFollowTheirRecord) {
  src = std::make_unique<MemorySource>(3);
  // The offset of -1 means the field has no place in the record image; its value comes from the
  // handler below.
  TTzField* twice = ds()->AddField("twice", 'N', 6, 0, -1, false);
  int calcs = 0;
  ds()->OnCalcFields = [&](TTzDataSet* d) {
    ++calcs;
    // The handler runs in a state of its own, so its SetText does not start an edit; the data set
    // is back in browse state after opening.
    EXPECT_EQ(d->State(), dsCalcFields);
    twice->SetText(std::to_string(2 * std::stoi(d->FieldByName("num")->AsText())));
  };
  grid.SetBufferCount(2);
  grid.SetDataSource(src.get());
  ds()->Open();
  // Each slot is computed from its own record: num is 1 in slot 0 and 2 in slot 1, giving 2 and 4.
  EXPECT_EQ(twice->TextAt(0), "2");
  EXPECT_EQ(twice->TextAt(1), "4");
  EXPECT_EQ(ds()->State(), dsBrowse);
  ds()->FieldByName("num")->SetText("21");
  EXPECT_EQ(twice->AsText(), "42");  // recomputed on the change
  ds()->AutoCalcFields = false;
  ds()->FieldByName("num")->SetText("5");
  // Recomputing would have given 10; with the automatic calculation off, the earlier 42 stays.
  EXPECT_EQ(twice->AsText(), "42");
  EXPECT_GT(calcs, 0);
}

TEST_F(DataSetTest, FocusRequestReachesEveryLink) {
  OpenWith(2, 1);
  RecordingLink other;
  other.SetDataSource(src.get());
  // Attaching to an open data set logs "active" at once, which is dropped here.
  other.Take();
  ds()->FieldByName("num")->FocusControl();
  EXPECT_EQ(grid.Take(), (Log{"focus num"}));
  EXPECT_EQ(other.Take(), (Log{"focus num"}));
  ds()->Close();
  ds()->FieldByName("num")->FocusControl();  // closed: links hear nothing
  EXPECT_EQ(grid.Take(), (Log{"inactive"}));
}

TEST_F(DataSetTest, SourceEventsFollowTheLinks) {
  OpenWith(3, 1);
  Log events;
  src->OnDataChange = [&](TTzDataSource*, TTzField* f) {
    // As with links, a null field means that the whole record may have changed.
    events.push_back(f != nullptr ? "data " + f->FieldName() : "data");
  };
  src->OnUpdateData = [&](TTzDataSource*) { events.push_back("update data"); };
  call()->SetText("X");
  ds()->Post();
  // The three entries match what a link hears as "record call", "update" and "changed".
  EXPECT_EQ(events, (Log{"data call", "update data", "data"}));
}

TEST_F(DataSetTest, BeforeAndAfterEventsBracketEachCommand) {
  src = std::make_unique<MemorySource>(3);
  Log seen;
  // Makes a handler that notes its own name. It keeps the pointer, which is fine for string
  // literals, and appends to seen by reference.
  auto rec = [&seen](const char* name) {
    return [&seen, name](TTzDataSet*) { seen.push_back(name); };
  };
  TTzDataSet* d = ds();
  d->BeforeOpen = rec("BeforeOpen");
  d->AfterOpen = rec("AfterOpen");
  d->BeforeClose = rec("BeforeClose");
  d->AfterClose = rec("AfterClose");
  d->OnNewRecord = rec("OnNewRecord");
  // The source's DS... properties are the data set's events.
  src->DSBeforeEdit() = rec("BeforeEdit");
  src->DSAfterEdit() = rec("AfterEdit");
  src->DSBeforePost() = rec("BeforePost");
  src->DSAfterPost() = rec("AfterPost");
  src->DSBeforeCancel() = rec("BeforeCancel");
  src->DSAfterCancel() = rec("AfterCancel");
  src->DSBeforeInsert() = rec("BeforeInsert");
  src->DSAfterInsert() = rec("AfterInsert");
  src->DSBeforeDelete() = rec("BeforeDelete");
  src->DSAfterDelete() = rec("AfterDelete");
  src->DSBeforeRestore() = rec("BeforeRestore");
  src->DSAfterRestore() = rec("AfterRestore");
  EXPECT_TRUE(static_cast<bool>(d->AfterRestore));

  struct Step {
    std::function<void()> act;
    Log want;
  };
  // The steps build on each other. Typing starts an edit by itself and so raises the edit events.
  // A Post without changes raises the cancel events instead of the post events. OnNewRecord falls
  // between the two insert events.
  const std::vector<Step> steps = {
      {[&] { d->Open(); }, {"BeforeOpen", "AfterOpen"}},
      {[&] { d->FieldByName("call")->SetText("A"); }, {"BeforeEdit", "AfterEdit"}},
      {[&] { d->Post(); }, {"BeforePost", "AfterPost"}},
      {[&] { d->Edit(); }, {"BeforeEdit", "AfterEdit"}},
      {[&] { d->Post(); }, {"BeforeCancel", "AfterCancel"}},  // nothing changed
      {[&] { d->Insert(); }, {"BeforeInsert", "OnNewRecord", "AfterInsert"}},
      {[&] { d->Cancel(); }, {"BeforeCancel", "AfterCancel"}},
      {[&] { d->Delete(); }, {"BeforeDelete", "AfterDelete"}},
      {[&] { d->Restore(); }, {"BeforeRestore", "AfterRestore"}},
      {[&] { d->Close(); }, {"BeforeClose", "AfterClose"}},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    // Cleared before each step, so that seen holds only what this one command raised.
    seen.clear();
    steps[i].act();
    EXPECT_EQ(seen, steps[i].want);
  }
  EXPECT_EQ(src->recs[0].call, "A");
}

TEST_F(DataSetTest, MisuseRaisesTheLayerErrors) {
  struct Case {
    const char* what;
    // The cases reach the fixture through a plain DataSetTest pointer. That works from the derived
    // test class because the members are public; protected ones could not be reached this way.
    std::function<void(DataSetTest*)> act;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"post in browse", [](DataSetTest* t) { t->ds()->Post(); },
       "Dataset not in edit or insert mode"},
      {"move while closed",
       [](DataSetTest* t) {
         t->ds()->Close();
         t->ds()->Next();
       },
       "Cannot perform this operation on a closed dataset"},
      {"delete while closed",
       [](DataSetTest* t) {
         t->ds()->Close();
         t->ds()->Delete();
       },
       "Cannot perform this operation on a closed dataset"},
      {"edit read-only",
       [](DataSetTest* t) {
         t->ds()->SetCanModify(false);
         t->ds()->Edit();
       },
       "Cannot modify a read-only dataset"},
      {"unknown field", [](DataSetTest* t) { t->ds()->FieldByName("nope"); },
       "Field 'nope' not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from a newly opened source, since some of them close the data set or make
    // it read-only.
    OpenWith(2, 1);
    try {
      c.act(this);
      // Reached only when the command raised nothing; a wrong text is caught by the comparison
      // below.
      ADD_FAILURE() << "no error";
    } catch (const EVaruzError& e) {
      EXPECT_EQ(e.what(), c.text);
    }
  }
  // Needs a table without records, so it stands apart from the cases above.
  OpenWith(0, 1);
  try {
    ds()->Delete();
    ADD_FAILURE() << "no error";
  } catch (const EVaruzError& e) {
    EXPECT_STREQ(e.what(), "Cannot perform this operation on an empty dataset");
  }
}

// Random commands against the in-memory table: after each one the window
// must hold consecutive records exactly as stored, with the table standing
// on the active record.
TEST_F(DataSetTest, WindowStaysConsistentUnderRandomCommands) {
  OpenWith(12, 4);
  RecordingLink edit;
  edit.SetDataSource(src.get());
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    switch (next(9)) {
      case 0:
        ds()->Next();
        break;
      case 1:
        ds()->Prior();
        break;
      case 2:
        ds()->MoveBy(static_cast<int>(next(11)) - 5);
        break;
      case 3:
        next(2) ? ds()->First() : ds()->Last();
        break;
      case 4:
        grid.SetBufferCount(1 + static_cast<int>(next(6)));
        break;
      case 5:
        call()->SetText("E" + std::to_string(step));
        ds()->Post();
        break;
      case 6:
        if (src->Count() < 40) {
          ds()->Insert();
          call()->SetText("I" + std::to_string(step));
          ds()->Post();
        }
        break;
      case 7:
        ds()->Edit();
        call()->SetText("X");
        ds()->Cancel();
        break;
      case 8:
        src->SetToBookmark(1 + static_cast<int>(next(static_cast<uint32_t>(src->Count()))));
        ds()->Resync();
        break;
    }
    ASSERT_EQ(ds()->State(), dsBrowse);
    ASSERT_GT(ds()->RecordCount(), 0);
    ASSERT_LE(ds()->RecordCount(), ds()->BufferCount());
    ASSERT_EQ(ds()->RecordCount(), std::min<int>(ds()->BufferCount(), src->Count()));
    for (int i = 0; i < ds()->RecordCount(); ++i) {
      int32_t r = ds()->SlotRecNo(i);
      ASSERT_GE(r, 1);
      ASSERT_LE(r, src->Count());
      if (i > 0) {
        ASSERT_EQ(r, ds()->SlotRecNo(i - 1) + 1);
      }
      ASSERT_EQ(call()->TextAt(i), src->recs[r - 1].call);
    }
    if (!src->eof) {
      ASSERT_EQ(src->pos, ds()->SlotRecNo(ds()->ActiveRecord()));
    }
    ASSERT_EQ(edit.ActiveRow(), 0);
  }
}

TEST_F(DataSetTest, FieldDefinitionsAreCheckedAndNormalised) {
  MemorySource s(0);
  TTzDataSet* d = s.DataSet();
  struct Bad {
    std::string name;
    char type;
    std::string text;
  };
  // The source has already defined "call", so "CALL" is a duplicate: names are lowered before they
  // are compared, and the message shows the lowered form. A name of blanks and tabs counts as
  // missing.
  const std::vector<Bad> bad = {
      {" \t ", 'C', "Field name missing"},
      {"CALL", 'C', "Duplicate field name 'call'"},
      {"9lives", 'C', "Invalid field name '9lives'"},
      {"a-b", 'C', "Invalid field name 'a-b'"},
      {"pic", 'P', "Invalid field type 'P' for 'pic'"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    try {
      d->AddField(b.name, b.type, 5, 0, -1, false);
      ADD_FAILURE() << "accepted";
    } catch (const EVaruzError& e) {
      EXPECT_EQ(e.what(), b.text);
    }
  }
  struct Good {
    std::string name;
    char type;
    int size, dec;
    std::string want_name;
    char want_type;
    int want_size, want_dec, want_data;
  };
  // Names are trimmed, lowered and get an underscore for an inner space. A character field of size
  // 0 becomes size 1, loses its decimals and takes 2 bytes with its length byte. The type follows
  // the decimals: N with decimals turns into F, and F without them into N. Size 30 with 25
  // decimals is cut to 19 and 17. Dates, logicals and memos get fixed sizes whatever was asked
  // for.
  const std::vector<Good> good = {
      {" My Field ", 'c', 0, 3, "my_field", 'C', 1, 0, 2},
      {"amount", 'N', 30, 25, "amount", 'F', 19, 17, 6},
      {"count", 'F', 5, 0, "count", 'N', 5, 0, 4},
      {"born", 'D', 3, 0, "born", 'D', 8, 0, 9},
      {"ok", 'L', 9, 0, "ok", 'L', 1, 0, 1},
      {"notes", 'M', 4, 0, "notes", 'M', 10, 0, 4},
  };
  for (const Good& g : good) {
    SCOPED_TRACE(g.name);
    TTzField* f = d->AddField(g.name, g.type, g.size, g.dec, -1, false);
    EXPECT_EQ(f->FieldName(), g.want_name);
    EXPECT_EQ(f->Type(), g.want_type);
    EXPECT_EQ(f->Size(), g.want_size);
    EXPECT_EQ(f->Decimals(), g.want_dec);
    EXPECT_EQ(f->DataSize(), g.want_data);
  }
}

}  // namespace
}  // namespace kelvane
