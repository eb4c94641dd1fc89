// The console's input: lines cut correctly across reads, a line too long kept only in its
// beginning while the rest is skipped, and a pipe read to its end through the run loop.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/sim/console/console_input.h"

namespace touchmute::sim {
namespace {

// Feeds byte chunks to a LineSplitter and checks the numbered lines that come out, then reads a
// real pipe to its end through ConsoleInput. The splitter tests alternate append and drain, so
// each drain shows just the lines completed by that point. finish comes last, because it hands out
// the rest that no line feed ended. Seen holds its own copy of a line's text, so results can be
// compared by value.
struct Seen {
  std::uint64_t number;
  std::string text;
  bool tooLong;
  bool operator==(const Seen&) const = default;
};

std::vector<Seen> drain(LineSplitter& splitter) {
  std::vector<Seen> seen;
  InputLine line;
  while (splitter.next(line)) seen.push_back({line.number, std::string(line.text), line.tooLong});
  return seen;
}

TEST(LineSplitter, LinesCutAcrossAppendsAndTheLastNeedsNoLineFeed) {
  LineSplitter splitter;
  // "cli" has no line feed yet, so it is held back until the next append completes it as "click
  // left".
  splitter.append("key\ncli");
  EXPECT_EQ(drain(splitter), (std::vector<Seen>{{1, "key", false}}));
  splitter.append("ck left\n\nwa");
  EXPECT_EQ(drain(splitter), (std::vector<Seen>{{2, "click left", false}, {3, "", false}}));
  splitter.append("it 1s");
  EXPECT_TRUE(drain(splitter).empty());
  InputLine last;
  ASSERT_TRUE(splitter.finish(last));
  EXPECT_EQ(last.number, 4u);
  EXPECT_EQ(last.text, "wait 1s");
  EXPECT_FALSE(splitter.finish(last));
}

TEST(LineSplitter, ALineTooLongKeepsItsBeginningAndTheNextLineItsNumber) {
  constexpr std::size_t max = LineSplitter::maxLineBytes;
  LineSplitter splitter;
  // A text of exactly max bytes still fits: the line feed is not counted.
  splitter.append(std::string(max, 'a') + "\n");
  EXPECT_EQ(drain(splitter), (std::vector<Seen>{{1, std::string(max, 'a'), false}}));

  // A megabyte in many reads, without a line feed until the end.
  splitter.append("#");
  // Draining after each append checks that the skipped part does not come out as lines of its own.
  for (int i = 0; i < 64; ++i) {
    splitter.append(std::string(16 * 1024, 'b'));
    EXPECT_TRUE(drain(splitter).empty());
  }
  splitter.append("b\ncursor\n");
  const std::vector<Seen> seen = drain(splitter);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].number, 2u);
  EXPECT_TRUE(seen[0].tooLong);
  // The '#' takes one of the max bytes kept.
  EXPECT_EQ(seen[0].text, "#" + std::string(max - 1, 'b'));
  EXPECT_EQ(seen[1], (Seen{3, "cursor", false}));

  splitter.append(std::string(max + 1, 'c') + "\nkey\n");
  const std::vector<Seen> more = drain(splitter);
  ASSERT_EQ(more.size(), 2u);
  EXPECT_TRUE(more[0].tooLong);
  EXPECT_EQ(more[0].text.size(), max);
  EXPECT_EQ(more[1], (Seen{5, "key", false}));
}

TEST(LineSplitter, AnEndlessLineAtTheEndOfInputIsOneLineTooLong) {
  LineSplitter splitter;
  for (int i = 0; i < 8; ++i) splitter.append(std::string(LineSplitter::maxLineBytes, 'z'));
  EXPECT_TRUE(drain(splitter).empty());
  InputLine last;
  ASSERT_TRUE(splitter.finish(last));
  EXPECT_TRUE(last.tooLong);
  EXPECT_EQ(last.text.size(), LineSplitter::maxLineBytes);
  EXPECT_FALSE(splitter.finish(last));
}

TEST(ConsoleInput, ReadsAPipeToItsEndThroughTheRunLoop) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string bytes = "key\r\n\n# note\nwait 1s";
  // The 20 bytes fit in the pipe's buffer, so the write needs no reader yet. Closing the write end
  // afterwards is what lets the reader reach the end of input.
  ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fds[1]);

  SimClock clock(true);
  SimRunLoop loop(clock);
  bool served = false;
  loop.async([&] { served = true; });
  ConsoleInput input(fds[0]);
  std::vector<std::string> lines;
  InputLine line;
  while (input.next(loop, line) == ConsoleInput::Status::line) lines.emplace_back(line.text);
  ::close(fds[0]);

  EXPECT_TRUE(served);  // queued work runs while the console waits for input
  // The carriage return is left in the text here; splitting into words treats it as a blank.
  EXPECT_EQ(lines, (std::vector<std::string>{"key\r", "", "# note", "wait 1s"}));
  EXPECT_EQ(input.nextNumber(), 5u);
}

}  // namespace
}  // namespace touchmute::sim
