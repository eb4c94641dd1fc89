#include "menu/status_icon.h"

#include "guard/guard.h"

namespace touchmute {

std::string_view statusIconName(const Guard& guard) {
  if (guard.tap() == nullptr) return iconMissingPermission;
  // An excluded application in front pauses the guard as the master switch does.
  return guard.enabled() && !guard.frontExcluded() ? iconGuarding : iconPaused;
}

}  // namespace touchmute
