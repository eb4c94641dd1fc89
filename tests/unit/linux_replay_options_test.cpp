// The replay's command line: every option read as meant, times to the microsecond and negative
// ones allowed, the last @ splitting a keyboard's file from its offset, and each bad argument
// refused as `--option VALUE: what was expected`.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/replay/replay_options.h"

namespace touchmute::linux_input {
namespace {

// Puts a touchpad in front of the arguments, so that a case lists only the options it is about.
// The vector is taken by value because it is changed here.
ReplayOptions parse(std::vector<std::string> args) {
  args.insert(args.begin(), {"--touchpad", "pad.events"});
  return parseReplayOptions(args);
}

TEST(ReplayOptionsTest, EveryOptionIsReadAsMeant) {
  // Covers both ways of giving a value, as the next argument and joined by "=", as in
  // --window=750. In KEY_LEFTSHIFT:-0.5--0.1 the first and last dashes are signs and the one
  // between them separates the two times.
  const ReplayOptions o = parse({"--touchpad-desc",
                                 "pad.desc",
                                 "--keyboard",
                                 "me@home.events@-1.5",
                                 "--type",
                                 "0.1",
                                 "--type",
                                 "-0.25:KEY_B",
                                 "--hold",
                                 "KEY_LEFTSHIFT:-0.5--0.1",
                                 "--set",
                                 "0.3:windowMs=1500",
                                 "--set",
                                 "2:enabled=off",
                                 "--window=750",
                                 "--freeze",
                                 "off",
                                 "--block-scroll",
                                 "off",
                                 "--off",
                                 "--print-desc"});
  EXPECT_EQ(o.touchpad, "pad.events");
  EXPECT_EQ(o.touchpadDescription, "pad.desc");
  ASSERT_EQ(o.keyboards.size(), 1U);
  EXPECT_EQ(o.keyboards[0].path, "me@home.events");
  // Only the last @ splits, so the one in "me@home" stays in the path.
  EXPECT_EQ(o.keyboards[0].offsetUs, -1'500'000);
  // Each --type gives a press and a release, --hold the same, and each --set one entry: 4 + 2 + 2.
  ASSERT_EQ(o.scripted.size(), 8U);
  using K = ScriptedInput::Kind;
  // In the order of the command line, not of time: -250000 comes after 130000. A typed key is
  // released 30 ms after its press, and --type without a key means code 30, KEY_A.
  const struct {
    K kind;
    std::int64_t time;
    std::uint16_t code;
    std::int32_t value;
  } want[] = {{K::key, 100'000, 30, 1},    {K::key, 130'000, 30, 0},     {K::key, -250'000, 48, 1},
              {K::key, -220'000, 48, 0},   {K::key, -500'000, 42, 1},    {K::key, -100'000, 42, 0},
              {K::setting, 300'000, 0, 0}, {K::setting, 2'000'000, 0, 0}};
  for (std::size_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(o.scripted[i].kind, want[i].kind);
    EXPECT_EQ(o.scripted[i].timeUs, want[i].time);
    // Code and value have no meaning for a setting, so the zeros in the table are not compared.
    if (want[i].kind == K::key) {
      EXPECT_EQ(o.scripted[i].code, want[i].code);
      EXPECT_EQ(o.scripted[i].value, want[i].value);
    }
  }
  // The two --set options were given last, so they are entries 6 and 7.
  EXPECT_EQ(o.scripted[6].setting, SettingName::windowMs);
  EXPECT_EQ(o.scripted[6].settingValue, 1500);
  EXPECT_EQ(o.scripted[7].setting, SettingName::enabled);
  // A switch is carried as a number, with off as 0.
  EXPECT_EQ(o.scripted[7].settingValue, 0);
  // The starting settings come from --window, --freeze, --block-scroll and --off alone. The change
  // to 1500 at 0.3 s is only scripted, so windowMs is still 750 here.
  EXPECT_EQ(o.settings, (touchpad::TouchpadSettings{false, 750, false, false}));
  EXPECT_TRUE(o.printDescription);
  // Applying the scripted change to the starting settings takes the window from 750 to 1500.
  EXPECT_EQ(withChange(o.settings, o.scripted[6]).windowMs, 1500);
  EXPECT_FALSE(withChange(touchpad::TouchpadSettings{}, o.scripted[7]).enabled);
}

TEST(ReplayOptionsTest, DefaultsAreTheMacOsProgramsAndTimesRoundToTheMicrosecond) {
  // 1.0000004 s is 1000000.4 µs and rounds down, while 2.0000005 s is 2000000.5 µs and rounds up
  // to 2000001. A key may also be a plain number, and a time may carry a plus sign.
  const ReplayOptions o = parse({"--type", "1.0000004:17", "--type", "+2.0000005"});
  EXPECT_EQ(o.settings, touchpad::TouchpadSettings{});
  EXPECT_EQ(o.scripted[0].timeUs, 1'000'000);
  EXPECT_EQ(o.scripted[0].code, 17);
  // Entry 1 is the first key's release, so the second key's press is entry 2.
  EXPECT_EQ(o.scripted[2].timeUs, 2'000'001);
  EXPECT_FALSE(o.printDescription);
}

TEST(ReplayOptionsTest, BadArgumentsAreRefusedNamingOptionAndValue) {
  // Each message starts with the option and its value separated by a space, even when they were
  // joined by "=": --off=yes is reported as "--off yes". An option without a value is followed
  // directly by the colon.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--window", "60001"}, "--window 60001: a whole number of ms from 0 to 60000"},
      {{"--window", "-1"}, "--window -1: a whole number of ms from 0 to 60000"},
      {{"--window", "1.5"}, "--window 1.5: a whole number of ms from 0 to 60000"},
      {{"--freeze", "yes"}, "--freeze yes: on or off"},
      {{"--block-scroll", "1"}, "--block-scroll 1: on or off"},
      {{"--keyboard", "kbd.events"}, "--keyboard kbd.events: FILE@OFFSET"},
      {{"--keyboard", "kbd.events@soon"}, "--keyboard kbd.events@soon: FILE@OFFSET"},
      {{"--type", "x"}, "--type x: T[:KEY], T in seconds"},
      {{"--type", "0.1:KEY_NOPE"}, "--type 0.1:KEY_NOPE: T[:KEY], KEY a Linux key name"},
      {{"--hold", "KEY_A:1"}, "--hold KEY_A:1: KEY:T1-T2, T1 and T2 in seconds"},
      {{"--hold", "KEY_A:2-1"}, "--hold KEY_A:2-1: KEY:T1-T2 with T1 no later than T2"},
      {{"--hold", "SHIFT:1-2"}, "--hold SHIFT:1-2: KEY:T1-T2, KEY a Linux key name"},
      {{"--set", "1:windowMs=on"}, "--set 1:windowMs=on: windowMs=VALUE, a whole number"},
      {{"--set", "1:enabled=500"}, "--set 1:enabled=500: enabled=VALUE, on or off"},
      {{"--set", "1:speed=on"}, "--set 1:speed=on: T:NAME=VALUE"},
      {{"--set", "enabled=on"}, "--set enabled=on: T:NAME=VALUE"},
      {{"--off=yes"}, "--off yes: no value"},
      {{"--loud"}, "--loud: an option of touchmute-replay"},
      {{"--window"}, "--window: a value after it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      parse(c.args);
      // Reached only if nothing was thrown. It records the failure and lets the remaining cases
      // run.
      ADD_FAILURE() << "accepted";
    } catch (const CommandLineError& error) {
      // Compares the start of the message only, so more text may follow.
      EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0U) << error.what();
    }
  }
  try {
    // Calls the parser directly, because the helper above would supply the touchpad whose absence
    // is tested.
    parseReplayOptions(std::vector<std::string>{"--window", "500"});
    ADD_FAILURE() << "accepted without a touchpad";
  } catch (const CommandLineError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("--touchpad: ", 0), 0U) << error.what();
  }
}

}  // namespace
}  // namespace touchmute::linux_input
