// The manual pages against the programs they describe: every option each program's --help
// lists, every command touchmutectl's help lists, every field the daemon's status carries and
// every exit status has its entry, and no entry names a command that is gone. A page that falls
// behind its program fails here, not in a user's hands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/linux/ctl/ctl_arguments.h"
#include "platform/linux/ctl/ctl_exit.h"
#include "tests/linux_daemon/daemon_harness.h"

namespace touchmute::daemon::testing {
namespace {

std::string readPage(const std::string& name) {
  std::ifstream in(std::string(TOUCHMUTE_MAN_DIR) + "/" + name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The words of a roff line as they print: the macro, quotes, font changes and escapes gone.
std::vector<std::string> printedWords(std::string line) {
  if (line.starts_with("."))
    line.erase(0, line.find(' ') == std::string::npos ? line.size() : line.find(' '));
  std::string plain;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      if (line[i + 1] == '-') plain += '-';
      if (line[i + 1] == 'f' && i + 2 < line.size()) i += 1;  // \fB, \fR, \fI
      i += 1;
      continue;
    }
    plain += line[i];
  }
  std::vector<std::string> words;
  std::string word;
  for (const char c : plain + " ") {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

// The tag lines (the line after each .TP) of one section, as printed words.
std::vector<std::vector<std::string>> sectionTags(const std::string& page,
                                                  const std::string& section) {
  std::vector<std::vector<std::string>> tags;
  std::istringstream lines(page);
  bool inside = false, tagNext = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(".SH ")) {
      inside = line == ".SH " + section;
      continue;
    }
    if (!inside) continue;
    if (tagNext) tags.push_back(printedWords(line));
    tagNext = line == ".TP";
  }
  return tags;
}

std::set<std::string> allWords(const std::vector<std::vector<std::string>>& tags) {
  std::set<std::string> words;
  for (const auto& tag : tags) words.insert(tag.begin(), tag.end());
  return words;
}

// The commands touchmutectl --help lists, each line's first word after "commands:".
std::vector<std::string> listedCommands() {
  std::vector<std::string> commands;
  std::istringstream lines(ctlHelp("").value_or(""));
  bool inside = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == "commands:")
      inside = true;
    else if (line.empty() || line[0] != ' ')
      inside = inside && line.empty();
    else if (inside)
      commands.push_back(printedWords(line).front());
  }
  return commands;
}

// Every key of an object, and of the objects in it and in its arrays, as the status nests them.
void collectKeys(const nlohmann::json& json, std::set<std::string>& keys) {
  if (json.is_array())
    for (const nlohmann::json& item : json) collectKeys(item, keys);
  if (!json.is_object()) return;
  for (const auto& [key, value] : json.items()) {
    keys.insert(key);
    collectKeys(value, keys);
  }
}

TEST(TouchmutectlPage, HasAnEntryForEveryCommandAndNoneForACommandThatIsGone) {
  const std::string page = readPage("touchmutectl.1");
  ASSERT_FALSE(page.empty()) << "no touchmutectl.1 in " << TOUCHMUTE_MAN_DIR;
  const auto tags = sectionTags(page, "COMMANDS");
  const std::set<std::string> documented = allWords(tags);
  const std::vector<std::string> commands = listedCommands();
  ASSERT_FALSE(commands.empty());
  for (const std::string& command : commands)
    EXPECT_TRUE(documented.contains(command)) << "touchmutectl.1 does not document " << command;
  for (const auto& tag : tags) {
    ASSERT_FALSE(tag.empty());
    EXPECT_TRUE(ctlHelp(tag.front()).has_value())
        << "touchmutectl.1 documents \"" << tag.front() << "\", which touchmutectl does not know";
  }
  // The settings' own names, which the help names as commands too.
  for (const char* alias : {"windowMs", "blockCursor", "blockScroll"}) {
    EXPECT_TRUE(ctlHelp(alias).has_value()) << alias;
    EXPECT_NE(page.find(std::string(".B ") + alias), std::string::npos)
        << "touchmutectl.1 does not name the alias " << alias;
  }
}

TEST(TouchmutectlPage, DocumentsEveryFieldOfTheStatusAndEveryExitStatus) {
  // A daemon with a pad and a keyboard, so that the touchpad's own fields are there too, one
  // choice made of each kind and a hold taken, asked by root, so that no field is left out for
  // being empty or root's alone.
  DaemonHarness h(1'000'000'000);
  h.host.add(synapticsPad("/dev/input/event5", "button-rpress", 1'001'000'000), false);
  h.host.add(typingKeyboard("/dev/input/event3", "AT Translated Set 2 keyboard", {1'000'900'000}),
             false);
  h.start();
  h.runUntil(1'000'950'000);
  h.daemon->handle("set leftOutKeyboard Foot Pedal", asRoot);
  const ControlAnswer held = h.daemon->handle("hold gamemode", asMember);
  const nlohmann::json status = nlohmann::json::parse(h.daemon->handle("status", asRoot).text);
  held.released();
  ASSERT_TRUE(status["touchpad"].is_object());
  std::set<std::string> keys;
  collectKeys(status, keys);

  const std::string page = readPage("touchmutectl.1");
  const std::set<std::string> fields = allWords(sectionTags(page, "STATUS FIELDS"));
  for (const std::string& key : keys)
    EXPECT_TRUE(fields.contains(key)) << "touchmutectl.1 does not document the field " << key;

  const std::set<std::string> statuses = allWords(sectionTags(page, "EXIT STATUS"));
  for (const int code : {ctl_exit::ok, ctl_exit::failed, ctl_exit::usage, ctl_exit::notFiltering,
                         ctl_exit::notRunning, ctl_exit::denied})
    EXPECT_TRUE(statuses.contains(std::to_string(code)))
        << "touchmutectl.1 does not document the exit status " << code;
}

// What a program prints for --help; its path quoted for the shell, as a checkout's may hold a
// space.
std::string helpOf(const std::string& program) {
  std::string command = "'";
  for (const char c : program) command += c == '\'' ? std::string("'\\''") : std::string(1, c);
  command += "' --help";
  std::string text;
  if (std::FILE* out = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
      text.append(buffer, got);
    ::pclose(out);
  }
  return text;
}

TEST(ManPages, DocumentEveryOptionTheirProgramTakes) {
  const std::vector<std::pair<const char*, const char*>> programs{
      {TOUCHMUTECTL_PATH, "touchmutectl.1"},
      {TOUCHMUTED_PATH, "touchmuted.8"},
      {TOUCHMUTE_INDICATOR_PATH, "touchmute-indicator.1"},
  };
  for (const auto& [program, file] : programs) {
    // touchmutectl's own options follow its commands, whose arguments its page gives apart.
    std::string help = helpOf(program);
    if (const std::size_t own = help.find("\noptions:\n"); own != std::string::npos)
      help.erase(0, own);
    const std::set<std::string> documented = allWords(sectionTags(readPage(file), "OPTIONS"));
    std::set<std::string> options;
    for (const std::string& word : printedWords(help))
      if (word.starts_with("-") && word.size() > 1) options.insert(word);
    EXPECT_FALSE(options.empty()) << program << " --help lists no option";
    for (const std::string& option : options)
      EXPECT_TRUE(documented.contains(option)) << file << " does not document " << option;
  }
}

TEST(ManPages, EachCitesTheOthers) {
  const std::vector<std::pair<const char*, const char*>> pages{
      {"touchmutectl.1", "touchmutectl"},
      {"touchmuted.8", "touchmuted"},
      {"touchmute-indicator.1", "touchmute\\-indicator"},
  };
  for (const auto& [file, _] : pages) {
    const std::string page = readPage(file);
    const std::string seeAlso = page.substr(std::min(page.find(".SH SEE ALSO"), page.size()));
    for (const auto& [other, name] : pages) {
      if (std::string(other) == file) continue;
      EXPECT_NE(seeAlso.find(std::string(".BR ") + name + " ("), std::string::npos)
          << file << " does not cite " << other;
    }
  }
}

}  // namespace
}  // namespace touchmute::daemon::testing
