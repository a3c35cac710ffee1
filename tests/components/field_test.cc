// Field objects: text conversions of every type, what reaches the record
// image, and the component messages of the layer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "components/component_errors.h"
#include "components/data_set.h"
#include "components/regional.h"
#include "components/session.h"
#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "tests/components/component_test_support.h"
#include "tests/support/comma_locale.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

using testing::MemorySource;

// Runs the fields over an in-memory source. The tests look up `call` and `num` by name in that
// source, while `ok`, `born` and `amount` are added by hand in SetUp.
class FieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngine();
    ShowErrorsOff();
    ResetComponentErrors();
    SetRegional(RegionalSettings());
    InitComponentLayer(RegionalSettings());
    SetApplicationTitle("Kelvane");
    ComponentUiHooks hooks;
    // The hook captures this fixture, so it must not be called once the test object is gone.
    hooks.Message = [this](const std::string& caption, const std::string& text) {
      shown.push_back(caption + "|" + text);
    };
    SetComponentUiHooks(hooks);
    src = std::make_unique<MemorySource>(2);
    ds = src->DataSet();
    ok = ds->AddField("ok", 'L', 1, 0, -1, false);
    born = ds->AddField("born", 'D', 8, 0, -1, false);
    amount = ds->AddField("amount", 'N', 8, 2, -1, false);
    ds->Open();
  }
  void TearDown() override { ResetComponentErrors(); }

  // One "caption|text" entry per message in the order shown, so a single comparison checks both
  // parts and the number of messages.
  std::vector<std::string> shown;
  std::unique_ptr<MemorySource> src;
  // The fixture owns only `src`; nothing here frees the data set or the fields.
  TTzDataSet* ds = nullptr;
  TTzField* ok = nullptr;
  TTzField* born = nullptr;
  TTzField* amount = nullptr;
};

TEST_F(FieldTest, LogicalTextsAreRecognisedInAnyCase) {
  // Unrecognised and empty texts count as false and are no error. "oh yes" gives true, so the word
  // need not stand at the start.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Yes", "true"}, {".T.", "true"}, {"no", "false"},    {"TRUE", "true"},
      {"x", "false"},  {"", "false"},   {"oh yes", "true"}, {".f.", "false"},
  };
  for (const auto& [text, want] : cases) {
    SCOPED_TRACE(text);
    ok->SetText(text);
    EXPECT_EQ(ok->AsText(), want);
  }
}

TEST_F(FieldTest, DatesConvertInTheSystemOrderAndShowInTheEngineFormat) {
  born->SetText("1/2/1998");
  EXPECT_EQ(born->AsText(), "01/02/98");
  // 31 cannot be a month, so this text settles that the month comes first.
  born->SetText("12/31/05");
  EXPECT_EQ(born->AsText(), "12/31/05");
  // A four-digit year longer than the field's eight characters still counts
  // whole (12/31/19 would be another year).
  born->SetText("12/31/1998");
  EXPECT_EQ(born->AsText(), "12/31/98");

  RegionalSettings german;
  german.ShortDateFormat = "dd.MM.yyyy";
  german.DateSeparator = '.';
  german.DecimalSeparator = ',';
  german.ThousandsSeparator = '.';
  // The data set stays open while the layer is set up again: the existing field must follow the
  // new order and separator, so 2.1.1998 is 2 January and shows as 02.01.98.
  InitComponentLayer(german);
  EXPECT_EQ(Eng().DateFormat, 5);
  born->SetText("2.1.1998");
  EXPECT_EQ(born->AsText(), "02.01.98");
  EXPECT_TRUE(shown.empty());

  // A text without digits is the blank date.
  born->SetText("  .  .  ");
  // The blank date still shows its separators, here the German points, with two blanks for each
  // part.
  EXPECT_EQ(born->AsText(), "  .  .  ");
}

TEST_F(FieldTest, InvalidDateShowsTheDateMessageAndStoresNothing) {
  // A valid date goes in first, so that a refused text which changed the field would show up
  // below.
  born->SetText("1/2/1998");
  // In turn: a day February lacks, a month above 12, a fourth part, and a letter inside a number.
  const std::vector<std::string> bad = {"2/30/1998", "13/1/98", "1/2/3/4", "1a/2/98"};
  for (const std::string& text : bad) {
    SCOPED_TRACE(text);
    // The comparison below covers the whole list, so each text must raise exactly one message of
    // its own.
    shown.clear();
    born->SetText(text);
    EXPECT_EQ(shown, (std::vector<std::string>{"Kelvane|Invalid Date '" + text +
                                               "' specified (Field: born)"}));
    EXPECT_EQ(born->AsText(), "01/02/98");
  }
}

TEST_F(FieldTest, NumbersUseTheEngineSeparatorsAndTheirDecimals) {
  amount->SetText("12.5");
  EXPECT_EQ(amount->AsText(), "12.50");
  amount->SetText("-3");
  EXPECT_EQ(amount->AsText(), "-3.00");
  {
    // The C library's comma locale has no say: the engine's separator has.
    testing::CommaLocale comma;
    // Without an active comma locale the next check would pass without proving anything.
    ASSERT_TRUE(comma.active()) << "no comma locale could be had";
    amount->SetText("12.5");
    EXPECT_EQ(amount->AsText(), "12.50");
  }
  // Neither this test nor TearDown puts the separator back; the next SetUp starts again from
  // ResetEngine and default regional settings.
  Eng().DecimalSeparator = ',';
  amount->SetText("7,25");
  EXPECT_EQ(amount->AsText(), "7,25");

  // A table field: the value reaches the record image as a 32-bit integer.
  TTzField* num = ds->FieldByName("num");
  num->SetText("42");
  EXPECT_EQ(num->AsText(), "42");
  int32_t stored = 0;
  // Copied bytewise because the value may lie at any offset in the image, where an int32_t pointer
  // could be misaligned.
  std::memcpy(&stored, &src->image[MemorySource::kNumOffset], 4);
  EXPECT_EQ(stored, 42);
}

TEST_F(FieldTest, CharacterTextIsCutToTheFieldAndShownTrimmed) {
  TTzField* call = ds->FieldByName("call");
  call->SetText("ABCDEFGHIJKL");
  EXPECT_EQ(call->AsText(), "ABCDEFGHIJ");
  // The byte at kCallOffset holds the stored length: 12 characters were given, 10 fit. The text
  // itself is read from index 2, a literal that has to change with the image layout.
  EXPECT_EQ(src->image[MemorySource::kCallOffset], 10);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&src->image[2]), 10), "ABCDEFGHIJ");
  call->SetText("  X ");
  EXPECT_EQ(call->AsText(), "X");
  // All four characters of "  X " are stored; the blanks are dropped only when the text is read.
  EXPECT_EQ(src->image[MemorySource::kCallOffset], 4);
}

TEST_F(FieldTest, DisplayLengthAndAcceptedCharacters) {
  // Despite the variable's name this is the character field `call`, not a memo.
  TTzField* notes = ds->FieldByName("call");
  EXPECT_EQ(notes->DisplayLength(), 10);
  EXPECT_EQ(ok->DisplayLength(), 5);  // "false"
  TTzField* count = ds->FieldByName("num");
  struct Case {
    TTzField* field;
    char c;
    bool want;
  };
  // The expected values depend on the separators from SetUp. The point suits `amount`, which has
  // decimals, but neither the integer `num` nor a date written with slashes.
  const std::vector<Case> cases = {
      {count, '7', true},  {count, '-', true},  {count, '.', false},  {count, 'a', false},
      {amount, '.', true}, {amount, '+', true}, {amount, ',', false}, {born, '/', true},
      {born, '5', true},   {born, '.', false},  {notes, '%', true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.c) + " for " + c.field->FieldName());
    EXPECT_EQ(c.field->IsValidChar(c.c), c.want);
  }
}

TEST(ComponentMessages, ShownOnlyInErrorModeTwo) {
  ResetComponentErrors();
  SetApplicationTitle("Kelvane");
  std::vector<std::string> shown;
  ComponentUiHooks hooks;
  // Captures the local list by reference, so the hook must not be called after this test returns.
  hooks.Message = [&](const std::string& caption, const std::string& text) {
    shown.push_back(caption + "|" + text);
  };
  SetComponentUiHooks(hooks);
  EXPECT_EQ(ErrorMode(), 2);
  ComponentMessage(57371, {"vestra.dbf"});
  EXPECT_EQ(shown, (std::vector<std::string>{"Kelvane|Could not create 'vestra.dbf'"}));
  // SetErrorMode returns the mode that was in force before the call, hence 2 here and 1 on the
  // next line.
  EXPECT_EQ(SetErrorMode(1), 2);
  EXPECT_EQ(SetErrorMode(0), 1);  // 0 only reads
  ComponentMessage(57372);
  // Whether 7 is stored or ignored is left open; the message must stay hidden either way, as the
  // mode is not 2.
  SetErrorMode(7);
  ComponentMessage(57372);
  EXPECT_EQ(shown.size(), 1u);
  ResetComponentErrors();
}

TEST(ComponentMessages, TableTextsAndFormatting) {
  EXPECT_EQ(LoadMessage(57363), "Database is not open");
  // A number without a text gives an empty string, not an error.
  EXPECT_EQ(LoadMessage(57394), "");  // not in the table
  EXPECT_EQ(LoadMessage(57343), "");
  // The arguments fill the text in order and none is reused, so `call` is passed twice.
  EXPECT_EQ(FormatMessage(57365, {"GetMField", "call", "memo", "call", "Character"}),
            "'GetMField()' expects field 'call' to be of type:\r\n'memo'.'call' actually is: "
            "'Character'");
  EXPECT_EQ(FormatMessage(57362, {"16"}), "Cannot add more than 16 indexes to the list.");
  try {
    RaiseVaruzError(57358, {"my-log.dbf"});
    // Reached only if nothing was thrown; without it a missing exception would pass unnoticed.
    ADD_FAILURE();
  } catch (const EVaruzError& e) {
    // The method name in brackets is not among the arguments: raising the error adds it.
    EXPECT_STREQ(e.what(),
                 "Wrong database name (must be alphanumeric):\r\n'my-log.dbf' [SetDbfName]");
  }
}

}  // namespace
}  // namespace kelvane

#include "components/text_output.h"

namespace kelvane {
namespace {

TEST(TextOutput, AttachedWithEveryCopyOffWritesNothing) {
  kelvane::testing::TempDir dir;
  AttachTextOutput();
  TextOutput().AlternateFile = dir.File("alt.txt");
  WriteText("hello");
  EXPECT_TRUE(TextOutput().Screen.empty());
  // With the copy off the file is not even created, although its name is already set.
  EXPECT_FALSE(Eng().Fs->Exists(dir.File("alt.txt")));
  TextOutput().ToAlternate = true;
  WriteText("hello");
  // Exactly one "hello": the earlier text was dropped, not kept for later, and no line end is
  // added.
  EXPECT_EQ(kelvane::testing::ReadFileBytes(dir.File("alt.txt")), "hello");
  // Attaching again switches the copy off, so later output does not go on into this test's file.
  AttachTextOutput();
  EXPECT_FALSE(TextOutput().ToAlternate);
}

}  // namespace
}  // namespace kelvane
