// The buttons of a job's folders in the profile page, the icons of items'
// file types, the storage kinds the page may offer, and the drives that
// come and go under the selected job's folders.
#include "attributes/StorageDescriptors.h"
#include "engine/concrete/SlnConcreteItem.h"
#include "engine/controller/SlnDoItemSync.h"
#include "engine/documents/ProfileDocuments.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/job/Job.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/SlnDoProfileSync.h"
#include "engine/profile/ProfileKeys.h"
#include "framework/containers/CollectionWalks.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/StringObjects.h"
#include "platform/Browser.h"
#include "platform/PathKind.h"
#include "settings/model/AdminSettings.h"
#include "storage/StorageKinds.h"
#include "storage/locations/LegKinds.h"
#include "ui/AssociationIcons.h"
#include "ui/FolderBrowser.h"
#include "ui/HtmlFrameWnd.h"
#include "ui/PageFolderPicker.h"
#include "ui/profile/ProfileFailure.h"
#include "ui/profile/ProfileHandle.h"
#include "ui/rest/JsonTexts.h"

// Serves the page's folder commands, which name a folder's tree by ID, and its questions about
// icons and storage kinds. TreeOfPageId stands before the browse and open commands, so neither
// touches a tree that no job of this window's profile holds. A newly chosen folder is not written
// into the tree here but handed to the profile runner as a change message. Arrival and removal of
// a drive share one routine, which has the page redraw only when the selected job is concerned.
QV_REGISTER_METHOD(CProfileHandle, BrowseButtonPressedForTree)
QV_REGISTER_METHOD(CProfileHandle, OpenButtonPressedForTree)
QV_REGISTER_METHOD(CProfileHandle, CanBrowsePathByTreeID)
QV_REGISTER_METHOD(CProfileHandle, BrowsePathByTreeID)
QV_REGISTER_METHOD(CProfileHandle, BrowseLocalFile)
QV_REGISTER_METHOD(CProfileHandle, GetAssociationFileImage)
QV_REGISTER_METHOD(CProfileHandle, IsDeviceSupported)
QV_REGISTER_METHOD(CProfileHandle, GetStorageKinds)
QV_REGISTER_METHOD(CProfileHandle, OnDeviceArrival)
QV_REGISTER_METHOD(CProfileHandle, OnDeviceRemove)

namespace {

// The browse and open commands compare a tree's device type with this before they use its resolved
// root text as a folder of this machine.
constexpr int32_t kLocalDevice = qv::leg::kWindowsDrive;

}  // namespace

// Turns an ID from the page into a tree, or reports the failure under the caller's method name and
// returns null, so callers just return. A value that is no key becomes NullCID and is never looked
// up.
CSyncTreeDoc* CProfileHandle::TreeOfPageId(const DaValue& id, const char* method) {
  const CID key = id.IsKey() ? id.GetKey() : NullCID;
  auto* tree =
      key.IsNull()
          ? nullptr
          : dynamic_cast<CSyncTreeDoc*>(CThreadGlobals::Instance().IDToFunc(key.Bytes()).Get());
  // A tree of another profile's job is as unknown as a forged ID.
  bool ours = false;
  // Without a runner or a profile document no job can vouch for the tree, so `ours` stays false
  // and the ID is refused.
  CSlnDoProfileSync* runner = Runner();
  CTTPtr<CSyncProfileDoc> document(runner ? runner->GetProfileDoc() : nullptr);
  if (IsAliveObject(tree) && document.Peek())
    ForEachElement<qv::IJob>(document, [&](qv::IJob* job) {
      auto* controller = dynamic_cast<CSlnDoAssocSync*>(&job->Object());
      // Once a job is found to hold the tree, `ours ||` keeps the result and spares the search in
      // the jobs that follow.
      ours = ours || (controller && FolderHoldingTree(*controller, tree));
    });
  if (!ours) {
    qv::FailInProfileWindow(method);
    return nullptr;
  }
  return tree;
}

void CProfileHandle::MBrowseButtonPressedForTree(DaValueList& in, DaValueList&) {
  DaValue id;
  if (!RequiredDef(in, id) || !Runner()) return;
  CSyncTreeDoc* tree = TreeOfPageId(id, "MBrowseButtonPressedForTree");
  if (!tree) return;
  std::string chosen;
  // `chosen` goes into the dialog as the starting path and comes out as the user's choice. Only a
  // local folder whose root resolves gives a start; otherwise it is cleared, so that no partial or
  // remote text gets in.
  if (tree->GetDeviceType() != kLocalDevice || !tree->GetResolvedRootText(chosen)) chosen.clear();
  CDAHtmlFrameWnd* frame = Frame();
  // Without a frame the dialog opens with no owner window. When it returns false, nothing has been
  // changed yet and the method just ends.
  if (!CreateBrowseDialogForPath(frame ? frame->SystemWindow() : qv::kNoWindow,
                                 tree->m_TreeStorePathPtr.Peek(),
                                 tree->m_PathFromTreeStorePtr.Peek(), chosen))
    return;
  // The runner makes the change: the list carries the new path, the tree it is for and the key of
  // the method to call, and whatever comes back is dropped.
  DaValueList change, ignored;
  change.AddPair(PR_PathStr, NewStringObject(chosen));
  change.AddPair(PR_SyncTree, DaValue::Weak(tree));
  change.Add(M_SafeChangeTreePathAndUpdateProfile);
  Invoke(Runner(), change, ignored);
}

void CProfileHandle::MOpenButtonPressedForTree(DaValueList& in, DaValueList&) {
  DaValue id;
  if (!RequiredDef(in, id) || !Runner()) return;
  CSyncTreeDoc* tree = TreeOfPageId(id, "MOpenButtonPressedForTree");
  if (!tree) return;
  CTTPtr<CCombinedPath> root;
  // A root path that cannot be created ends the call without a report from here, whereas a null
  // path or a root without text is reported below.
  if (!tree->CreateTreeRootPath(root)) return;
  std::string text;
  if (!root.Peek() || !tree->GetResolvedRootText(text)) {
    qv::FailInProfileWindow("MOpenButtonPressedForTree");
    return;
  }
  // Only a local folder that exists opens, as one word: a remote location's
  // text may hold its login, which no command line may show.
  if (tree->GetDeviceType() == kLocalDevice) qv::OpenLocalFolder(text);
}

void CProfileHandle::MCanBrowsePathByTreeID(DaValueList&, DaValueList& out) {
  out.SetDef(DaValue(int64_t{1}));
}

void CProfileHandle::MBrowsePathByTreeID(DaValueList&, DaValueList&) {}

void CProfileHandle::MBrowseLocalFile(DaValueList&, DaValueList& out) {
  CDAHtmlFrameWnd* frame = Frame();
  if (!frame) return;
  std::string path;
  if (!BrowseForLocalFolder(frame->SystemWindow(), qv::kBrowseIncludeFiles, path)) return;
  // The dialog offers files besides folders, so the choice is checked again: after a folder, as
  // after a cancelled dialog, no result is set.
  if (qv::KindOfPath(path) == qv::PathKind::File) out.SetDef(NewStringObject(path));
}

void CProfileHandle::MGetAssociationFileImage(DaValueList& in, DaValueList& out) {
  DaValue item, folder;
  if (!RequiredDef(in, item) || !RequiredParameter(in, PR_Value, "PR_Value", folder)) return;
  auto* sync = dynamic_cast<CSlnDoItemSync*>(item.GetPtr());
  if (!sync) {
    qv::FailInProfileWindow("MGetAssociationFileImage");
    return;
  }
  // The folder may come as an ID or as the object itself; both end as a pointer, whose object must
  // be alive before the item is asked for its copy there.
  CFunc* superTree = folder.IsKey()
                         ? CThreadGlobals::Instance().IDToFunc(folder.GetKey().Bytes()).Get()
                         : folder.GetPtr();
  CSlnConcreteItem* copy = IsAliveObject(superTree)
                               ? sync->GetConcreteItemBySuperTree(DaValue::Weak(superTree))
                               : nullptr;
  std::string name, image;
  // A missing copy or name is no error: the result stays unset, as it does when no image is found
  // for the name.
  if (!copy || !copy->GetHumanReadableName(name) || name.empty()) return;
  if (GetImagePathForSpecifiedFile(name, image)) out.SetDef(NewStringObject(image));
}

void CProfileHandle::MIsDeviceSupported(DaValueList& in, DaValueList& out) {
  DaValue kind;
  if (!RequiredDef(in, kind)) return;
  if (!kind.IsInteger()) {
    qv::FailInProfileWindow("MIsDeviceSupported");
    return;
  }
  // A job's folder never lies on a kind that never opens.
  const int64_t number = kind.GetInt();
  const qv::StorageDescriptor* storage =
      number == static_cast<int32_t>(number) ? qv::StorageOfLegKind(static_cast<int32_t>(number))
                                             : nullptr;
  const int32_t type = qv::DeviceKindToExplicitType(static_cast<int32_t>(number));
  // Both cases answer 0 before the administrator's settings are looked up, so they need no
  // settings object.
  if (type == 0 || (storage && storage->Has(qv::kStorageNeverOpens))) {
    out.SetDef(DaValue(int64_t{0}));
    return;
  }
  // Missing settings are reported and leave the result unset, which differs from an answer of 0.
  const auto* admin = FindGlobalObject<CAdminSettings>();
  if (!admin) {
    qv::FailInProfileWindow("MIsDeviceSupported");
    return;
  }
  // The kind's type is a bit number in the mask: with a mask of 10 (binary 1010), type 3 gives 10
  // >> 3 = 1 and is allowed, while type 2 gives 10 >> 2 = 2, whose lowest bit is 0, and is not.
  // The test against 64 comes first, so that no shift is made by 64 or more.
  const bool allowed = type < 64 && (admin->m_nAllowedDeviceKinds >> type & 1) != 0;
  out.SetDef(DaValue(int64_t{allowed ? 1 : 0}));
}

// The storage kinds of the location panel, in its order, as JSON:
// [{"kind":3,"name":"Local folder","local":true},…], the kind whose panel
// signs up with its service marked "signsUp".
void CProfileHandle::MGetStorageKinds(DaValueList&, DaValueList& out) {
  std::string list;
  for (const qv::StorageDescriptor* kind : qv::storages::kAll) {
    // A kind without a name is left out of the list.
    if (kind->name.empty()) continue;
    std::string entry =
        "{\"kind\":" + std::to_string(kind->legKind) + ",\"name\":" + qv::JsonQuoted(kind->name);
    // The flags are written only when true, so a reader must take a missing one as false.
    if (kind->Has(qv::kStorageDrive)) entry += ",\"local\":true";
    if (kind->Has(qv::kStorageSignsUp)) entry += ",\"signsUp\":true";
    qv::AppendJsonListItem(list, entry + '}');
  }
  // The brackets are added last, so a list without entries still gives "[]".
  out.SetDef(NewStringObject('[' + list + ']'));
}

// `arrival` picks the method name a failure is reported under and, negated, the flag the job is
// asked with.
void CProfileHandle::RedrawTreeViewForDevice(bool arrival, DaValueList& in) {
  DaValue mount;
  if (!RequiredDef(in, mount)) return;
  std::string point;
  if (!GetStringObjectText(mount, point)) {
    qv::FailInProfileWindow(arrival ? "MOnDeviceArrival" : "MOnDeviceRemove");
    return;
  }
  CSlnDoAssocSync* job = Showing() ? SelectedJob() : nullptr;
  // A window that is not showing counts as having no selected job. Then, or when the job has no
  // folder on that drive, the page is left as it is.
  if (!job || !job->IsSpecifiedRemovableDeviceInAssociation(point, !arrival)) return;
  // The page is told which job to redraw by the job's ID, not by the mount point.
  NotifyPage("ExtRedrawTreeView", {DaValue(CID(CThreadGlobals::Instance().FuncToID(job)))});
}

void CProfileHandle::MOnDeviceArrival(DaValueList& in, DaValueList&) {
  RedrawTreeViewForDevice(true, in);
}

void CProfileHandle::MOnDeviceRemove(DaValueList& in, DaValueList&) {
  RedrawTreeViewForDevice(false, in);
}
