// The line editor on the scripted host: keys in, text, cursor and field cells out.
#include <gtest/gtest.h>

#include <string>

#include "key_script.h"
#include "platform/console.h"
#include "platform/pc.h"
#include "platform/scripted_host.h"
#include "settings/settings_store.h"
#include "tui/key_input.h"
#include "tui/line_editor.h"
#include "tui/text_screen.h"
#include "tui/windows.h"

namespace {

struct LineEditorTest : ::testing::Test {
  void SetUp() override {
    ResetScriptedMachine(attrBlackOnGrey);
  }
};

const std::string long79 = [] {
  std::string s;
  for (int i = 0; i < 79; ++i) s += char('A' + i % 26);
  return s;
}();

TEST_F(LineEditorTest, EditsAsTheKeysSay) {
  struct Case {
    const char* name;
    std::string initial;
    int width;
    bool insert;
    const char* keys;       // the last key ends the edit
    std::string text;       // the text afterwards
    int pos;                // cursor position within the text, from 1
    std::string screen;     // the cells from the field's first one ("" for no check)
    const char* accepted = nullptr;  // null: every code
    const char* exits = "\r";
  };
  const Case cases[] = {
      // Overwrite and insert on empty, partial and full fields.
      {"overwrite, empty field", "", 3, false, "ABC\r", "ABC", 3, "ABC."},
      {"overwrite, full field replaces the last cell", "", 3, false, "ABCD\r", "ABD", 3, "ABD."},
      {"overwrite, partial field", "ABC", 5, false, "X\r", "XBC", 2, "XBC  ."},
      {"overwrite past the end appends", "ABC", 5, false, "<End>DEF\r", "ABCDF", 5, "ABCDF."},
      {"insert, empty field", "", 3, true, "AB\r", "AB", 3, "AB ."},
      {"insert, full field drops the last character", "ABC", 3, true, "<Home>X\r", "XAB", 1, "XAB."},
      {"insert, full field again", "ABC", 3, true, "<Home>XY\r", "YXA", 1, "YXA."},
      {"insert, partial field", "ABC", 5, true, "<Right>X\r", "AXBC", 3, "AXBC ."},
      // Cursor keys and their limits.
      {"Left stops at the first cell", "ABC", 5, false, "<Left><Left>Z\r", "ZBC", 2, ""},
      {"Right stops behind the text", "ABC", 5, false, "<Right><Right><Right><Right><Right>\r", "ABC", 4, ""},
      {"Right stops at the last cell", "ABCDE", 5, false, "<Right><Right><Right><Right><Right><Right>\r", "ABCDE", 5, ""},
      {"End behind the text", "AB", 5, false, "<End>\r", "AB", 3, ""},
      {"End on a full field", "ABCDE", 5, false, "<End>\r", "ABCDE", 5, ""},
      {"Home", "ABCDE", 5, false, "<End><Home>\r", "ABCDE", 1, ""},
      // Deletion at both ends.
      {"Backspace on the first character", "ABC", 5, false, "<BS>\r", "ABC", 1, "ABC  ."},
      {"Backspace behind the last character", "ABC", 5, false, "<End><BS>\r", "AB", 3, "AB   ."},
      {"Backspace to empty", "A", 3, false, "<End><BS>\r", "", 1, "   ."},
      {"Delete on the first character", "ABC", 5, false, "<Del>\r", "BC", 1, "BC   ."},
      {"Delete behind the last character", "ABC", 5, false, "<End><Del>\r", "ABC", 4, "ABC  ."},
      {"Ctrl-Y empties the field", "ABC", 5, false, "<End><CtrlY>\r", "", 1, "     ."},
      {"Alt-P does nothing", "ABC", 5, false, "<AltP>\r", "ABC", 1, "ABC  ."},
      {"extended 8 is not Backspace", "ABC", 5, false, "<End><Ext8>\r", "ABC", 4, ""},
      // Typed characters that are refused.
      {"control characters never enter", "", 5, false, "<CtrlG><Tab><LF>A\r", "A", 2, "A    ."},
      {"refused characters never enter", "", 5, true, "1a2-3\r", "123", 4, "123  .", "0123456789"},
      {"letters that share a scan code are typed", "", 6, false, "SKGMOR\r", "SKGMOR", 6,
       "SKGMOR."},
      // Enter and Escape that are not exit keys have no effect.
      {"Enter and Escape are ignored unless they end the edit", "", 5, false, "A\r<Esc>B\t", "AB",
       3, "AB   .", nullptr, "\t"},
      // An exit key that is also a typed character has its effect, then ends the edit at once.
      {"a typed exit key enters the text", "", 5, false, "AQ", "AQ", 2, "", nullptr, "Q"},
      // A text longer than the field.
      {"a long text is shown whole", long79, 60, false, "\r", long79, 1, long79},
      {"End stops at the field's last cell", long79, 60, false, "<End>\r", long79, 60, ""},
      {"overwrite moves on past the last cell", long79, 60, false, "<End>12\r",
       long79.substr(0, 59) + "12" + long79.substr(61), 62, ""},
      {"insert keeps the length", long79, 60, true, "9\r", "9" + long79.substr(0, 78), 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint8_t column = 1, row = 5;
    for (uint8_t r = 4; r <= 6; ++r) WriteAt(1, r, std::string(80, '.'));
    insertMode = c.insert;
    ScriptClear();
    PlayKeys(c.keys);
    BoundedString text(255, c.initial);
    CharSet accepted = c.accepted ? SetOfText(c.accepted) : AllCodes();
    LineEdit(text, column, row, uint8_t(c.width), accepted, upperCaseTyped, SetOfText(c.exits), {},
             lastKey, screenRows, keepKeyCase);
    EXPECT_EQ(text.text, c.text);
    EXPECT_EQ(CursorColumn() - column + 1, c.pos);
    EXPECT_EQ(CursorRow(), row);
    if (!c.screen.empty()) {
      EXPECT_EQ(ScreenText(column, row, uint8_t(c.screen.size())), c.screen);
    }
    EXPECT_EQ(ScreenText(1, 4, 80), std::string(80, '.'));  // nothing above the field
    EXPECT_FALSE(cursorVisible);
    EXPECT_EQ(ScriptRemaining(), 0u);
  }
}

// The rules alone, one key at a time and nothing drawn: the key script in; the text, the
// cursor, the insert mode, which keys asked for a redraw and the key that ended the edit out.
// The exit keys are Tab, Enter, Escape and Q, and the extended Up and Del.
TEST_F(LineEditorTest, RulesApplyOneKeyAtATime) {
  struct Case {
    const char* name;
    std::string initial;
    int width;
    bool insert;
    const char* keys;     // the last key ends the edit
    std::string text;
    int pos;
    bool insertAfter;
    const char* redraws;  // for each key, + when it asked for a redraw, . when not
    uint8_t exitCode;
    bool exitExtended;
  };
  const Case cases[] = {
      {"overwrite, full field replaces the last cell", "", 3, false, "ABCD\r", "ABD", 3, false,
       "++++.", 13, false},
      {"insert, full field drops the last character", "ABC", 3, true, "<Home>XY\r", "YXA", 1, true,
       "+++.", 13, false},
      {"Ins switches to insert", "AB", 5, false, "<Ins>X<Tab>", "XAB", 2, true, "++.", 9, false},
      {"Ins switches back to overwrite", "AB", 5, true, "<Ins>X<Tab>", "XB", 2, false, "++.", 9,
       false},
      {"edit keys that change nothing still redraw", "ABC", 5, false, "<Left><BS><Home>\r", "ABC", 1,
       false, "+++.", 13, false},
      {"ignored keys ask for no redraw", "AB", 5, false, "<CtrlF4><Ext8><CtrlG>a<Esc>", "AB", 1, false,
       ".....", 27, false},
      {"a typed exit key enters the text, then ends the edit", "", 5, false, "AQ", "AQ", 3, false,
       "++", 'Q', false},
      {"an extended exit key has its effect, then ends the edit", "ABC", 5, false, "<Del>", "BC", 1,
       false, "+", 83, true},
      {"Up only ends the edit", "AB", 5, false, "<Up>", "AB", 1, false, ".", 72, true},
      {"Backspace behind the last character", "ABC", 5, false, "<End><BS>\r", "AB", 3, false,
       "++.", 13, false},
      {"Delete behind the last character removes nothing", "ABC", 5, false, "<End><Del>", "ABC", 4,
       false, "++", 83, true},
      {"Ctrl-Y empties the text", "ABC", 5, false, "<Right><CtrlY>\r", "", 1, false, "++.", 13, false},
      {"Right stops at the last cell", "ABCDE", 5, false, "<Right><Right><Right><Right><Right>\r", "ABCDE", 5, false,
       "+++++.", 13, false},
      {"End stops at the field's last cell", long79, 60, false, "<End>\r", long79, 60, false, "+.",
       13, false},
      {"overwrite moves on past the last cell", long79, 60, false, "<End>12\r",
       long79.substr(0, 59) + "12" + long79.substr(61), 62, false, "+++.", 13, false},
      {"insert keeps the length", long79, 60, true, "9\r", "9" + long79.substr(0, 78), 1, true,
       "+.", 13, false},
  };
  LineEditRules rules;
  rules.accepted = SetUnion(SetRange('0', '9'), SetRange('A', 'Z'));
  rules.typedCase = keepTypedCase;
  rules.exitKeys = SetOf({9, 13, 27, 'Q'});
  rules.exitExtendedKeys = SetOf({72, 83});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rules.width = c.width;
    insertMode = c.insert;
    ScriptClear();
    PlayKeys(c.keys);
    LineEditState edit;
    edit.text = c.initial;
    std::string redraws;
    KeyEvent key;
    for (bool ended = false; !ended;) {
      GetKey(key, AllCodes(), AllCodes(), waitForKey, screenRows, keepKeyCase, pasteTyped);
      edit.redraw = false;  // as the draw leaves it
      ended = LineEditKey(edit, rules, key);
      redraws += edit.redraw ? '+' : '.';
    }
    EXPECT_EQ(edit.text, c.text);
    EXPECT_EQ(edit.pos, c.pos);
    EXPECT_EQ(insertMode, c.insertAfter);
    EXPECT_EQ(redraws, c.redraws);
    EXPECT_EQ(key.code, c.exitCode);
    EXPECT_EQ(key.extended, c.exitExtended);
    EXPECT_EQ(ScriptRemaining(), 0u);
  }
}

TEST_F(LineEditorTest, ExitKeysReturnWithTheEditsMadeBeforeThem) {
  struct Case {
    const char* keys;
    uint8_t code;
    bool extended;
  };
  const Case cases[] = {{"AB<Tab>", 9, false}, {"AB<Up>", 72, true}, {"AB<Esc>", 27, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ScriptClear();
    PlayKeys(c.keys);
    BoundedString text(10, "xyz");
    KeyEvent out;
    LineEdit(text, 10, 5, 6, AllCodes(), keepTypedCase, SetOf({9, 27}), SetOf({72}), out, screenRows,
             keepKeyCase);
    EXPECT_EQ(text.text, "ABz");
    EXPECT_EQ(out.code, c.code);
    EXPECT_EQ(out.extended, c.extended);
    EXPECT_EQ(lastKey.code, c.code);
  }
}

TEST_F(LineEditorTest, UpperCasingOfTypedCharactersAndOfKeys) {
  struct Case {
    TypedCase typed;
    KeyCase keys;
    const char* result;
  };
  // The field accepts upper-case letters only: a lower-case letter gets in only when keys
  // are upper-cased as they are read.
  const Case cases[] = {{keepTypedCase, keepKeyCase, "B"},
                        {upperCaseTyped, keepKeyCase, "B"},
                        {keepTypedCase, upperCaseKeys, "AB"}};
  for (const Case& c : cases) {
    ScriptClear();
    PlayKeys("aB\r");
    BoundedString text(10);
    LineEdit(text, 10, 5, 6, SetRange('A', 'Z'), c.typed, SetOf({13}), {}, lastKey, screenRows,
             c.keys);
    EXPECT_EQ(text.text, c.result);
  }
  PlayKeys("ab\r");
  BoundedString text(10);
  LineEdit(text, 10, 5, 6, AllCodes(), upperCaseTyped, SetOf({13}), {}, lastKey, screenRows,
           keepKeyCase);
  EXPECT_EQ(text.text, "AB");
}

TEST_F(LineEditorTest, InsertModeCarriesOverToTheNextField) {
  PlayKeys("<Ins>X\rY\r");
  BoundedString first(10, "ab"), second(10, "cd");
  LineEdit(first, 10, 5, 6, AllCodes(), keepTypedCase, SetOf({13}), {}, lastKey, screenRows,
           keepKeyCase);
  EXPECT_TRUE(insertMode);
  LineEdit(second, 10, 7, 6, AllCodes(), keepTypedCase, SetOf({13}), {}, lastKey, screenRows,
           keepKeyCase);
  EXPECT_EQ(first.text, "Xab");
  EXPECT_EQ(second.text, "Ycd");
  EXPECT_EQ(ScreenText(10, 7, 6), "Ycd   ");
}

TEST_F(LineEditorTest, SpacesIsBounded) {
  EXPECT_EQ(Spaces(-3), "");
  EXPECT_EQ(Spaces(0), "");
  EXPECT_EQ(Spaces(4), "    ");
  EXPECT_EQ(Spaces(200), std::string(80, ' '));
}

}  // namespace
