// The answer to `help`: every command form it shows must be one the parser accepts, so the
// summary cannot drift from the console it describes, and it must keep its shape.
#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sim/console/console_help.h"
#include "platform/sim/console/console_parser.h"

namespace touchmute::sim {
namespace {

// The command forms: the lines before "Values:", each up to the blanks before its description.
std::vector<std::string> commandForms() {
  std::vector<std::string> forms;
  for (const std::string_view line : consoleHelp().subspan(1)) {
    if (line == "Values:") break;
    const std::string_view form = line.substr(2, line.find("  ", 2) - 2);
    forms.emplace_back(form);
  }
  return forms;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

// Every line the form stands for, with a sample in each place and each of `a|b` taken in turn.
std::vector<std::string> samples(std::string form) {
  replaceAll(form, "[MODS]", "cmd+shift");
  replaceAll(form, "[on DEVICE]", "on mouse");
  replaceAll(form, "[> ITEM]", "> 400 ms");
  replaceAll(form, "[KEY]", "windowMs");
  replaceAll(form, "[WORD...]", "com.apple.Terminal com.apple.Safari");
  const std::map<std::string, std::string, std::less<>> placeholders{
      {"BUTTON", "right"},   {"DX", "3"},          {"DY", "-2.5"},
      {"KIND", "swipe"},     {"DURATION", "1.5s"}, {"TITLE", "Delay After Typing"},
      {"STATUS", "enabled"}, {"KEY", "windowMs"},  {"N", "-7"},
      {"TEXT", "a note"},    {"NAME", "Steam"},    {"BUNDLE-ID", "com.valvesoftware.steam"},
  };
  std::vector<std::string> lines{""};
  LineWords words;
  words.split(form);
  for (const std::string_view word : words.words()) {
    std::vector<std::string> choices;
    if (const auto sample = placeholders.find(word); sample != placeholders.end()) {
      choices.push_back(sample->second);
    } else {
      for (std::size_t begin = 0, bar = 0; bar != std::string_view::npos; begin = bar + 1) {
        bar = word.find('|', begin);
        choices.emplace_back(word.substr(begin, bar - begin));
      }
    }
    std::vector<std::string> longer;
    for (const std::string& line : lines) {
      for (const std::string& choice : choices) longer.push_back(line + " " + choice);
    }
    lines = std::move(longer);
  }
  return lines;
}

// Every form it shows parses, and together they reach every kind of command: one missing from
// the summary fails here.
TEST(ConsoleHelp, EveryCommandFormItShowsIsOneTheParserAcceptsAndEveryKindHasOne) {
  std::set<CommandKind> shown;
  CommandParser parser;
  for (const std::string& form : commandForms()) {
    for (const std::string& line : samples(form)) {
      EXPECT_EQ(line.find_first_of("[]"), std::string::npos) << form << ": " << line;
      const ParsedLine parsed = parser.parse(line);
      EXPECT_EQ(parsed.error, "") << form << ": " << line;
      EXPECT_TRUE(parsed.command.has_value()) << form << ": " << line;
      if (parsed.command) shown.insert(parsed.command->kind);
    }
  }
  for (std::size_t kind = 0; kind < commandKindCount; ++kind) {
    EXPECT_TRUE(shown.contains(static_cast<CommandKind>(kind))) << "command kind " << kind;
  }
}

TEST(ConsoleHelp, NarrowLinesEndingWithItsOnlyEmptyLine) {
  const auto lines = consoleHelp();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "");
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_NE(lines[i], "") << "line " << i;
    EXPECT_LT(lines[i].size(), 80u) << lines[i];
  }
}

}  // namespace
}  // namespace touchmute::sim
