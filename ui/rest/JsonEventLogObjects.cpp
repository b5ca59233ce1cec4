/*
 * Writes trace messages and storage kinds as JSON objects, appended to a list text that the caller
 * supplies and puts in brackets. Entries of the trace list that are not live trace messages are
 * skipped.
 */
#include "ui/rest/JsonEventLogObjects.h"

#include "attributes/StorageDescriptors.h"
#include "framework/core/CachedCast.h"
#include "framework/core/Globals.h"
#include "framework/values/StringObjects.h"
#include "messages/TraceMessages.h"
#include "settings/model/AdminSettings.h"
#include "storage/StorageKinds.h"
#include "ui/rest/JsonTexts.h"
#include "ui/rest/JsonWalk.h"

namespace qv {

std::string_view SeverityWord(uint64_t severity) {
  if (severity < 5000) return "info";
  return severity < 7000 ? "warn" : "err";
}

void AppendEventLogMsgJson(std::string& list, CTraceMessage& entry) {
  std::string time, message;
  if (entry.m_TimeStampPtr) GetStringObjectText(DaValue(entry.m_TimeStampPtr), time);
  if (entry.m_TextPtr) GetStringObjectText(DaValue(entry.m_TextPtr), message);
  // All three members are written even when time or text is missing, then as empty strings. The
  // cast makes a negative severity a huge number, which reads as "err".
  AppendJsonListItem(
      list, "{\"severity\":" + JsonQuoted(SeverityWord(static_cast<uint64_t>(entry.m_nSeverity))) +
                ",\"time\":" + JsonQuoted(time) + ",\"msg\":" + JsonQuoted(message) + '}');
}

void EventLogListToJson(CFunc* trace, std::string& list) {
  WalkCollectionObjects(trace, [&](CFunc* object) {
    if (auto* entry = LiveCast<CTraceMessage>(object)) AppendEventLogMsgJson(list, *entry);
  });
}

// A storage that never opens is "deprecated" whatever the administrator allows, so that test comes
// first. Without live administrator settings the other kinds are "blocked".
std::string_view DeviceStatus(int32_t kind) {
  if (const StorageDescriptor* storage = StorageOfLegKind(kind);
      storage && storage->Has(kStorageNeverOpens))
    return "deprecated";
  const auto* admin =
      LiveCast<CAdminSettings>(LookupGlobalObject(CAdminSettings::ClassKey()).GetPtr());
  if (!admin) return "blocked";
  const int32_t type = DeviceKindToExplicitType(kind);
  // Bit number `type` of the mask decides: type 5 is allowed when the mask contains 32. The range
  // test must precede the shift, since shifting a 64-bit value by 64 or more, or by a negative
  // count, is undefined.
  const bool allowed =
      type > 0 && type < 64 && (static_cast<uint64_t>(admin->m_nAllowedDeviceKinds) >> type & 1);
  return allowed ? "normal" : "blocked";
}

void AppendDeviceJson(std::string& list, int32_t kind) {
  AppendJsonListItem(list, "{\"deviceID\":" + std::to_string(kind) +
                               ",\"status\":" + JsonQuoted(DeviceStatus(kind)) + '}');
}

}  // namespace qv
