// CLastUpdateAttempt: the version check's record of its last attempt, kept in
// the configuration stores under "CONFIG_KEY_LAST_UPDATE"; a map whose entry
// "MM_FILETIME_LastAttempt" holds the attempt's file time. Its class key
// lets the stored record be read back as one.
#pragma once

#include "framework/containers/UnivMap.h"

inline constexpr CID CONFIG_KEY_LAST_UPDATE("CONFIG_KEY_LAST_UPDATE");
inline constexpr CID MM_FILETIME_LastAttempt("MM_FILETIME_LastAttempt");

class CLastUpdateAttempt : public CUnivMap {
  QV_DECLARE_CLASS(CLastUpdateAttempt, CUnivMap)
};
