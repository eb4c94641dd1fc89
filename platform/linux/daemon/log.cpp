#include "platform/linux/daemon/log.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace touchmute::daemon {

Log Log::standardError(bool debug) {
  // systemd sets JOURNAL_STREAM when standard error is the journal.
  const bool journal = std::getenv("JOURNAL_STREAM") != nullptr;
  return Log(
      [journal](Level level, std::string_view line) {
        std::string text;
        text.reserve(line.size() + 16);
        if (journal) {
          // The priority is one digit, 3 to 7.
          text.push_back('<');
          text.push_back(static_cast<char>('0' + static_cast<int>(level)));
          text.push_back('>');
        } else {
          text.append("touchmuted: ");
        }
        text.append(line);
        text.push_back('\n');
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
      },
      debug);
}

}  // namespace touchmute::daemon
