// The method keys, events and parameters of the profile runner.
#pragma once

#include "framework/core/CID.h"

// Defines the keys by which the profile runner's methods are invoked, its events are announced and
// the values that travel with them are found. A method key is passed to Invoke or posted for a
// later turn of the message loop, while an event key goes out through FireEvent in the same list
// as its PR_ values. The text of each constant repeats its identifier, so a rename has to touch
// both.
inline constexpr CID M_GetProfile("M_GetProfile");
inline constexpr CID M_FireSyncProfileChanged("M_FireSyncProfileChanged");
inline constexpr CID M_FireProfileOptionChanged("M_FireProfileOptionChanged");
// Ends the file read only; the read of the configuration store reports to M_OnLoadProfileFinished
// instead.
inline constexpr CID M_OnLoadProfileFinished1("M_OnLoadProfileFinished1");
inline constexpr CID M_OnLoadProfileFinished("M_OnLoadProfileFinished");
inline constexpr CID M_OnSaveProfileFinished("M_OnSaveProfileFinished");
inline constexpr CID M_DelaySaveProfile("M_DelaySaveProfile");
inline constexpr CID M_DelayFireSyncProfileChange("M_DelayFireSyncProfileChange");
inline constexpr CID M_OnEvent_formChanged("M_OnEvent_formChanged");
inline constexpr CID M_SetProfileUserCommand("M_SetProfileUserCommand");
inline constexpr CID M_SetAssocUserCommand("M_SetAssocUserCommand");
inline constexpr CID M_SafeChangeTreePathAndUpdateProfile("M_SafeChangeTreePathAndUpdateProfile");
// Invoked by the runner on the C_CAllProfileWnds object, with itself as PR_Def.
inline constexpr CID M_AddProfile("M_AddProfile");

// Events the profile runner fires.
inline constexpr CID M_OnSyncProfileChanged("M_OnSyncProfileChanged");
inline constexpr CID M_OnNewProfileUserMessage("M_OnNewProfileUserMessage");
inline constexpr CID M_OnAssocStatusAttributeChange("M_OnAssocStatusAttributeChange");
inline constexpr CID M_OnSyncGroupChanged("M_OnSyncGroupChanged");
inline constexpr CID M_OnNewJobCreated("M_OnNewJobCreated");
inline constexpr CID M_OnJobSelected("M_OnJobSelected");
inline constexpr CID M_OnJobDeleted("M_OnJobDeleted");
inline constexpr CID M_OnJobsReordered("M_OnJobsReordered");

inline constexpr CID PR_SyncAssoc("PR_SyncAssoc");
inline constexpr CID PR_UserMessage("PR_UserMessage");
inline constexpr CID PR_Status("PR_Status");
inline constexpr CID PR_Command("PR_Command");
inline constexpr CID PR_PathStr("PR_PathStr");
inline constexpr CID PR_SyncTree("PR_SyncTree");

// Application-wide objects the runner looks up.
inline constexpr CID C_CAllProfileWnds("C_CAllProfileWnds");
