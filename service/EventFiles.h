// Each event is a file "<id>_<uid>.event" in the service's data folder, 0600,
// holding the event's record and nothing else.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "service/ServiceEvent.h"

namespace qv {

inline constexpr uint32_t kEventSetNotEmpty = 10;

std::string GetEventFilePath(int16_t id, const std::string& user);
// 0 or the Win32 code of the failure; the file is replaced whole.
uint32_t SaveEventFile(const ServiceEvent& event);
// The event of a file in the data folder, by its name. Names of another
// form, files that are not regular files or are larger than a page, and
// records that make no event are refused.
uint32_t LoadEventFile(const std::string& name, std::unique_ptr<ServiceEvent>& event);
// Every event the data folder holds, in the order of their IDs; what cannot
// be loaded is skipped. 10 when `events` is not empty to begin with.
uint32_t EnumerateEventFiles(std::vector<std::unique_ptr<ServiceEvent>>& events);
void DeleteEventFile(const ServiceEvent& event);

}  // namespace qv
