// Names for the tests' scratch files, in the system's temporary folder
// ($TMPDIR when set).
#pragma once

#include <filesystem>
#include <string>

namespace tovek::testing {

// A mkstemp-style pattern, e.g. scratchPattern("tovek-doc-XXXXXX.png").
inline std::string scratchPattern(const std::string& name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

}  // namespace tovek::testing
