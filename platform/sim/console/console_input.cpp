/*
 * Turns a byte stream into numbered lines. ConsoleInput hands out the lines already buffered, and
 * only when none is left waits in the run loop and reads another chunk into the LineSplitter. The
 * splitter keeps an unfinished line until its line feed or the end of input arrives, and caps how
 * much of an overlong one it stores.
 */
#include "platform/sim/console/console_input.h"

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace touchmute::sim {

namespace {

constexpr std::size_t chunkBytes = 64 * 1024;

}  // namespace

void LineSplitter::append(std::string_view bytes) {
  // What was handed out goes; the current line moves to the front.
  if (begin_ > 0) {
    // Ends the views handed out earlier, which point into this buffer. Erasing here rather than
    // after each line moves the remaining bytes once per chunk.
    buffer_.erase(0, begin_);
    scanned_ -= begin_;
    begin_ = 0;
  }
  // The rest of an overlong line is dropped, but its line feed is kept so that next() can finish
  // the line. With a limit of 4, "abcdefg" is stored as "abcd"; a following "hi\nx" leaves
  // "abcd\nx", and "abcd" comes out marked too long.
  if (skipping_) {
    const std::size_t feed = bytes.find('\n');
    if (feed == std::string_view::npos) return;
    bytes.remove_prefix(feed);
  }
  buffer_.append(bytes);
}

InputLine LineSplitter::take(std::size_t end) {
  InputLine line;
  line.number = ++number_;
  const std::size_t length = end - begin_;
  // A line already cut has exactly the maximum length, so the length alone would not show it.
  line.tooLong = skipping_ || length > maxLineBytes;
  line.text = std::string_view(buffer_).substr(begin_, std::min(length, maxLineBytes));
  skipping_ = false;
  return line;
}

bool LineSplitter::next(InputLine& line) {
  const std::size_t feed = buffer_.find('\n', scanned_);
  if (feed == std::string::npos) {
    // Remembers what was searched, so a line arriving in pieces is not scanned from its start each
    // time.
    scanned_ = buffer_.size();
    if (scanned_ - begin_ > maxLineBytes) {
      buffer_.resize(begin_ + maxLineBytes);
      scanned_ = buffer_.size();
      skipping_ = true;
    }
    return false;
  }
  line = take(feed);
  begin_ = feed + 1;
  scanned_ = begin_;
  return true;
}

bool LineSplitter::finish(InputLine& line) {
  // Input that ends in a line feed leaves nothing over and gives no extra empty line; an
  // unterminated last line still counts.
  if (begin_ == buffer_.size() && !skipping_) return false;
  line = take(buffer_.size());
  begin_ = buffer_.size();
  scanned_ = begin_;
  return true;
}

ConsoleInput::ConsoleInput(int fd) : fd_(fd), chunk_(chunkBytes) {}

ConsoleInput::Status ConsoleInput::next(SimRunLoop& loop, InputLine& line) {
  while (true) {
    if (splitter_.next(line)) {
      lines_ = line.number;
      return Status::line;
    }
    // The flag stays set, so after the leftover line the next call reports the end without reading
    // again.
    if (ended_) {
      if (!splitter_.finish(line)) return Status::end;
      lines_ = line.number;
      return Status::line;
    }
    switch (loop.waitUntilReadable(fd_)) {
      case SimRunLoop::WaitResult::readable:
        break;
      case SimRunLoop::WaitResult::interrupted:
        return Status::stopped;
      case SimRunLoop::WaitResult::failed:
        error_ = errno;
        return Status::failed;
    }
    // Zero bytes mean the end of input. EINTR and EAGAIN are no failures: the loop goes back to
    // waiting.
    const ssize_t count = ::read(fd_, chunk_.data(), chunk_.size());
    if (count > 0) {
      splitter_.append(std::string_view(chunk_.data(), static_cast<std::size_t>(count)));
    } else if (count == 0) {
      ended_ = true;
    } else if (errno != EINTR && errno != EAGAIN) {
      error_ = errno;
      return Status::failed;
    }
  }
}

}  // namespace touchmute::sim
