// The simulated desktop's command-line options: each sets up its part of the world, and anything
// else is a one-line error.
#include <vector>

#include <gtest/gtest.h>

#include "platform/sim/console/console_options.h"

namespace touchmute::sim {
namespace {

// Turns lists of option words into ConsoleOptions and checks the resulting action and settings.
// The helper passes the options alone, without a program name in front. The tests go from the
// defaults, through one command line that sets everything, to the words that stop the reading
// early or make it fail. On failure the action is error and the message is in the error field.
ConsoleOptions parse(std::vector<const char*> arguments) {
  return parseConsoleOptions(arguments);
}

TEST(ConsoleOptions, NoOptionsRunInRealTimeFromStandardInputOnAnUntrustedDesktop) {
  const ConsoleOptions options = parse({});
  EXPECT_EQ(options.action, ConsoleOptions::Action::run);
  EXPECT_FALSE(options.desktop.virtualTime);
  EXPECT_FALSE(options.desktop.trusted);
  EXPECT_EQ(options.desktop.inputMonitoring, InputMonitoring::undetermined);
  EXPECT_EQ(options.desktop.bundlePath, "/Applications/TouchMute.app");
  EXPECT_FALSE(options.desktop.tapRefuse);
  EXPECT_FALSE(options.desktop.tapRefuseHid);
  EXPECT_FALSE(options.desktop.loginFail);
  // No path at all, rather than an empty one, means that no script was named.
  EXPECT_FALSE(options.scriptPath.has_value());
  EXPECT_FALSE(options.echo);
}

TEST(ConsoleOptions, EveryOptionSetsItsPart) {
  // Putting everything on one line also checks that an option with a value takes exactly one word.
  // If "--script" left "demo.tm" behind, that word would be a stray argument and the action would
  // be error.
  const ConsoleOptions options =
      parse({"--virtual-time", "--trusted", "--input-monitoring", "denied", "--bundle",
             "/Users/me/TouchMute.app", "--tap-refuse", "--tap-refuse-hid", "--login-fail",
             "--script", "demo.tm", "--echo"});
  EXPECT_EQ(options.action, ConsoleOptions::Action::run);
  EXPECT_TRUE(options.desktop.virtualTime);
  EXPECT_TRUE(options.desktop.trusted);
  EXPECT_EQ(options.desktop.inputMonitoring, InputMonitoring::denied);
  EXPECT_EQ(options.desktop.bundlePath, "/Users/me/TouchMute.app");
  EXPECT_TRUE(options.desktop.tapRefuse);
  EXPECT_TRUE(options.desktop.tapRefuseHid);
  EXPECT_TRUE(options.desktop.loginFail);
  EXPECT_EQ(options.scriptPath, "demo.tm");
  EXPECT_TRUE(options.echo);
  // Both "denied" and "granted" differ from the default, undetermined, so neither check passes if
  // the value word is ignored.
  EXPECT_EQ(parse({"--input-monitoring", "granted"}).desktop.inputMonitoring,
            InputMonitoring::granted);
}

TEST(ConsoleOptions, HelpAndVersionEndTheReading) {
  // "--bogus" would be an error if it were read, so this result shows that reading stops at
  // "--help".
  EXPECT_EQ(parse({"--trusted", "--help", "--bogus"}).action, ConsoleOptions::Action::help);
  EXPECT_EQ(parse({"--version"}).action, ConsoleOptions::Action::version);
}

TEST(ConsoleOptions, UnknownOptionsMissingValuesAndStrayArgumentsAreErrors) {
  // A value can be missing after a valid option too, as with "--bundle" here. No list may be
  // empty, since the loop prints its front element.
  const std::vector<std::vector<const char*>> bad = {
      {"--turbo"},
      {"-t"},
      {"--script"},
      {"--trusted", "--bundle"},
      {"--input-monitoring"},
      {"--input-monitoring", "maybe"},
      {"demo.tm"},
  };
  for (const auto& arguments : bad) {
    const ConsoleOptions options = parse(arguments);
    EXPECT_EQ(options.action, ConsoleOptions::Action::error) << arguments.front();
    EXPECT_NE(options.error, "");
    EXPECT_EQ(options.error.find('\n'), std::string::npos);
  }
  EXPECT_EQ(parse({"--turbo"}).error, "unknown option '--turbo'");
  EXPECT_EQ(parse({"--script"}).error, "option --script needs a value");
}

}  // namespace
}  // namespace touchmute::sim
