// CProfileHandle: the profile window, "profile.htm" of the current skin in
// a page window. It is bound to one profile runner, learns which interface
// the loaded page speaks (its answer to "ClientGate"), turns the events of
// the runner, its jobs, their message views, the trace list, the device
// manager and the application options into calls of page functions, and
// answers the window commands; every other command goes to the runner.
// The page names objects to it by their run-time object IDs, which are
// looked up in the object registry: an ID of no object, of another kind or
// of another profile changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/profile/AllProfileWnds.h"
#include "framework/core/FuncPtr.h"
#include "framework/threads/TimeObserver.h"
#include "ui/WndHandle.h"
#include "ui/profile/ProfileGroupItemSelection.h"
#include "ui/rest/JsonTexts.h"
#include "ui/rest/PageNotifications.h"

class CSlnDoProfileSync;
class CSlnDoAssocSync;
class CSyncSuperTreeDoc;
class CSyncTreeDoc;
class CUserMessagesOrderMap;

inline constexpr CID M_SetSolutionDoProfileSync("M_SetSolutionDoProfileSync");
inline constexpr CID M_GetSelectedAssoc("M_GetSelectedAssoc");
inline constexpr CID M_SelectAssoc("M_SelectAssoc");
inline constexpr CID M_AskNewAssocName("M_AskNewAssocName");
inline constexpr CID M_UpdateAfterRemove("M_UpdateAfterRemove");
inline constexpr CID M_RefreshCounters("M_RefreshCounters");
inline constexpr CID M_RefreshStatusBar("M_RefreshStatusBar");
inline constexpr CID M_RefreshProgressBar("M_RefreshProgressBar");
inline constexpr CID M_RedrawSelectedCollections("M_RedrawSelectedCollections");
inline constexpr CID M_OnItemsPerPageChanged("M_OnItemsPerPageChanged");
inline constexpr CID M_OnShowFullFileNameChanged("M_OnShowFullFileNameChanged");
inline constexpr CID M_OnCollapseFileNameChanged("M_OnCollapseFileNameChanged");
inline constexpr CID M_OnShowBannerChanged("M_OnShowBannerChanged");
inline constexpr CID M_OnShowEventsInProfileChanged("M_OnShowEventsInProfileChanged");

namespace qv {

// A size as the folder rows show it: "" for 0, "1023 B", "1.0 kB" up to
// "TB", the tenth cut off.
std::string SizeWithUnit(uint64_t bytes);
// A time left as the progress shows it: "45 s", "3 min 20 s", "2 h 5 min".
std::string DurationText(int64_t seconds);

}  // namespace qv

class CProfileHandle : public CHtmlFrameHandle {
  QV_DECLARE_CLASS(CProfileHandle, CHtmlFrameHandle)
 public:
  // The status bar joins the progress messages of every job into one line.
  // Past this many bytes it ends with whole messages and "…": a run with
  // thousands of operations under way would otherwise make and send the page
  // a text of hundreds of kilobytes at each refresh, every half second, and
  // the page's calls would wait meanwhile.
  static constexpr size_t kStatusBarTextLimit = 1024;

  ~CProfileHandle() override;
  void PostConstruct() override;
  // The observers go first, then the window as in the base.
  void UnregisterObjectID() override;
  bool GetPagePath(std::string& path) override;
  void CreateCWnd() override;

  // 0 before the page has loaded; 1: Ext functions; 2: "ClientGate" events.
  int32_t PageVersionMajor() const { return m_nPageVersionMajor; }
  CSlnDoProfileSync* Runner() const;
  // The runner's selected job, else its first; null without either.
  CSlnDoAssocSync* SelectedJob() const;

  // The versioned page call: version 1 calls `name` with the values in order,
  // up to the first null object; version 2 sends one event text through
  // "ClientGate"; any other version sends nothing.
  void CallPageFunction(std::string_view name, const std::vector<qv::JsonCallMember>& pairs);
  // A page function called whatever the version, waiting for its result, if any.
  DaValue CallPageDirect(std::string_view name, const std::vector<DaValue>& arguments);
  // A page function called whatever the version, for what it does in the
  // page: the program goes on without waiting for it.
  void NotifyPage(std::string_view name, const std::vector<DaValue>& arguments);
  // A job as the page knows it: its own ID in version 2, its object ID in
  // version 1, the null key otherwise.
  CID GetPageObjectID(CFunc* job) const;
  // "err", "warn", "info" in version 2, the number otherwise.
  DaValue GetPageSeverity(int64_t severity) const;
  // The job of this window's profile that the ID names; null (nothing
  // reported) for an ID of no job, of another kind or of another profile.
  CSlnDoAssocSync* JobOfPageId(const DaValue& id) const;
  // The object when it is a live job of this window's profile; else null.
  CSlnDoAssocSync* JobOfProfile(CFunc* object) const;

  // Part of the window itself.
  void MOnCWndDestroyed(DaValueList& in, DaValueList& out);
  void MOnDocumentComplete(DaValueList& in, DaValueList& out);
  void MSetSolutionDoProfileSync(DaValueList& in, DaValueList& out);
  void MGetProfileSolution(DaValueList& in, DaValueList& out);
  void MGetDoProfileSyncSolution(DaValueList& in, DaValueList& out);
  void MGetProfile(DaValueList& in, DaValueList& out);
  void MSetUserCommand(DaValueList& in, DaValueList& out);
  void MGetUserCommandStatus(DaValueList& in, DaValueList& out);
  void MOnRefresh(DaValueList& in, DaValueList& out);

  // The runner's and the jobs' events, and what the page asks of jobs.
  void MOnSyncProfileChanged(DaValueList& in, DaValueList& out);
  void MOnAssocStatusAttributeChange(DaValueList& in, DaValueList& out);
  void MOnNewJobCreated(DaValueList& in, DaValueList& out);
  void MOnJobSelected(DaValueList& in, DaValueList& out);
  void MOnJobDeleted(DaValueList& in, DaValueList& out);
  void MOnJobsReordered(DaValueList& in, DaValueList& out);
  void MOnJobRenamed(DaValueList& in, DaValueList& out);
  void MOnSyncGroupChanged(DaValueList& in, DaValueList& out);
  void MOnAssocStoped(DaValueList& in, DaValueList& out);
  void MOnPauseStatusChanged(DaValueList& in, DaValueList& out);
  void MGetPauseState(DaValueList& in, DaValueList& out);
  // The selected job, weakly; nothing without one.
  void MGetSelectedAssoc(DaValueList& in, DaValueList& out);
  // "PR_Def" = the job's object ID (text): it becomes the selected job.
  void MSelectAssoc(DaValueList& in, DaValueList& out);
  void MCreateNewJob(DaValueList& in, DaValueList& out);
  void MAskNewAssocName(DaValueList& in, DaValueList& out);
  void MAddSyncFolderToJob(DaValueList& in, DaValueList& out);
  void MRemoveSyncFolderFromJob(DaValueList& in, DaValueList& out);
  void MOpenJobProperties(DaValueList& in, DaValueList& out);
  void MGetSelectItemMode(DaValueList& in, DaValueList& out);
  void MAnalyseAllCommand(DaValueList& in, DaValueList& out);
  void MSynchronizeAllCommand(DaValueList& in, DaValueList& out);
  void MStopAllCommand(DaValueList& in, DaValueList& out);
  // "PR_Def": a job's ID as the page's job list names it -> "PR_Def": the
  // message its run waits for the user to answer; nothing when none waits.
  void MGetWaitingQuestion(DaValueList& in, DaValueList& out);

  // The message collections and their pages.
  void MCreateUserMessageCollection(DaValueList& in, DaValueList& out);
  void MOnNewItem(DaValueList& in, DaValueList& out);
  void MOnBeforeRemoveItem(DaValueList& in, DaValueList& out);
  void MOnRemoveItem(DaValueList& in, DaValueList& out);
  void MOnChangeItem(DaValueList& in, DaValueList& out);
  void MOnSelectItem(DaValueList& in, DaValueList& out);
  void MUpdateAfterRemove(DaValueList& in, DaValueList& out);
  void MRefreshCounters(DaValueList& in, DaValueList& out);
  void MRedrawCollection(DaValueList& in, DaValueList& out);
  void MRedrawSelectedCollections(DaValueList& in, DaValueList& out);
  void MShowCollection(DaValueList& in, DaValueList& out);
  void MButtonPressed(DaValueList& in, DaValueList& out);
  void MGetUserMessages(DaValueList& in, DaValueList& out);
  void MOnNewProfileUserMessage(DaValueList& in, DaValueList& out);

  // The status bar, the progress bar and the folders' data sizes.
  void MRefreshStatusBar(DaValueList& in, DaValueList& out);
  void MGetProgressState(DaValueList& in, DaValueList& out);
  void MGetProgressPercent(DaValueList& in, DaValueList& out);
  // -> "PR_Def": the selected job's time left and rate while it copies
  // ("3 min 20 s left at 1.5 MB/s"); nothing before there is an estimate.
  void MGetProgressExpectedTime(DaValueList& in, DaValueList& out);
  void MOnProgressStateChanged(DaValueList& in, DaValueList& out);
  void MRefreshProgressBar(DaValueList& in, DaValueList& out);
  void MGetDeletedDataInfo(DaValueList& in, DaValueList& out);
  void MGetChangedDataInfo(DaValueList& in, DaValueList& out);

  // The folder buttons, devices and file images.
  void MBrowseButtonPressedForTree(DaValueList& in, DaValueList& out);
  void MOpenButtonPressedForTree(DaValueList& in, DaValueList& out);
  void MCanBrowsePathByTreeID(DaValueList& in, DaValueList& out);
  void MBrowsePathByTreeID(DaValueList& in, DaValueList& out);
  void MBrowseLocalFile(DaValueList& in, DaValueList& out);
  void MGetAssociationFileImage(DaValueList& in, DaValueList& out);
  void MIsDeviceSupported(DaValueList& in, DaValueList& out);
  void MOnDeviceArrival(DaValueList& in, DaValueList& out);
  void MOnDeviceRemove(DaValueList& in, DaValueList& out);

  // The event log pane, the banner and the view options.
  void MOnNewTraceItem(DaValueList& in, DaValueList& out);
  void MOnRemoveTraceItem(DaValueList& in, DaValueList& out);
  void MGetEventLogMsgs(DaValueList& in, DaValueList& out);
  void MSetBannerState(DaValueList& in, DaValueList& out);
  void MOnShowBannerChanged(DaValueList& in, DaValueList& out);
  void MOnShowEventsInProfileChanged(DaValueList& in, DaValueList& out);
  void MGetGlobalOption(DaValueList& in, DaValueList& out);
  void MIsLocalizationDefault(DaValueList& in, DaValueList& out);

 private:
  // The notification with its members' values in order.
  void Notify(qv::PageNotification notification, const std::vector<DaValue>& values);
  // The progress view the status bar reads, and the job's own events; 1
  // when no error is pending after.
  int AttachAssocEvents(CFunc* job);
  void Unsubscribe();
  // Whether the view shows messages of the selected job.
  bool BelongsToSelectedJob(const CUserMessagesOrderMap& view) const;
  // The window is open and a runner is bound.
  bool Showing() const;
  // A page call naming the message in the view, when it is on the view's
  // page; with a collector the view is only noted for a redraw.
  void CreateItemNotificationIfVisible(const DaValue& message, CUserMessagesOrderMap& view,
                                       std::string_view function, bool counters,
                                       CProfileGroupItemSelection* collector);
  // The view of a row event, after its checks; null (reported or not) when
  // the handler has nothing to do.
  CUserMessagesOrderMap* RowView(DaValueList& in, bool needsItem, DaValue& message);
  void UpdateStatusBar();
  // 4 paused, 1 analysing, 3 synchronising, 2 running, 0 idle.
  int32_t ProgressState(CSlnDoAssocSync& job) const;
  // The size text of the folder that holds the tree the ID names.
  DaValue FormatSizeWithUnit(const DaValue& id, int32_t kind);
  // The live tree document of a job of this window's profile that the ID
  // names; null, reported, for any other.
  CSyncTreeDoc* TreeOfPageId(const DaValue& id, const char* method);
  // The folder of the job that holds the tree; null when none does.
  static CSyncSuperTreeDoc* FolderHoldingTree(CSlnDoAssocSync& job, const CFunc* tree);
  void RedrawTreeViewForDevice(bool arrival, DaValueList& in);

  int32_t m_nPageVersionMajor = 0;
  int32_t m_nPageVersionMinor = 0;
  CWPtr m_SlnDoProfileSyncWPtr;
  CTTPtr<CGroupTimeObserver> m_spUpdateAfterRemoveObserver;
  CTTPtr<CGroupTimeObserver> m_spCountersObserver;
  CTTPtr<CTimeObserver> m_spStatusBarObserver;
  CTTPtr<CTimeObserver> m_spProgressBarObserver;
  CTTPtr<CProfileGroupItemSelection> m_spGroupItemSelection;
  // The status bar's text, which the page draws.
  std::string m_strStatusBar;
};
