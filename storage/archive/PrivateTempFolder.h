// A folder of this user's own (mode 0700) below the user's temporary folder,
// where a session keeps the files it stages; the folder goes, with everything
// in it, when the session ends.
#pragma once

#include <string>
#include <string_view>

#include "platform/ErrorCodes.h"

namespace qv {

class PrivateTempFolder {
 public:
  PrivateTempFolder() = default;
  ~PrivateTempFolder() { Remove(); }
  PrivateTempFolder(const PrivateTempFolder&) = delete;
  PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

  // A folder of a new name beginning with `prefix`.
  HRESULT CreateUnique(std::string_view prefix);
  // A new empty file in the folder (0600, never an existing name).
  HRESULT CreateFile(std::string& path) const;
  // Deletes the folder with its contents; nothing when none is made.
  void Remove();

  bool IsMade() const { return !m_StrPath.empty(); }
  // Without a trailing separator.
  const std::string& Path() const { return m_StrPath; }

 private:
  std::string m_StrPath;
};

// Deletes a file that the sessions made, read-only or not; a missing one is
// no failure.
void RemoveStagedFile(const std::string& path);

}  // namespace qv
