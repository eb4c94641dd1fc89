// Reads a whole small file, telling a file that is not there apart from one that cannot be
// read: the first is simply empty, the second must not be overwritten unseen.
#pragma once

#include <cstdint>
#include <string>

namespace touchmute::sim {

enum class ReadStatus : std::uint8_t { ok, missing, failed };

ReadStatus readWholeFile(const std::string& path, std::string& bytes);

}  // namespace touchmute::sim
