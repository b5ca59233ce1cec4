// The method keys of a job's triggers and of the services that call them.
#pragma once

#include "framework/core/CID.h"
#include "messages/MessageKeys.h"
#include "settings/model/SettingsKeys.h"

inline constexpr CID M_ScheduleTimerChangeEvent("M_ScheduleTimerChangeEvent");
inline constexpr CID M_ScheduleTimerFolderChangeEvent("M_ScheduleTimerFolderChangeEvent");
inline constexpr CID M_InitializeFolderChangeNotification("M_InitializeFolderChangeNotification");
inline constexpr CID M_OnIdleSchedulerEvent("M_OnIdleSchedulerEvent");
inline constexpr CID M_UpdatePowerManagerEvent("M_UpdatePowerManagerEvent");
inline constexpr CID M_GetSyncDirection("M_GetSyncDirection");
inline constexpr CID M_ApplySyncDirection("M_ApplySyncDirection");
inline constexpr CID M_GetMimicDeleted("M_GetMimicDeleted");
inline constexpr CID M_GetMimicChanged("M_GetMimicChanged");
inline constexpr CID M_SetMimicDeleted("M_SetMimicDeleted");
inline constexpr CID M_SetMimicChanged("M_SetMimicChanged");
inline constexpr CID M_ApplyPropagateDeletion("M_ApplyPropagateDeletion");
inline constexpr CID M_ApplyPropagateModification("M_ApplyPropagateModification");

// The application's drive and idle services as the engine knows them: found
// in the global object map by class key (never created from here), their
// events subscribed by key.
namespace qv::service {

inline constexpr CID kDeviceManager("C_CDeviceManager");
inline constexpr CID kPowerManager("C_CPowerManager");
inline constexpr CID kDeviceArrival("M_OnDeviceArrival");
inline constexpr CID kDeviceRemove("M_OnDeviceRemove");
inline constexpr CID kIdleBegin("M_IdleBeginEvent");
inline constexpr CID kIdleEnd("M_IdleEndEvent");

}  // namespace qv::service
