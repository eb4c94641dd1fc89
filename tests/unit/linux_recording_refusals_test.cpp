// Every kind of malformed recording is refused at its own line with what was expected, in both
// formats and for keyboards as for the pad; what real pads send beyond their description is not.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/linux/recording_error.h"
#include "platform/linux/recording_file.h"
#include "tests/unit/linux_recordings.h"

namespace touchmute::linux_input {
namespace {

using namespace touchmute::linux_input::testing;

// Copy of what a caught RecordingError said, so the tests can check it after the exception is
// gone. The helpers below return it in an optional, and an empty optional means the recording was
// accepted.
struct Refusal {
  int line = 0;
  std::string message;
};

class RecordingRefusalTest : public ::testing::Test {
 protected:
  // Puts the text into the fixture's own temporary directory and returns the path to hand to a
  // reader. The cases of one test reuse the same name, so each relies on its text replacing that
  // of the case before.
  std::string plant(const std::string& name, const std::string& text) {
    const std::string path = dir_.file(name);
    touchmute::testing::writeFile(path, text);
    return path;
  }

  // What reading `text` as the touchpad (or as a keyboard) refuses, if anything.
  std::optional<Refusal> asTouchpad(const std::string& text,
                                    const std::optional<std::string>& desc = std::nullopt) {
    const std::string path = plant("pad.rec", text);
    std::optional<std::string> descPath;
    // Without a separate description descPath stays empty, and the reader has only the description
    // inside the recording to go by.
    if (desc) descPath = plant("pad.desc", *desc);
    // Only RecordingError counts as a refusal. Any other exception leaves the helper and fails the
    // test, so a reader that breaks in another way is not mistaken for one that refuses.
    try {
      readTouchpad(path, descPath);
    } catch (const RecordingError& error) {
      return Refusal{error.line(), error.what()};
    }
    return std::nullopt;
  }
  // The counterpart for keyboards. It takes no separate description, so the text must carry its
  // own.
  std::optional<Refusal> asKeyboard(const std::string& text) {
    try {
      readKeyboards(plant("keyboard.rec", text));
    } catch (const RecordingError& error) {
      return Refusal{error.line(), error.what()};
    }
    return std::nullopt;
  }

  // GoogleTest builds a new fixture for each TEST_F, so tests never see each other's files, though
  // the cases within one test do share the directory.
  sim::testing::TempDir dir_;
};

// Two slots make 1 the highest value of ABS_MT_SLOT, which is why the cases below expect "a slot
// from 0 to 1".
const std::string slotted = evemuDescription(smallPad(2));
// With no slots smallPad leaves out every ABS_MT_* axis, so any such event contradicts this
// description.
const std::string slotless = evemuDescription(smallPad(0));
// Initialised after slotted, as it must be: globals of one file are set up in the order they are
// written.
const int descLines = lineCount(slotted);
const std::string touchBegins =
    "E: 0.000100 0003 0039 7\nE: 0.000100 0001 014a 1\nE: 0.000100 0000 0000 0\n";

// One faulty recording, split into description and events so that a case can count its line within
// the events alone, however long the description is.
struct EvemuCase {
  const char* what;
  std::string description;
  std::string events;
  int eventLine;  // of the refused line, counted within `events` from 1
  // A fragment that must occur somewhere in the message, not the whole of it.
  const char* expected;
};

TEST_F(RecordingRefusalTest, EvemuTextIsRefusedAtTheFaultyLine) {
  // The numbers sit just past a limit where there is one: code 0x40 against a maximum of 0x3f,
  // 4294967296 is 2^32, -2147483649 is one below the lowest 32-bit value, and 99 µs follows an
  // event at 100 µs. An event that breaks a rule by itself is refused at its own line, even when
  // its frame is never closed; the missing SYN_REPORT is reported at the last event.
  const std::vector<EvemuCase> cases = {
      {"event with a field missing", slotted, touchBegins + "E: 0.000200 0003 0035\n", 4,
       "E: <sec>.<usec> <type hex> <code hex> <value>"},
      {"time without six digits of microseconds", slotted, "E: 0.1 0000 0000 0\n", 1,
       "E: <sec>.<usec>"},
      {"a line evemu never writes", slotted, touchBegins + "X: 1 2 3\n", 4, "a line of evemu text"},
      {"text after the value", slotted, "E: 0.000100 0000 0000 0 junk\n", 1, "E: <sec>.<usec>"},
      {"unknown event type", slotted, "E: 0.000100 0009 0000 0\nE: 0.000100 0000 0000 0\n", 1,
       "a known event type"},
      {"code above its type's maximum", slotted,
       "E: 0.000100 0003 0040 1\nE: 0.000100 0000 0000 0\n", 1, "a code at most 0x3f"},
      {"value beyond 32 bits", slotted, "E: 0.000100 0003 0035 4294967296\n", 1,
       "a value within 32 bits"},
      {"value beyond 64 bits", slotted, "E: 0.000100 0003 0035 -99999999999999999999\n", 1,
       "a value within 32 bits"},
      {"negative value beyond 32 bits", slotted, "E: 0.000100 0003 0035 -2147483649\n", 1,
       "a value within 32 bits"},
      {"EV_KEY value 3", slotted, touchBegins + "E: 0.000200 0001 0110 3\n", 4,
       "an EV_KEY value of 0, 1 or 2"},
      {"SYN_DROPPED", slotted, touchBegins + "E: 0.000200 0000 0003 0\n", 4, "SYN_DROPPED"},
      {"SYN_MT_REPORT", slotted, "E: 0.000100 0003 0035 10\nE: 0.000100 0000 0002 0\n", 2,
       "protocol B"},
      {"slot event on a pad without slots", slotless,
       "E: 0.000100 0001 014a 1\nE: 0.000100 0003 0035 10\nE: 0.000100 0000 0000 0\n", 2,
       "no ABS_MT_* event on a device without slots"},
      {"slot beyond the pad's", slotted, touchBegins + "E: 0.000200 0003 002f 2\n", 4,
       "a slot from 0 to 1"},
      {"negative slot", slotted, "E: 0.000200 0003 002f -1\n", 1, "a slot from 0 to 1"},
      {"tracking id below -1", slotted, "E: 0.000100 0003 0039 -2\n", 1,
       "a tracking id of -1 or more"},
      {"time going backwards", slotted,
       touchBegins + "E: 0.000099 0003 0035 10\nE: 0.000099 0000 0000 0\n", 4,
       "a time no earlier than the event before"},
      {"last frame without SYN_REPORT", slotted, touchBegins + "E: 0.000200 0003 0035 10\n", 4,
       "a SYN_REPORT ending the last frame"},
      {"description line among the events", slotted, touchBegins + "N: Another\n", 4,
       "the description comes before the events"},
  };
  for (const EvemuCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Turns the case's line into one of the whole file. This holds because the description ends
    // with a newline: after a description of n lines, eventLine 4 is line n + 4.
    const int line = lineCount(c.description) + c.eventLine;
    const auto refusal = asTouchpad(c.description + c.events);
    // Ends the test on failure, since the lines below dereference the optional.
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->line, line);
    EXPECT_NE(refusal->message.find(c.expected), std::string::npos) << refusal->message;
    // rfind with position 0 can match only at the very start, so the message has to open with the
    // path, the line and a colon, not merely contain them.
    EXPECT_EQ(refusal->message.rfind(dir_.file("pad.rec") + ":" + std::to_string(line) + ": ", 0),
              0U)
        << refusal->message;
  }
}

TEST_F(RecordingRefusalTest, MalformedDescriptionsAreRefused) {
  // Here the line is counted from the top of the file, because the faulty text comes first. A
  // missing line is reported where another was found in its place: without I:, that is the B: line
  // at 2.
  const struct {
    const char* what;
    std::string text;
    int line;
    const char* expected;
  } cases[] = {
      {"I: line without its four numbers", "N: Pad\nI: 0011 0002\n", 2, "I: with bus"},
      {"I: missing", "N: Pad\nB: 01 00 00 00 00 00 00 00 00\n", 2, "an I: line after the N: line"},
      {"B: line with seven bytes", "N: Pad\nI: 0011 0002 0007 01b1\nB: 01 00 00 00 00 00 00 00\n",
       3, "B: with an event type and eight bytes"},
      {"A: line with letters", "N: Pad\nI: 0011 0002 0007 01b1\nA: 00 0 x 0 0 0\n", 3,
       "A: with an axis"},
      {"P: before N:", "P: 05 00 00 00 00 00 00 00\n", 1, "an N: line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A complete frame follows each description, so a lack of events cannot be the reason for the
    // refusal.
    const auto refusal = asTouchpad(c.text + touchBegins);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->line, c.line);
    EXPECT_NE(refusal->message.find(c.expected), std::string::npos) << refusal->message;
  }
}

TEST_F(RecordingRefusalTest, MissingPartsAreRefused) {
  // No events: the description alone.
  auto refusal = asTouchpad(slotted);
  ASSERT_TRUE(refusal);
  // With nothing after the description, the refusal falls on the last line there is.
  EXPECT_EQ(refusal->line, descLines);
  EXPECT_NE(refusal->message.find("at least one E: event"), std::string::npos);
  // No description, and none given beside it: refused at the first event.
  refusal = asTouchpad("# recorded\n" + touchBegins);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->line, 2);
  EXPECT_NE(refusal->message.find("a description"), std::string::npos);
  // A keyboard as the touchpad: refused at its description.
  const std::string keyboard =
      evemuDescription(smallKeyboard()) + "E: 0.000100 0001 001e 1\nE: 0.000100 0000 0000 0\n";
  refusal = asTouchpad("# a keyboard\n" + keyboard);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->line, 3);  // the N: line, after the comment and "# EVEMU"
  EXPECT_NE(refusal->message.find("BTN_TOUCH"), std::string::npos);
  // ... which can still serve as a keyboard.
  EXPECT_FALSE(asKeyboard(keyboard));
}

TEST_F(RecordingRefusalTest, KeyboardsAreHeldToTheSameRules) {
  const std::string keyboard = evemuDescription(smallKeyboard());
  const int n = lineCount(keyboard);
  // The first case is refused at its second event, hence n + 2. Code 002f is ABS_MT_SLOT, which
  // the small keyboard does not have. The empty case has no line of its own and is refused at n,
  // the end of the description.
  const struct {
    std::string events;
    int line;
    const char* expected;
  } cases[] = {
      {"E: 0.000100 0001 001e 1\nE: 0.000100 0000 0003 0\n", n + 2, "SYN_DROPPED"},
      {"E: 0.000100 0001 001e 5\nE: 0.000100 0000 0000 0\n", n + 1, "0, 1 or 2"},
      {"E: 0.000100 0001 001e 1\n", n + 1, "a SYN_REPORT ending the last frame"},
      {"E: 0.000100 0003 002f 0\nE: 0.000100 0000 0000 0\n", n + 1, "without slots"},
      {"", n, "at least one E: event"},
  };
  for (const auto& c : cases) {
    // The events serve as the label, as these cases have no description in words.
    SCOPED_TRACE(c.events);
    const auto refusal = asKeyboard(keyboard + c.events);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->line, c.line);
    EXPECT_NE(refusal->message.find(c.expected), std::string::npos) << refusal->message;
  }
}

// Guards against readers that are too strict: an empty result is all it checks, not how the values
// were read. -2147483648 is the lowest 32-bit value and must pass, while one less is refused
// above. 4294967295 has all 32 bits set, which is -1 as a signed value.
TEST_F(RecordingRefusalTest, WhatRealPadsSendIsAccepted) {
  // A code the description does not advertise (ABS_MT_PRESSURE, BTN_RIGHT), a value far outside
  // its axis, a key's autorepeat, a SYN_REPORT of value 1 and a negative value within 32 bits.
  EXPECT_FALSE(asTouchpad(slotted + touchBegins +
                          "E: 0.000200 0003 003a 900\nE: 0.000200 0003 0035 99999\n"
                          "E: 0.000200 0001 0111 1\nE: 0.000200 0000 0000 1\n"
                          "E: 0.000300 0001 0111 2\nE: 0.000300 0003 0036 -2147483648\n"
                          "E: 0.000300 0003 0039 -1\nE: 0.000300 0000 0000 0\n"));
  // An unsigned value within 32 bits reads as the kernel stores it.
  EXPECT_FALSE(asKeyboard(evemuDescription(smallKeyboard()) +
                          "E: 0.000100 0004 0004 4294967295\nE: 0.000100 0000 0000 0\n"));
}

TEST_F(RecordingRefusalTest, SeparateDescriptionWinsAndDecidesTheSlots) {
  // The file's own description has slots, the separate one none: slot data is refused.
  const std::string events = "E: 0.000100 0003 0039 7\nE: 0.000100 0000 0000 0\n";
  // Both descriptions are present here, one inside pad.rec and one in pad.desc.
  auto refusal = asTouchpad(slotted + events, slotless);
  ASSERT_TRUE(refusal);
  // The line still counts the recording's own description, although the separate one decided the
  // outcome: the first event follows those descLines lines.
  EXPECT_EQ(refusal->line, descLines + 1);
  EXPECT_NE(refusal->message.find("without slots"), std::string::npos);
  // And the other way round, an events-only file with a slotted description is accepted.
  EXPECT_FALSE(asTouchpad(events, slotted));
  // A description file that describes nothing is refused in its own name.
  refusal = asTouchpad(events, "# nothing\n");
  ASSERT_TRUE(refusal);
  EXPECT_NE(refusal->message.find("pad.desc:1: a description"), std::string::npos)
      << refusal->message;
}

TEST_F(RecordingRefusalTest, LibinputRecordingsAreRefusedAtTheFaultyLine) {
  const std::vector<tp::InputEvent> good = {{100, tp::ev::abs, tp::abs::mtTrackingId, 7},
                                            {100, tp::ev::key, tp::btn::touch, 1},
                                            {100, tp::ev::syn, tp::syn::report, 0}};
  const std::string yaml = libinputRecord(smallPad(2), good);
  // The unchanged text has to be accepted first, so that each refusal below can come only from the
  // one piece replaced.
  EXPECT_FALSE(asTouchpad(yaml));
  // Counts the newlines before the first event and adds one, which gives that event's line in the
  // file.
  const int firstEvent = lineCount(yaml.substr(0, yaml.find("    - ["))) + 1;

  // Changes the first occurrence only. The piece must be in the text exactly as libinputRecord
  // pads it; otherwise find returns npos and replace throws std::out_of_range.
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = yaml;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // No replacement adds or removes a newline, so firstEvent stays right for all of them.
  // SYN_DROPPED takes the place of the third event, hence firstEvent + 2. Renaming the device's
  // evdev key hides its description, which is noticed only at the first event.
  const struct {
    const char* what;
    std::string text;
    int line;
    const char* expected;
  } cases[] = {
      {"broken YAML", replaced("    - [  0,    100,   3,  57", "    - [  0,    100,   3,  57]]"),
       firstEvent, "well-formed YAML"},
      {"version 2", replaced("version: 1", "version: 2"), 1, "version: 1"},
      {"event of four numbers", replaced("[  0,    100,   3,  57,       7]", "[0, 100, 3, 57]"),
       firstEvent, "[sec, usec, type, code, value]"},
      {"value beyond 32 bits",
       replaced("[  0,    100,   3,  57,       7]", "[0, 100, 3, 57, 4294967296]"), firstEvent,
       "a value within 32 bits"},
      {"tracking id below -1", replaced("[  0,    100,   3,  57,       7]", "[0, 100, 3, 57, -5]"),
       firstEvent, "a tracking id of -1 or more"},
      {"SYN_DROPPED", replaced("[  0,    100,   0,   0,       0]", "[0, 100, 0, 3, 0]"),
       firstEvent + 2, "SYN_DROPPED"},
      {"no description", replaced("  evdev:\n", "  evdevice:\n"), firstEvent, "a description"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto refusal = asTouchpad(c.text);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->line, c.line);
    EXPECT_NE(refusal->message.find(c.expected), std::string::npos) << refusal->message;
  }
  // A pad's recording holds one device.
  const std::string twoDevices =
      replaced("ndevices: 1", "ndevices: 2") + yaml.substr(yaml.find("- node:"));
  // Everything from "- node:" to the end is one device's list item, so appending it again gives a
  // second device.
  const auto refusal = asTouchpad(twoDevices);
  ASSERT_TRUE(refusal);
  EXPECT_NE(refusal->message.find("one device in a touchpad recording"), std::string::npos);
  // ... while a keyboard's may hold several.
  const std::string keys = libinputRecord(
      smallKeyboard(), {{100, tp::ev::key, 30, 1}, {100, tp::ev::syn, tp::syn::report, 0}});
  const auto second = asKeyboard(keys + keys.substr(keys.find("- node:")));
  // The message is read only when the expectation fails, which is when the optional holds a value.
  EXPECT_FALSE(second) << second->message;
}

}  // namespace
}  // namespace touchmute::linux_input
