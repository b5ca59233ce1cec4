// The JSON objects of the trace list's entries and of the storage kinds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CFunc;
class CTraceMessage;

namespace qv {

// "info" below 5000, "warn" below 7000, else "err".
std::string_view SeverityWord(uint64_t severity);
// {"severity":..,"time":..,"msg":..}
void AppendEventLogMsgJson(std::string& list, CTraceMessage& entry);
// Every entry of the trace list, oldest first.
void EventLogListToJson(CFunc* trace, std::string& list);

// "deprecated" for the storages no longer offered; else "normal" when the
// administrator allows the kind's storage type, "blocked" otherwise.
std::string_view DeviceStatus(int32_t kind);
// {"deviceID":..,"status":..}
void AppendDeviceJson(std::string& list, int32_t kind);

}  // namespace qv
