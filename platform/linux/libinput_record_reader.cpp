/*
 * Turns the YAML text of a libinput recording into Recording values, stopping with a
 * RecordingError that names a line at the first thing out of place. YamlDocument loads the whole
 * text into a node tree, and RecordWalker descends it: version, devices, then each device's
 * description and event frames. The nodes belong to the document, so the walker's pointers and
 * string views hold only while it lives; the results keep copies. Some numbers beyond what the
 * description can hold are skipped rather than refused.
 */
#include "platform/linux/libinput_record_reader.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include <yaml.h>

#include "platform/linux/recording_error.h"
#include "platform/linux/text_numbers.h"
#include "touchpad/input_codes.h"

namespace touchmute::linux_input {

namespace {

namespace tp = touchmute::touchpad;

// libyaml's parser and loaded document, released together.
class YamlDocument final {
 public:
  // A constructor that throws gets no destructor call, so the parser is deleted here, after its
  // line and problem have been read. libyaml counts lines from 0, hence the + 1.
  YamlDocument(const std::string& file, std::string_view text) {
    yaml_parser_initialize(&parser_);
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()),
                                 text.size());
    if (!yaml_parser_load(&parser_, &document_)) {
      const int line = static_cast<int>(parser_.problem_mark.line) + 1;
      const std::string problem = parser_.problem != nullptr ? parser_.problem : "a syntax error";
      yaml_parser_delete(&parser_);
      throw RecordingError(file, line, "well-formed YAML (" + problem + ")");
    }
  }
  ~YamlDocument() {
    yaml_document_delete(&document_);
    yaml_parser_delete(&parser_);
  }
  // A copy would release the same libyaml memory twice.
  YamlDocument(const YamlDocument&) = delete;
  YamlDocument& operator=(const YamlDocument&) = delete;

  yaml_document_t* get() { return &document_; }

 private:
  yaml_parser_t parser_{};
  yaml_document_t document_{};
};

// Walks the loaded nodes, refusing any that is not where the format puts it.
class RecordWalker final {
 public:
  RecordWalker(const std::string& file, yaml_document_t* document)
      : file_(file), document_(document) {}

  std::vector<Recording> devices() {
    yaml_node_t* root = yaml_document_get_root_node(document_);
    if (root == nullptr || root->type != YAML_MAPPING_NODE)
      throw RecordingError(file_, 1, "a libinput recording starting with version: 1");
    yaml_node_t* version = find(root, "version");
    if (version == nullptr) fail(root, "version: 1");
    if (integer(version, "version: 1") != 1) fail(version, "version: 1");
    yaml_node_t* list = find(root, "devices");
    if (list == nullptr || list->type != YAML_SEQUENCE_NODE) fail(root, "a devices: list");
    std::vector<Recording> out;
    for (yaml_node_t* device : items(list)) out.push_back(recording(device));
    // A list that is present but empty is refused too, so a caller always gets at least one
    // Recording.
    if (out.empty()) fail(list, "at least one device");
    return out;
  }

 private:
  // Being noreturn, this lets the callers go on to use a pointer or value right after the check
  // that would have failed.
  [[noreturn]] void fail(const yaml_node_t* node, const std::string& expected) const {
    throw RecordingError(file_, line(node), expected);
  }

  static int line(const yaml_node_t* node) {
    return node == nullptr ? 1 : static_cast<int>(node->start_mark.line) + 1;
  }

  // Call this only on a scalar node: the node's data is a union. The view points into the document
  // and is not a copy.
  std::string_view scalar(const yaml_node_t* node) const {
    return {reinterpret_cast<const char*>(node->data.scalar.value), node->data.scalar.length};
  }

  // A key left without a value ("absinfo:" on a device without axes).
  bool isNull(const yaml_node_t* node) const {
    // A missing key arrives from find() as a null pointer and counts the same as an empty value,
    // so one test covers both for optional sections.
    return node == nullptr || (node->type == YAML_SCALAR_NODE && scalar(node).empty());
  }

  // Gives null for a missing key and also for a node that is no mapping. When a key is repeated,
  // the first one wins.
  yaml_node_t* find(yaml_node_t* mapping, std::string_view key) const {
    if (mapping->type != YAML_MAPPING_NODE) return nullptr;
    for (yaml_node_pair_t* pair = mapping->data.mapping.pairs.start;
         pair < mapping->data.mapping.pairs.top; ++pair) {
      yaml_node_t* k = yaml_document_get_node(document_, pair->key);
      if (k != nullptr && k->type == YAML_SCALAR_NODE && scalar(k) == key)
        return yaml_document_get_node(document_, pair->value);
    }
    return nullptr;
  }

  std::vector<yaml_node_t*> items(yaml_node_t* sequence) const {
    std::vector<yaml_node_t*> out;
    for (yaml_node_item_t* item = sequence->data.sequence.items.start;
         item < sequence->data.sequence.items.top; ++item)
      out.push_back(yaml_document_get_node(document_, *item));
    return out;
  }

  // A number of at most 64 bits; beyond that, a number is "too wide" and anything else wrong.
  std::int64_t integer(const yaml_node_t* node, const std::string& expected) const {
    if (node->type != YAML_SCALAR_NODE) fail(node, expected);
    const auto value = parseDecimal(scalar(node));
    if (!value) fail(node, expected);
    return *value;
  }

  // The range is tested on the 64-bit value before narrowing: 2147483648 passes integer() but is
  // refused here instead of turning negative.
  std::int32_t int32(const yaml_node_t* node, const std::string& expected) const {
    const std::int64_t value = integer(node, expected);
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
      fail(node, expected);
    return static_cast<std::int32_t>(value);
  }

  std::vector<yaml_node_t*> list(yaml_node_t* node, std::size_t size,
                                 const std::string& expected) const {
    // A size of 0 means any length, an empty list included; any other size must match exactly.
    if (node == nullptr || node->type != YAML_SEQUENCE_NODE) fail(node, expected);
    auto out = items(node);
    if (size != 0 && out.size() != size) fail(node, expected);
    return out;
  }

  Recording recording(yaml_node_t* device) {
    Recording out;
    out.file = file_;
    // The line comes from the end of this device's node, so each device in a file gets its own.
    out.lastLine = static_cast<int>(device->end_mark.line) + 1;
    if (device->type != YAML_MAPPING_NODE) fail(device, "a device with evdev: and events:");
    // Both sections are optional: without evdev: the recording stays undescribed, and without
    // events: its event list stays empty. Neither is an error at this stage.
    if (yaml_node_t* evdev = find(device, "evdev")) {
      description(evdev, out);
    }
    if (yaml_node_t* events = find(device, "events"); !isNull(events)) readEvents(events, out);
    return out;
  }

  void description(yaml_node_t* evdev, Recording& out) {
    if (evdev->type != YAML_MAPPING_NODE) fail(evdev, "an evdev: description");
    out.described = true;
    out.descriptionLine = line(evdev);
    tp::DeviceDescription& d = out.description;
    if (yaml_node_t* name = find(evdev, "name")) {
      if (name->type != YAML_SCALAR_NODE) fail(name, "name: the device's name");
      d.name = std::string(scalar(name));
    }
    yaml_node_t* id = find(evdev, "id");
    // The id is the one part of a description that must be there; name, codes, absinfo and
    // properties may be left out.
    if (id == nullptr) fail(evdev, "id: [bus, vendor, product, version]");
    const auto ids = list(id, 4, "id: [bus, vendor, product, version]");
    // The pointers follow the order of the list in the file, so ids[0] fills the bus type and
    // ids[3] the version.
    std::uint16_t* fields[] = {&d.bustype, &d.vendor, &d.product, &d.version};
    for (std::size_t i = 0; i < 4; ++i) {
      const std::int64_t value = integer(ids[i], "an id of 16 bits");
      if (value < 0 || value > 0xffff) fail(ids[i], "an id of 16 bits");
      *fields[i] = static_cast<std::uint16_t>(value);
    }
    if (yaml_node_t* codes = find(evdev, "codes"); !isNull(codes)) readCodes(codes, d);
    if (yaml_node_t* absinfo = find(evdev, "absinfo"); !isNull(absinfo)) readAxes(absinfo, d);
    if (yaml_node_t* properties = find(evdev, "properties"); !isNull(properties)) {
      for (yaml_node_t* p : list(properties, 0, "properties: [numbers]")) {
        const std::int64_t value = integer(p, "a property number");
        if (value < 0) fail(p, "a property number");
        // A property number past those the description has room for is skipped, while a negative
        // one is refused.
        if (value < tp::prop::count) d.properties.set(static_cast<std::size_t>(value));
      }
    }
  }

  void readCodes(yaml_node_t* codes, tp::DeviceDescription& d) {
    if (codes->type != YAML_MAPPING_NODE) fail(codes, "codes: a type and its codes a line");
    for (yaml_node_pair_t* pair = codes->data.mapping.pairs.start;
         pair < codes->data.mapping.pairs.top; ++pair) {
      yaml_node_t* key = yaml_document_get_node(document_, pair->key);
      yaml_node_t* value = yaml_document_get_node(document_, pair->value);
      const std::int64_t type = integer(key, "an event type number");
      // This check also keeps t inside d.codes, which is indexed by it below.
      if (type < 0 || type >= tp::ev::count) fail(key, "an event type below 32");
      const auto t = static_cast<std::size_t>(type);
      // Listing a type marks it as supported even if its list is empty. For instance "3: [0, 1]"
      // sets bit 3 in the EV_SYN bitmap, then bits 0 and 1 in the bitmap of type 3.
      if (t != tp::ev::syn) d.codes[tp::ev::syn].set(t);
      for (yaml_node_t* c : list(value, 0, "a list of codes")) {
        const std::int64_t code = integer(c, "a code number");
        // Only negative codes are refused; one past the end of its type's bitmap is skipped.
        if (code < 0) fail(c, "a code number");
        // The kernel's EV_SYN bitmap is the device's types; its SYN codes say nothing more.
        if (t != tp::ev::syn && code < static_cast<std::int64_t>(d.codes[t].size()))
          d.codes[t].set(static_cast<std::size_t>(code));
      }
    }
    // EV_SYN is marked as supported whether or not the file lists it.
    d.codes[tp::ev::syn].set(tp::ev::syn);
  }

  // Fills the axis ranges only and leaves d.codes as it is, so an axis named here but not under
  // codes: gets no code bit.
  void readAxes(yaml_node_t* absinfo, tp::DeviceDescription& d) {
    if (absinfo->type != YAML_MAPPING_NODE) fail(absinfo, "absinfo: an axis a line");
    const std::string expected = "[minimum, maximum, fuzz, flat, resolution]";
    for (yaml_node_pair_t* pair = absinfo->data.mapping.pairs.start;
         pair < absinfo->data.mapping.pairs.top; ++pair) {
      yaml_node_t* key = yaml_document_get_node(document_, pair->key);
      const std::int64_t code = integer(key, "an axis number");
      if (code < 0 || code >= tp::abs::count) fail(key, "an axis number below 64");
      const auto values = list(yaml_document_get_node(document_, pair->value), 5, expected);
      // An axis listed twice keeps the later values, since the second entry overwrites the first.
      tp::AbsAxis& a = d.axes[static_cast<std::size_t>(code)];
      a.minimum = int32(values[0], expected);
      a.maximum = int32(values[1], expected);
      a.fuzz = int32(values[2], expected);
      a.flat = int32(values[3], expected);
      a.resolution = int32(values[4], expected);
    }
  }

  void readEvents(yaml_node_t* events, Recording& out) {
    for (yaml_node_t* entry : list(events, 0, "events: a list of frames")) {
      if (entry->type != YAML_MAPPING_NODE) fail(entry, "- evdev: a frame of events");
      yaml_node_t* frame = find(entry, "evdev");
      if (frame == nullptr) continue;  // libinput's own events
      const std::string expected = "[sec, usec, type, code, value]";
      for (yaml_node_t* event : list(frame, 0, "evdev: a list of events")) {
        const auto v = list(event, 5, expected);
        const std::int64_t sec = integer(v[0], expected);
        const std::int64_t usec = integer(v[1], expected);
        const std::int64_t type = integer(v[2], expected);
        const std::int64_t code = integer(v[3], expected);
        // The limit on seconds keeps the time in microseconds within 64 bits: 10^12 seconds times
        // 10^6 is 10^18, below the maximum of about 9.2 * 10^18.
        if (sec < 0 || sec > 1'000'000'000'000 || usec < 0 || usec > 999'999 || type < 0 ||
            code < 0)
          fail(event, expected);
        std::int64_t value = 0;
        // The number is parsed here and not through integer() so the refusal can tell a number
        // that is too wide, such as 99999999999999999999, from text that is no number.
        if (v[4]->type != YAML_SCALAR_NODE || !parseDecimal(scalar(v[4])))
          fail(v[4], isDigits(v[4]) ? "a value within 32 bits" : expected);
        value = *parseDecimal(scalar(v[4]));
        // The range runs from the signed minimum to the unsigned maximum, so a value may be
        // written either way. The casts below turn 4294967295 into -1 and leave -1 as it is.
        if (value < std::numeric_limits<std::int32_t>::min() ||
            value > std::numeric_limits<std::uint32_t>::max())
          fail(v[4], "a value within 32 bits");
        // A time of 1 second and 500 microseconds becomes 1000500. Type and code are capped at
        // 0xffff because plain narrowing would wrap them: 65537 would become 1 and pass for a real
        // type.
        out.events.push_back(
            tp::InputEvent{sec * 1'000'000 + usec,
                           static_cast<std::uint16_t>(std::min<std::int64_t>(type, 0xffff)),
                           static_cast<std::uint16_t>(std::min<std::int64_t>(code, 0xffff)),
                           static_cast<std::int32_t>(static_cast<std::uint32_t>(value))});
        // Pushed together with the event, so that eventLines[i] keeps belonging to events[i].
        out.eventLines.push_back(line(event));
      }
    }
  }

  // Serves only to choose the refusal's wording. One leading minus is allowed, so "-12" counts as
  // a number, while "-", "+5" and an empty value do not.
  bool isDigits(const yaml_node_t* node) const {
    if (node->type != YAML_SCALAR_NODE) return false;
    std::string_view text = scalar(node);
    if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    if (text.empty()) return false;
    for (char c : text)
      if (c < '0' || c > '9') return false;
    return true;
  }

  // A reference, so the file name passed in must outlive the walker.
  const std::string& file_;
  yaml_document_t* document_;
};

}  // namespace

std::vector<Recording> readLibinputRecord(const std::string& file, std::string_view text) {
  // The document is a named local so that its nodes outlive the walk on the next line.
  YamlDocument document(file, text);
  return RecordWalker(file, document.get()).devices();
}

}  // namespace touchmute::linux_input
