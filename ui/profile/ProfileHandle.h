// CProfileHandle: the profile window, "profile.htm" of the current skin in
// a page window. It is bound to one profile runner, learns which interface
// the loaded page speaks (its answer to "ClientGate"), turns the events of
// the runner, its jobs and the application into calls of page functions,
// and answers the window commands; every other command goes to the runner.
// The page names objects to it by their run-time object IDs, which are
// looked up in the object registry: an ID of no object, of another kind or
// of another profile changes nothing.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/profile/AllProfileWnds.h"
#include "ui/WndHandle.h"
#include "ui/rest/JsonTexts.h"
#include "ui/rest/PageNotifications.h"

class CSlnDoProfileSync;
class CSlnDoAssocSync;

inline constexpr CID M_SetSolutionDoProfileSync("M_SetSolutionDoProfileSync");
inline constexpr CID M_GetSelectedAssoc("M_GetSelectedAssoc");
inline constexpr CID M_SelectAssoc("M_SelectAssoc");

class CProfileHandle : public CHtmlFrameHandle {
  QV_DECLARE_CLASS(CProfileHandle, CHtmlFrameHandle)
 public:
  void PostConstruct() override;
  bool GetPagePath(std::string& path) override;
  void CreateCWnd() override;

  // 0 before the page has loaded; 1: Ext functions; 2: "ClientGate" events.
  int32_t PageVersionMajor() const { return m_nPageVersionMajor; }
  CSlnDoProfileSync* Runner() const;

  // The versioned page call: version 1 calls `name` with the values in order,
  // up to the first null object; version 2 sends one event text through
  // "ClientGate"; any other version sends nothing.
  void CallPageFunction(std::string_view name, const std::vector<qv::JsonCallMember>& pairs);
  // A page function called whatever the version; its result, if any.
  DaValue CallPageDirect(std::string_view name, const std::vector<DaValue>& arguments);
  // A job as the page knows it: its own ID in version 2, its object ID in
  // version 1, the null key otherwise.
  CID GetPageObjectID(CFunc* job) const;
  // "err", "warn", "info" in version 2, the number otherwise.
  DaValue GetPageSeverity(int64_t severity) const;
  // The job of this window's profile that the ID names; null (nothing
  // reported) for an ID of no job, of another kind or of another profile.
  CSlnDoAssocSync* JobOfPageId(const DaValue& id) const;

  void MOnCWndDestroyed(DaValueList& in, DaValueList& out);
  void MOnDocumentComplete(DaValueList& in, DaValueList& out);
  void MSetSolutionDoProfileSync(DaValueList& in, DaValueList& out);
  void MGetProfileSolution(DaValueList& in, DaValueList& out);
  void MGetDoProfileSyncSolution(DaValueList& in, DaValueList& out);
  void MGetProfile(DaValueList& in, DaValueList& out);
  void MSetUserCommand(DaValueList& in, DaValueList& out);
  void MGetUserCommandStatus(DaValueList& in, DaValueList& out);
  void MOnRefresh(DaValueList& in, DaValueList& out);

  // The runner's and the jobs' events.
  void MOnSyncProfileChanged(DaValueList& in, DaValueList& out);
  void MOnAssocStatusAttributeChange(DaValueList& in, DaValueList& out);
  void MOnNewJobCreated(DaValueList& in, DaValueList& out);
  void MOnJobSelected(DaValueList& in, DaValueList& out);
  void MOnJobDeleted(DaValueList& in, DaValueList& out);
  void MOnJobsReordered(DaValueList& in, DaValueList& out);
  void MOnJobRenamed(DaValueList& in, DaValueList& out);
  void MOnSyncGroupChanged(DaValueList& in, DaValueList& out);
  void MOnPauseStatusChanged(DaValueList& in, DaValueList& out);
  // The selected job, weakly; nothing without one.
  void MGetSelectedAssoc(DaValueList& in, DaValueList& out);
  // "PR_Def" = the job's object ID (text): it becomes the selected job.
  void MSelectAssoc(DaValueList& in, DaValueList& out);

 private:
  // The notification with its members' values in order.
  void Notify(qv::PageNotification notification, const std::vector<DaValue>& values);
  void AttachAssocEvents(CFunc* job);
  void Unsubscribe();

  int32_t m_nPageVersionMajor = 0;
  int32_t m_nPageVersionMinor = 0;
  CWPtr m_SlnDoProfileSyncWPtr;
};
