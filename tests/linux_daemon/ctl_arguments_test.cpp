// touchmutectl's command line and what it makes of a status: each command and each mistake,
// and the verdict that gives status its first line and its exit status.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/linux/ctl/ctl_arguments.h"
#include "platform/linux/ctl/status_text.h"

namespace touchmute::daemon::testing {
namespace {

using Verb = CtlCommand::Verb;

// Each row's words go through parseCtlArguments once. A row with a request must parse, and its
// verb and request must match in full; a row whose request is null must be refused with its error
// text.
TEST(CtlArguments, EachCommandAndEachMistake) {
  struct Case {
    std::vector<std::string_view> args;
    // Not read in refused rows, where it only fills its place in the row.
    Verb verb;
    const char* request;  // nullptr: refused, with `error` in its one line
    // A part of the expected message, not the whole: "not \"11s\"" pins only that the bad value is
    // quoted back. Accepted rows leave it empty and it is not read.
    const char* error;
  };
  // Lengths reach the request as whole milliseconds, so "1.25s" becomes 1250, and the unit may be
  // joined on, spaced within one word or a word of its own. A bare number counts as milliseconds.
  // The toggle, show and doctor rows all carry the request "status" and are told apart by their
  // verb alone.
  const std::vector<Case> cases{
      {{"status"}, Verb::request, "status", ""},
      {{"status", "--json"}, Verb::request, "status", ""},
      {{"on"}, Verb::request, "set enabled on", ""},
      {{"off"}, Verb::request, "set enabled off", ""},
      {{"toggle"}, Verb::toggle, "status", ""},
      {{"window", "2s"}, Verb::request, "set windowMs 2000", ""},
      {{"window", "1.25s"}, Verb::request, "set windowMs 1250", ""},
      {{"window", "500", "ms"}, Verb::request, "set windowMs 500", ""},
      {{"window", "2 s"}, Verb::request, "set windowMs 2000", ""},
      {{"window", "120"}, Verb::request, "set windowMs 120", ""},
      {{"window"}, Verb::show, "status", ""},
      {{"freeze"}, Verb::show, "status", ""},
      {{"freeze", "off"}, Verb::request, "set blockCursor off", ""},
      {{"block-scroll", "on"}, Verb::request, "set blockScroll on", ""},
      // The settings' own names, as status --json and the settings file spell them.
      {{"blockScroll", "off"}, Verb::request, "set blockScroll off", ""},
      {{"blockCursor", "on"}, Verb::request, "set blockCursor on", ""},
      {{"windowMs", "750"}, Verb::request, "set windowMs 750", ""},
      {{"enabled", "off"}, Verb::request, "set enabled off", ""},
      {{"enabled"}, Verb::show, "status", ""},
      {{"test"}, Verb::request, "test 5000", ""},
      {{"test", "2s"}, Verb::request, "test 2000", ""},
      {{"monitor", "--json", "--follow"}, Verb::monitor, "monitor", ""},
      {{"reload"}, Verb::request, "reload", ""},
      {{"devices"}, Verb::devices, "devices", ""},
      {{"touchpad", "Apple", "Magic", "Trackpad"},
       Verb::request,
       "set touchpad Apple Magic Trackpad",
       ""},
      {{"touchpad", "--built-in"}, Verb::request, "set touchpad", ""},
      {{"touchpad"}, Verb::show, "status", ""},
      {{"leave-out", "USB Foot Pedal"}, Verb::request, "set leftOutKeyboard USB Foot Pedal", ""},
      {{"leave-out", "--none"}, Verb::request, "set leftOutKeyboard", ""},
      {{"doctor"}, Verb::doctor, "status", ""},
      {{"--socket", "/tmp/x", "status"}, Verb::request, "status", ""},
      {{"status", "--socket=/tmp/x"}, Verb::request, "status", ""},
      {{}, Verb::request, nullptr, "no command given; try \"touchmutectl --help\""},
      {{"window", "50ms"}, Verb::request, nullptr, "window takes a length from 100 ms to 10 s"},
      {{"window", "11s"}, Verb::request, nullptr, "not \"11s\""},
      {{"window", "1.2345s"}, Verb::request, nullptr, "not \"1.2345s\""},
      {{"freeze", "yes"},
       Verb::request,
       nullptr,
       "freeze takes on or off, not \"yes\"; try \"touchmutectl help freeze\""},
      {{"status", "--yaml"},
       Verb::request,
       nullptr,
       "\"status\" does not take \"--yaml\"; try \"touchmutectl help status\""},
      {{"on", "now"}, Verb::request, nullptr, "\"on\" does not take \"now\""},
      {{"--socket"}, Verb::request, nullptr, "--socket needs a path"},
      {{"--socket="}, Verb::request, nullptr, "--socket needs a path"},
      {{"stauts"},
       Verb::request,
       nullptr,
       "unknown command \"stauts\" (did you mean \"status\"?); try \"touchmutectl --help\""},
      {{"relaod"}, Verb::request, nullptr, "unknown command \"relaod\" (did you mean \"reload\"?)"},
      {{"xyzzy"}, Verb::request, nullptr, "unknown command \"xyzzy\"; try"},
      {{"hold"}, Verb::request, nullptr, "\"hold\" needs a command to run"},
  };
  for (const Case& c : cases) {
    // Fresh for each row, so a message left by an earlier refusal cannot satisfy a later one.
    std::string error;
    const std::optional<CtlCommand> command = parseCtlArguments(c.args, error);
    std::string shown;
    // The rows have no names, so the joined words are what tells which one failed.
    for (const std::string_view a : c.args) shown += std::string(a) + " ";
    // This choice must come before the comparison of requests, since a null pointer cannot be
    // compared as text.
    if (c.request == nullptr) {
      EXPECT_FALSE(command.has_value()) << shown;
      EXPECT_NE(error.find(c.error), std::string::npos) << shown << ": " << error;
      // One line, never the whole usage.
      EXPECT_EQ(error.find('\n'), std::string::npos) << error;
      EXPECT_EQ(error.find("usage:"), std::string::npos) << error;
    } else {
      // Ends the whole test on failure, as the lines below read through the optional and an empty
      // one must not be dereferenced.
      ASSERT_TRUE(command.has_value()) << shown << ": " << error;
      EXPECT_EQ(command->verb, c.verb) << shown;
      EXPECT_EQ(command->request, c.request) << shown;
    }
  }
}

// A help or version flag wins over the command it stands with, wherever it comes, except after the
// "--" of a hold.
TEST(CtlArguments, HelpAndVersionAnywhereAndTheHeldCommandKeptWhole) {
  struct Case {
    std::vector<std::string_view> args;
    Verb verb;
    // The command the help is about; empty when none is named, and for the version.
    const char* topic;
  };
  // The topic is the command word, not simply the first one: "--socket=/x status --help" gives
  // "status". A length before -h does not hide the topic either.
  const std::vector<Case> cases{
      {{"--help"}, Verb::help, ""},
      {{"-h"}, Verb::help, ""},
      {{"help"}, Verb::help, ""},
      {{"help", "window"}, Verb::help, "window"},
      {{"window", "--help"}, Verb::help, "window"},
      {{"window", "1.6s", "-h"}, Verb::help, "window"},
      {{"--socket=/x", "status", "--help"}, Verb::help, "status"},
      {{"status", "--version"}, Verb::version, ""},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::optional<CtlCommand> command = parseCtlArguments(c.args, error);
    ASSERT_TRUE(command.has_value()) << error;
    EXPECT_EQ(command->verb, c.verb);
    EXPECT_EQ(command->topic, c.topic);
  }
  std::string error;
  // A misspelt help topic is refused with the same kind of suggestion as a misspelt command.
  EXPECT_FALSE(parseCtlArguments(std::vector<std::string_view>{"help", "stauts"}, error));
  EXPECT_NE(error.find("did you mean \"status\""), std::string::npos) << error;

  // What follows "--" belongs to the held command, its own --help and --version included.
  const std::vector<std::string_view> hold{"--socket", "/s", "hold", "--", "game", "--help", "-v"};
  const std::optional<CtlCommand> held = parseCtlArguments(hold, error);
  ASSERT_TRUE(held.has_value()) << error;
  // The words after "--" include --help, so any verb but hold would mean the search for flags ran
  // past the separator.
  EXPECT_EQ(held->verb, Verb::hold);
  EXPECT_EQ(held->socketPath, "/s");
  // The separator itself is dropped: of the seven words given, the last three are kept, in order.
  EXPECT_EQ(held->held, (std::vector<std::string>{"game", "--help", "-v"}));

  ASSERT_TRUE(ctlHelp("").has_value());
  // Position 0 means the text starts with "usage:"; a missing word would give npos and fail too.
  EXPECT_EQ(ctlHelp("").value().find("usage:"), 0u);
  EXPECT_NE(ctlHelp("window").value().find("window [LENGTH]"), std::string::npos);
  EXPECT_FALSE(ctlHelp("stauts").has_value());
}

TEST(StatusVerdict, FilteringOnlyWhenGrabbedOnAndNotHeld) {
  // The touchpad of the working status, which stands in each row that does not replace it.
  const nlohmann::json grabbed{
      {"name", "Pad"}, {"devnode", "/dev/input/event5"}, {"state", "grabbed"}};
  struct Case {
    // Laid over a status that is filtering, so each row after the first shows what one changed key
    // does to the verdict.
    nlohmann::json change;
    bool filtering;
    // Only the start of the headline, so the advice that ends it may be cut short here.
    const char* headline;
  };
  // The first row needs an explicit empty object, because a default json value is null and update
  // throws on that.
  const std::vector<Case> cases{
      {nlohmann::json::object(), true, "filtering: Pad is guarded while you type"},
      {{{"enabled", false}}, false, "not filtering: TouchMute is off; turn it on with"},
      {{{"held", true}}, false, "not filtering: paused while a program holds TouchMute off"},
      {{{"touchpad", nullptr}},
       false,
       "not filtering: no touchpad found; see `touchmutectl doctor`"},
      {{{"touchpad", {{"name", "Pad"}, {"devnode", "/dev/x"}, {"state", "waiting-quiet"}}}},
       false,
       "not filtering: waiting for nothing to touch the touchpad; see `touchmutectl doctor`"},
      {{{"touchpad",
         {{"name", "Pad"},
          {"devnode", "/dev/x"},
          {"state", "retrying"},
          {"reason", "cannot grab it: Device or resource busy"}}}},
       false,
       "not filtering: cannot grab it: Device or resource busy; see"},
  };
  for (const Case& c : cases) {
    // Built anew for each row, so one row's change does not carry into the next.
    nlohmann::json status{{"enabled", true}, {"windowMs", 500}, {"touchpad", grabbed}};
    // Replaces whole top-level values without merging inside them, which is why the touchpad rows
    // repeat name and devnode. A null is stored as the value; it does not remove the key.
    status.update(c.change);
    const std::optional<StatusVerdict> verdict = statusVerdict(status);
    ASSERT_TRUE(verdict.has_value()) << status.dump();
    EXPECT_EQ(verdict->filtering, c.filtering) << status.dump();
    EXPECT_EQ(verdict->headline.find(c.headline), 0u) << verdict->headline;
  }
  // An error reply holds no status, so there is no verdict at all, which differs from a verdict of
  // not filtering.
  EXPECT_FALSE(statusVerdict(nlohmann::json{{"error", "too many clients"}}).has_value());
}

}  // namespace
}  // namespace touchmute::daemon::testing
