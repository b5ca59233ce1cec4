/*
 * Names the settings of the archive leg, and writes and reads the text of the mobile device leg,
 * which is just its scheme.
 */
#include "storage/locations/ArchiveLegs.h"

#include "storage/locations/DevicePart.h"
#include "storage/locations/LocationKeys.h"

const LegAttributeNames& CLocalArchiveLeg::GetAttributeNameTable() const {
  static const LegAttributeNames names(nullptr, {{::ArchivePassword, "password"},
                                                 {::EncryptMethod, "arc_encrypt_method"},
                                                 {::CompressLevel, "arc_compress_level"},
                                                 {::CompressMethod, "arc_compress_method"}});
  return names;
}

bool CActiveSyncLeg::GetAsString(std::string& text) {
  text = "wm:";
  return true;
}

bool CActiveSyncLeg::ParseFromString(std::string_view text, CUnivList*, CUnivList*, CUnivList*,
                                     std::string& remainder) {
  std::string_view scheme;
  if (!qv::device::SchemeOf(text, scheme) || scheme != "wm") return false;
  // The search starts behind the scheme and its colon, so "wm:\a\b" leaves "a\b" as remainder;
  // without a backslash the remainder is empty and the text is still accepted.
  const size_t slash = text.find('\\', scheme.size() + 1);
  remainder = slash == std::string_view::npos ? std::string() : std::string(text.substr(slash + 1));
  return true;
}
