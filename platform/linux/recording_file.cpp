/*
 * Loads a file whole, picks one of two readers by its first meaningful line, and puts the
 * recordings through the checks before handing them on. readRecordingFile only loads and reads;
 * readTouchpad and readKeyboards call it and then apply the refusals, so code that needs checked
 * events must go through those two. UnreadableFile means the bytes could not be had,
 * RecordingError that their content was refused.
 */
#include "platform/linux/recording_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "platform/linux/evemu_reader.h"
#include "platform/linux/libinput_record_reader.h"
#include "platform/linux/recording_checks.h"
#include "platform/linux/recording_error.h"

namespace touchmute::linux_input {

namespace {

// evemu text opens, after its comments, with a line such as "N: name" or "E: ..."; a
// libinput recording with "version: 1".
bool looksLikeEvemu(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    // The first line that is neither blank nor a comment decides: "N: pad" gives true, "version:
    // 1" gives false for its lowercase letter. A lone "\r" is a blank line in a file with CRLF
    // endings.
    if (!line.empty() && line.front() != '#' && line != "\r")
      return line.size() >= 2 && line[0] >= 'A' && line[0] <= 'Z' && line[1] == ':';
    start = end + 1;
  }
  return true;  // nothing but comments: evemu's reader says what is missing
}

[[noreturn]] void noDescription(const Recording& recording) {
  const int line = recording.eventLines.empty() ? 1 : recording.eventLines.front();
  throw RecordingError(recording.file, line,
                       "a description (N:, I:, P:, B:, A: lines) before the events");
}

Recording onlyDevice(std::vector<Recording> devices, const std::string& role) {
  if (devices.size() != 1)
    throw RecordingError(devices[1].file, devices[1].descriptionLine,
                         "one device in a " + role + " recording");
  return std::move(devices.front());
}

}  // namespace

std::vector<Recording> readRecordingFile(const std::string& path) {
  // An empty file is a recording with nothing in it; a folder or a file that will not open is
  // no recording at all.
  std::error_code error;
  // Tested first because opening a folder as a stream can succeed on Linux. The error_code
  // overload reports a missing path as false instead of throwing, and is_open below then refuses
  // it.
  if (std::filesystem::is_directory(path, error)) throw UnreadableFile(path);
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) throw UnreadableFile(path);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw UnreadableFile(path);
  if (looksLikeEvemu(text)) return {readEvemu(path, text)};
  return readLibinputRecord(path, text);
}

TouchpadRecording readTouchpad(const std::string& path,
                               const std::optional<std::string>& descriptionPath,
                               bool descriptionOnly) {
  Recording pad = onlyDevice(readRecordingFile(path), "touchpad");
  std::optional<Recording> separate;
  if (descriptionPath) {
    separate = onlyDevice(readRecordingFile(*descriptionPath), "description");
    if (!separate->described) noDescription(*separate);
  }
  const Recording& describer = separate ? *separate : pad;
  if (!describer.described) noDescription(pad);
  checkTouchpadDescription(describer);
  // Events in the description file are held to that file's own description, and it may have none.
  if (separate) checkEvents(*separate, separate->description, true);
  checkEvents(pad, describer.description, descriptionOnly);
  // describer may refer to pad itself. Braced initialisers run left to right, so the description
  // is copied before pad is moved from; keep this order.
  return {describer.description, std::move(pad)};
}

std::vector<Recording> readKeyboards(const std::string& path) {
  std::vector<Recording> devices = readRecordingFile(path);
  for (const Recording& device : devices) {
    if (!device.described) noDescription(device);
    checkEvents(device, device.description);
  }
  return devices;
}

}  // namespace touchmute::linux_input
