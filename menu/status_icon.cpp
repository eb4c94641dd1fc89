#include "menu/status_icon.h"

#include "guard/guard.h"

namespace touchmute {

std::string_view statusIconName(const Guard& guard) {
  if (guard.tap() == nullptr) return iconMissingPermission;
  return guard.enabled() ? iconGuarding : iconPaused;
}

}  // namespace touchmute
