// The console's lines: how they split into words, what each command is understood as, and the
// error every malformed line gets instead.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sim/console/console_parser.h"

namespace touchmute::sim {
namespace {

// Checks the console's line handling in two layers: LineWords cuts a line into words and drops the
// comment, and CommandParser turns a line into a Command or an error text. The first tests look at
// the words, at the raw rest of a line and at how a word is quoted in messages. The fixture's
// tests then go through the commands, valid ones first, then a table of malformed lines and the
// exact wording of some errors.
std::vector<std::string> wordsOf(std::string_view line) {
  LineWords words;
  words.split(line);
  return {words.words().begin(), words.words().end()};
}

TEST(ConsoleWords, BlanksSeparateAndAHashBeginningAWordStartsAComment) {
  // Tab and carriage return are blanks as well, so a line ending in CR LF leaves no stray byte on
  // its last word.
  EXPECT_EQ(wordsOf("  key\tshift \r"), (std::vector<std::string>{"key", "shift"}));
  EXPECT_EQ(wordsOf("click left # a comment"), (std::vector<std::string>{"click", "left"}));
  // A hash inside a word belongs to the word.
  EXPECT_EQ(wordsOf("defaults write k -string a#b"),
            (std::vector<std::string>{"defaults", "write", "k", "-string", "a#b"}));
  EXPECT_TRUE(wordsOf("# only a comment").empty());
  EXPECT_TRUE(wordsOf("   ").empty());
  EXPECT_TRUE(wordsOf("").empty());
}

TEST(ConsoleWords, RestKeepsInnerBlanksAndDropsTheCommentAndTrailingBlanks) {
  LineWords words;
  words.split("defaults write k -string  two  spaces inside   # and a comment");
  // Words count from 0: "defaults", "write", "k" and "-string" are 0 to 3, so rest(4) starts at
  // "two" and keeps the double blank.
  EXPECT_EQ(words.rest(4), "two  spaces inside");
  // The line has seven words, so index 9 is past the end and gives an empty rest.
  EXPECT_EQ(words.rest(9), "");
}

TEST(ConsoleWords, QuotedWordsStayOnOneReadableLine) {
  EXPECT_EQ(quotedWord("jump"), "\"jump\"");
  // The length 6 is needed because a view made from the pointer alone would end at the zero byte.
  // Control bytes become \x and two hex digits, while the quote and the backslash get a backslash
  // in front.
  EXPECT_EQ(quotedWord(std::string_view("a\0b\n\"\\", 6)), "\"a\\x00b\\x0a\\\"\\\\\"");
  EXPECT_EQ(quotedWord("Needs Accessibility permission\u2026"),
            "\"Needs Accessibility permission\u2026\"");
  EXPECT_EQ(quotedWord("\xff\xe2\x80"), "\"\\xff\\xe2\\x80\"");  // not UTF-8, or cut short
  // A long word is cut to 40 characters. The dots stand outside the closing quote, so they cannot
  // be taken for part of the word.
  EXPECT_EQ(quotedWord(std::string(100, 'x')), "\"" + std::string(40, 'x') + "\"...");
}

// Each helper checks the half of the result that it does not return: command expects no error
// text, error expects no command. One parser serves all the lines of a test, so a line must parse
// the same whatever came before it.
class ConsoleParserTest : public ::testing::Test {
 protected:
  Command command(std::string_view line) {
    ParsedLine parsed = parser.parse(line);
    EXPECT_EQ(parsed.error, "") << line;
    EXPECT_TRUE(parsed.command.has_value()) << line;
    // The fallback keeps a failed parse from reading an empty optional. The test then goes on and
    // reports its other mismatches too.
    return parsed.command.value_or(Command{});
  }
  std::string error(std::string_view line) {
    ParsedLine parsed = parser.parse(line);
    EXPECT_FALSE(parsed.command.has_value()) << line;
    return parsed.error;
  }

  CommandParser parser;
};

// Having no command is not enough to call a line wrong; a caller has to look at the error text as
// well.
TEST_F(ConsoleParserTest, BlankAndCommentLinesAreNeitherCommandsNorErrors) {
  for (const std::string_view line : {"", "  \t", "# key", "   # click left"}) {
    const ParsedLine parsed = parser.parse(line);
    EXPECT_FALSE(parsed.command.has_value()) << line;
    EXPECT_EQ(parsed.error, "") << line;
  }
}

TEST_F(ConsoleParserTest, PointerCommandsTakeModifiersAndDeviceInEitherOrder) {
  // Button and both distances have fixed places; what follows them may come in either order. Here
  // the modifiers come first, in the click below the device does.
  const Command drag = command("drag right 5 -2.5 cmd+shift on mouse");
  EXPECT_EQ(drag.kind, CommandKind::drag);
  EXPECT_EQ(drag.button, Button::right);
  EXPECT_EQ(drag.dx, 5.0);
  EXPECT_EQ(drag.dy, -2.5);
  EXPECT_EQ(drag.mods, event_flag::command | event_flag::shift);
  EXPECT_EQ(drag.device, PointerDevice::mouse);

  const Command click = command("click other on mouse opt");
  EXPECT_EQ(click.button, Button::other);
  EXPECT_EQ(click.mods, event_flag::option);
  EXPECT_EQ(click.device, PointerDevice::mouse);

  // The single number of a scroll goes to dy. Without further words the device is the trackpad and
  // no modifier is held.
  const Command scroll = command("scroll -3");
  EXPECT_EQ(scroll.kind, CommandKind::scroll);
  EXPECT_EQ(scroll.dy, -3.0);
  EXPECT_EQ(scroll.device, PointerDevice::trackpad);
  EXPECT_EQ(scroll.mods, 0u);

  EXPECT_EQ(command("key ctrl").mods, event_flag::control);
  EXPECT_EQ(command("gesture smartmagnify shift").gesture, GestureKind::smartmagnify);
  EXPECT_EQ(command("wait 1.5s").nanos, 1'500'000'000u);
}

TEST_F(ConsoleParserTest, ChooseJoinsTitleAndItemWordsWithSingleSpaces) {
  // Runs of blanks shrink to one, unlike in the text of a -string write.
  const Command plain = command("choose   Also Freeze  Cursor");
  EXPECT_EQ(plain.title, "Also Freeze Cursor");
  EXPECT_FALSE(plain.item.has_value());

  // The word ">" splits title from item and belongs to neither, so "1.5   s" becomes the item "1.5
  // s".
  const Command nested = command("choose Delay  After Typing  >  1.5   s");
  EXPECT_EQ(nested.title, "Delay After Typing");
  EXPECT_EQ(nested.item, "1.5 s");
}

TEST_F(ConsoleParserTest, SystemAndDefaultsCommands) {
  EXPECT_EQ(command("grant input-monitoring").kind, CommandKind::grantInputMonitoring);
  EXPECT_EQ(command("revoke accessibility").kind, CommandKind::revokeAccessibility);
  EXPECT_EQ(command("tap disable user").tapReason, TapDisabledReason::userInput);
  const Command refuse = command("tap refuse on");
  EXPECT_EQ(refuse.kind, CommandKind::tapRefuse);
  EXPECT_TRUE(refuse.on);
  // "hid" is a command kind of its own, not another value of the on flag.
  EXPECT_EQ(command("tap refuse hid").kind, CommandKind::tapRefuseHid);
  EXPECT_EQ(command("login set requires-approval").loginStatus, LoginItemStatus::requiresApproval);
  // The key is optional for a read, and without one it stays empty.
  EXPECT_EQ(command("defaults read").key, "");
  EXPECT_EQ(command("help").kind, CommandKind::help);

  const Command integer = command("defaults write windowMs -int -9223372036854775808");
  EXPECT_EQ(integer.key, "windowMs");
  EXPECT_EQ(integer.value.type, DefaultsValue::Type::integer);
  EXPECT_EQ(integer.value.integer, INT64_MIN);

  // The value is the raw rest of the line: quotes and the double blank stay, while the comment and
  // the blanks before it go.
  const Command text = command("defaults write note -string say \"hi\"  twice # not stored");
  EXPECT_EQ(text.value.type, DefaultsValue::Type::text);
  EXPECT_EQ(text.value.text, "say \"hi\"  twice");
}

TEST_F(ConsoleParserTest, EveryMalformedLineIsAnError) {
  // The lines follow the commands in turn, with words missing, left over or not understood. Some
  // look valid at first: "Key" fails because case matters, "key on mouse" because a key has no
  // device, "key shift shift" because modifiers must be joined by +. "-string # only a comment"
  // fails because the comment is dropped first and no text remains.
  const std::string_view lines[] = {
      "jump",
      "Key",
      "key hyper",
      "key on mouse",
      "key shift shift",
      "down",
      "down middle",
      "click left on",
      "click left on keyboard",
      "click left on mouse on trackpad",
      "drag left 5",
      "drag left five 5",
      "move 1",
      "move 1 2 3",
      "move nan 1",
      "scroll",
      "gesture",
      "gesture pinch",
      "gesture swipe on trackpad",
      "wait",
      "wait 5",
      "wait 1s 2s",
      "menu now",
      "choose",
      "choose > 1 s",
      "choose Delay After Typing >",
      "choose A > B > C",
      "signal",
      "signal usr2",
      "grant",
      "grant camera",
      "revoke input-monitoring",
      "deny accessibility",
      "tap",
      "tap disable",
      "tap disable now",
      "tap refuse",
      "tap refuse yes",
      "tap refuse hid now",
      "login on",
      "login set",
      "login set approved",
      "login fail",
      "defaults",
      "defaults read a b",
      "defaults write",
      "defaults write k",
      "defaults write k -bool",
      "defaults write k -bool yes",
      "defaults write k -bool true false",
      "defaults write k -int 1.5",
      "defaults write k -int 9223372036854775808",
      "defaults write k -float 1",
      "defaults write k -string",
      "defaults write k -string # only a comment",
      "defaults delete",
      "defaults delete a b",
      "quit now",
      "help me",
  };
  for (const std::string_view line : lines) EXPECT_NE(error(line), "") << line;
}

TEST_F(ConsoleParserTest, ErrorsNameWhatIsWrong) {
  EXPECT_EQ(error("jump"), "unknown command \"jump\"");
  // The message is built from the name of the place, the quoted word and the problem text that
  // parseDuration gives.
  EXPECT_EQ(error("wait 5"), "DURATION \"5\" has no unit (ms or s)");
  // The whole group is quoted, including the part that is known.
  EXPECT_EQ(error("key ctrl+hyper"),
            "unknown modifiers \"ctrl+hyper\" (shift, ctrl, opt, cmd joined by +)");
  EXPECT_EQ(error("move 1 x"), "DY \"x\" is not a number");
  EXPECT_EQ(error("help me"), "unexpected \"me\" after \"help\"");
}

TEST_F(ConsoleParserTest, FrontAndArrayWrites) {
  // The first word is the bundle identifier and the rest, joined by single blanks, is the name.
  const Command front = command("front  com.valvesoftware.steam  Steam   Big Picture # a game");
  EXPECT_EQ(front.kind, CommandKind::front);
  EXPECT_EQ(front.bundleId, "com.valvesoftware.steam");
  EXPECT_EQ(front.name, "Steam Big Picture");

  // Each word is one element. Quote marks do not group words and stay in the text.
  const Command list = command("defaults write excludedApps -array a  \"b\" c # d");
  EXPECT_EQ(list.value.type, DefaultsValue::Type::list);
  EXPECT_EQ(list.value.list, (std::vector<std::string>{"a", "\"b\"", "c"}));
  // An array without elements is a valid empty list, whereas -string without text is an error.
  const Command empty = command("defaults write excludedApps -array");
  EXPECT_EQ(empty.value.type, DefaultsValue::Type::list);
  EXPECT_TRUE(empty.value.list.empty());

  EXPECT_EQ(error("front"), "missing BUNDLE-ID after \"front\"");
  // The comment does not count as a name, so the line ends after the identifier.
  EXPECT_EQ(error("front com.apple.finder # no name"), "missing NAME after the bundle identifier");
  EXPECT_EQ(error("defaults write k -list a"),
            "unknown type \"-list\" (-bool, -int, -string or -array)");
}

}  // namespace
}  // namespace touchmute::sim
