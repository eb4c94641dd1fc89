/*
 * Keeps the list of current holds and calls back when it stops or starts being empty; a hold is
 * let go by its id.
 */
#include "platform/linux/daemon/holds.h"

#include <algorithm>

namespace touchmute::daemon {

namespace {
std::string describe(const Holds::Hold& hold) {
  return hold.name + " (uid " + std::to_string(hold.holder.uid) + ", pid " +
         std::to_string(hold.holder.pid) + ")";
}
}  // namespace

std::function<void()> Holds::take(const std::string& name, const Peer& holder) {
  const int id = nextId_++;
  holds_.push_back(Hold{id, name, holder});
  log_.notice("held off by " + describe(holds_.back()));
  if (holds_.size() == 1 && changed_) changed_();
  // Captures this object, which must therefore outlive the returned function.
  return [this, id] { release(id); };
}

void Holds::release(int id) {
  const auto found =
      std::find_if(holds_.begin(), holds_.end(), [id](const Hold& h) { return h.id == id; });
  // A repeated release ends here, since its id is gone from the list.
  if (found == holds_.end()) return;
  log_.notice("hold let go: " + describe(*found));
  holds_.erase(found);
  if (holds_.empty() && changed_) changed_();
}

}  // namespace touchmute::daemon
