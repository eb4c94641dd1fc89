// The line a traced pointer move builds once the debug log has found its flag file, built here
// the same way on its own, so what tracing adds with the log on can be measured apart.
#pragma once

#include "diag/number_text.h"
#include "guard/event_services.h"

namespace touchmute::bench {

inline void formatMoveTraceLine(LineBuffer& line, Point at) {
  line.text("ev type=")
      .unsignedInteger(event_type::mouseMoved)
      .text(" loc=")
      .point(at)
      .text(" inWin=")
      .boolean(true)
      .text(" frozen=")
      .boolean(false);
}

}  // namespace touchmute::bench
