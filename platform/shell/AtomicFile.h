// Whole-file writes that a crash never leaves half done: a temporary file in the same folder,
// flushed, then renamed over the old one.
#pragma once

#include <string>

namespace shell {

// Writes `content` to `path` (mode 0644 for a new file, the old mode otherwise); false when
// any step fails, in which case the old file is untouched and no temporary file is left.
bool writeFileAtomically(const std::string& path, const std::string& content);

}  // namespace shell
