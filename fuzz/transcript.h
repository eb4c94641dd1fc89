// The run so far as a console script: the world's invocation and one command a step. Printed
// when an invariant breaks, so the finding reads, and replays, as a plain script.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace touchmute::fuzz {

class Transcript final {
 public:
  void add(std::string line) { lines_.push_back(std::move(line)); }
  void print(std::FILE* to) const {
    for (const std::string& line : lines_) std::fprintf(to, "%s\n", line.c_str());
  }

 private:
  std::vector<std::string> lines_;
};

}  // namespace touchmute::fuzz
