/*
 * Connects the desktop to a command stream: install() hooks up the output and registers drive(),
 * which the application calls after launching. drive() takes one line at a time and passes it to
 * handle(), which echoes, parses and plays it before the next is read. Errors in a line are
 * reported and the loop goes on, while the end of input or a read failure quits through the
 * player.
 */
#include "platform/sim/console/console.h"

#include <cstring>
#include <string>

namespace touchmute::sim {

namespace {

// Decided by the first character that is not blank; a line of blanks is no comment.
bool isComment(std::string_view text) {
  for (const char c : text) {
    if (!isBlank(c)) return c == '#';
  }
  return false;
}

}  // namespace

Console::Console(SimDesktop& desktop, int inputFd, std::FILE* out, std::FILE* errors, bool echo)
    : desktop_(desktop),
      input_(inputFd),
      player_(desktop),
      out_(out),
      errors_(errors),
      echo_(echo) {}

void Console::install() {
  // Captures the stream by value, so this receiver does not depend on the console. The driver
  // below captures `this`, so the console must still exist when the application runs.
  desktop_.setOutputReceiver([out = out_](std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputc('\n', out);
    std::fflush(out);
  });
  desktop_.application().setDriver([this] { drive(); });
}

void Console::drive() {
  InputLine line;
  while (!desktop_.application().terminated()) {
    switch (input_.next(desktop_.loop(), line)) {
      case ConsoleInput::Status::line:
        handle(line);
        break;
      case ConsoleInput::Status::end:
        player_.quit();
        return;
      // The wait was interrupted, as terminate() does, so no quit is played here.
      case ConsoleInput::Status::stopped:
        return;
      case ConsoleInput::Status::failed:
        reportError(input_.nextNumber(),
                    std::string("cannot read the input: ") + std::strerror(input_.error()));
        player_.quit();
        return;
    }
  }
}

// A comment line as it stands; a command after "> ", its surrounding blanks trimmed and any
// inline comment kept; blank lines not at all.
void Console::echoLine(std::string_view text) {
  if (isComment(text)) {
    desktop_.output().line(text);
    return;
  }
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  if (begin == end) return;
  std::string shown = "> ";
  shown.append(text.substr(begin, end - begin));
  desktop_.output().line(shown);
}

void Console::handle(const InputLine& line) {
  if (echo_) echoLine(line.text);
  // The text of such a line is cut at the limit, and playing the rest could run a different
  // command. A long comment is dropped without an error.
  if (line.tooLong) {
    if (!isComment(line.text)) {
      reportError(line.number,
                  "line longer than " + std::to_string(LineSplitter::maxLineBytes) + " bytes");
    }
    return;
  }
  ParsedLine parsed = parser_.parse(line.text);
  if (!parsed.error.empty()) {
    reportError(line.number, parsed.error);
    return;
  }
  if (!parsed.command) return;
  if (const std::optional<std::string> error = player_.play(*parsed.command)) {
    reportError(line.number, *error);
  }
}

void Console::reportError(std::uint64_t line, std::string_view what) {
  // The precision bounds the read, because a string_view need not end in a null character.
  std::fprintf(errors_, "error: line %llu: %.*s\n", static_cast<unsigned long long>(line),
               static_cast<int>(what.size()), what.data());
  std::fflush(errors_);
}

}  // namespace touchmute::sim
