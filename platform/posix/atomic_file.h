// Replaces a file in one step: readers see the old bytes or all of the new ones, and a link
// planted at the path is replaced rather than written through. Used for the self-test report
// and the simulated settings store.
#pragma once

#include <string_view>

namespace touchmute::posix {

// Writes the bytes to a fresh owner-only temporary file beside `path` and renames it over
// `path`. False on any error, with the temporary file removed and `path` left as it was.
bool writeFileAtomically(const char* path, std::string_view bytes);

}  // namespace touchmute::posix
