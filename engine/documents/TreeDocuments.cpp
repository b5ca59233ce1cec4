/*
 * Registers the folder documents with their members and callable methods, and answers how a folder
 * is named, whether its storage is complete or present, and which folder is watched. Names, file
 * names and the watched folder all start from JoinRootPath, which joins the storage's location and
 * the path inside it into a new location, with variables kept or resolved. The super tree takes
 * its names from its first tree and walks all its trees for watching and readiness. The device
 * state is set from outside through SetDeviceState and is merely read here.
 */
#include "engine/documents/TreeDocuments.h"

#include "engine/documents/FolderWatching.h"
#include "framework/core/CachedCast.h"
#include "framework/core/MemberKinds.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/LocalizedText.h"
#include "framework/values/StringObjects.h"
#include "platform/Guid.h"
#include "storage/locations/PathDefinitions.h"
#include "settings/documents/SerializableClasses.h"

QV_REGISTER_CLASS(CChangeFolderNotificator)

QV_REGISTER_CLASS(CSyncTreeDoc)
QV_REGISTER_IMPORTABLE_CLASS(CSyncTreeDoc)
QV_REGISTER_MEMBER(CSyncTreeDoc, m_TreeStorePathPtr, CStrongMember, 0)
QV_REGISTER_MEMBER(CSyncTreeDoc, m_PathFromTreeStorePtr, CStrongMember, 0)
QV_REGISTER_MEMBER(CSyncTreeDoc, m_ChangeFolderNotificator, CObjectMember<CChangeFolderNotificator>,
                   MEMBER_CREATE_EMPTY | MEMBER_NOT_STORED)
QV_REGISTER_METHOD(CSyncTreeDoc, ChangedPathFromWizard)
QV_REGISTER_METHOD(CSyncTreeDoc, ChangePathAndUpdateProfile)
QV_REGISTER_METHOD(CSyncTreeDoc, GetWizard)
QV_REGISTER_METHOD(CSyncTreeDoc, GetDeviceType)
QV_REGISTER_METHOD(CSyncTreeDoc, IsDeviceDeprecated)
QV_REGISTER_METHOD(CSyncTreeDoc, ChangeDeviceType)
QV_REGISTER_METHOD(CSyncTreeDoc, GetWizardOfDeviceType)
QV_REGISTER_METHOD(CSyncTreeDoc, GetDeviceState)
QV_REGISTER_METHOD(CSyncTreeDoc, ToFilename)
QV_REGISTER_METHOD(CSyncTreeDoc, ToViewFilename)
QV_REGISTER_METHOD(CSyncTreeDoc, IsTreeReady)

QV_REGISTER_CLASS(CSyncSuperTreeDoc)
QV_REGISTER_IMPORTABLE_CLASS(CSyncSuperTreeDoc)
QV_REGISTER_MEMBER(CSyncSuperTreeDoc, m_Settings, CObjectMember<CTreeSettings>, MEMBER_CREATE_EMPTY)
QV_REGISTER_MEMBER(CSyncSuperTreeDoc, m_cidTreeID, CKeyMember, MEMBER_KEEP_CONSTRUCTED)
QV_REGISTER_METHOD(CSyncSuperTreeDoc, IsTreeReady)

void CSyncTreeDoc::PostConstruct() {
  CFuncWEvents::PostConstruct();
  m_nDeviceState = kDeviceUnknown;
}

// The result is cleared first and set only when all legs are joined, so a failure leaves null and
// no half-built path. The storage's legs must go in before the folder's; a missing folder path is
// no failure.
bool CSyncTreeDoc::JoinRootPath(CTTPtr<CCombinedPath>& path, bool resolve) {
  path = CTTPtr<CCombinedPath>();
  if (!m_TreeStorePathPtr.Peek()) return false;
  CTTPtr<CCombinedPath> root(CreateObjectByClassKey(CCombinedPath::ClassKey()));
  if (!root.Peek() || !root.Peek()->AddRelativePathImpl(m_TreeStorePathPtr.Peek(), resolve) ||
      (m_PathFromTreeStorePtr.Peek() &&
       !root.Peek()->AddRelativePathImpl(m_PathFromTreeStorePtr.Peek(), resolve)))
    return false;
  path = root;
  return true;
}

bool CSyncTreeDoc::CreateTreeRootPath(CTTPtr<CCombinedPath>& path) {
  // Tested ahead of the join so that a tree without a location fails quietly, while legs that
  // cannot be joined raise the General Error.
  if (!m_TreeStorePathPtr.Peek()) return false;
  if (JoinRootPath(path, false)) return true;
  QV_GENERAL_ERROR("CSyncTreeDoc::CreateTreeRootPath");
  return false;
}

bool CSyncTreeDoc::CreateResolvedTreeRootPath(CTTPtr<CCombinedPath>& path) {
  if (!JoinRootPath(path, true)) return false;
  CPathBase* storeDevice = GetDeviceLegOfPath(m_TreeStorePathPtr.Peek());
  // The settings go from the tree's own device leg to the one in the newly joined path; storages
  // without a security layer are left alone.
  if (storeDevice && storeDevice->SupportsSecurityLayer())
    CFuncPathDefinitions::CopySecurityLayerSettings(GetDeviceLegOfPath(path.Peek()), storeDevice);
  return true;
}

bool CSyncTreeDoc::GetResolvedRootText(std::string& text) {
  CTTPtr<CCombinedPath> root;
  return CreateResolvedTreeRootPath(root) && root.Peek()->GetAsString(text);
}

CSPtr CSyncTreeDoc::NameFromRootText(bool display) {
  CTTPtr<CCombinedPath> root;
  std::string text;
  // The fallback name serves both for a tree without a location and for a location that yields no
  // text.
  if (CreateTreeRootPath(root) &&
      (display ? root.Peek()->GetDisplayString(text) : root.Peek()->GetAsString(text)))
    return NewStringObject(text);
  return NewStringObject(qv::LocalizedText(CID("empty_tree_name")));
}

CSPtr CSyncTreeDoc::GetName() { return NameFromRootText(false); }

CSPtr CSyncTreeDoc::GetViewName() { return NameFromRootText(true); }

bool CSyncTreeDoc::HasCompleteStorePath() const {
  // The path below does not count, since a tree without one means the storage's root.
  return m_TreeStorePathPtr.Peek() && m_TreeStorePathPtr.Peek()->IsAttributesDefine();
}

// Starting again also moves the watch: if "/a" was watched and the tree now lies in "/b", "/a" is
// unsubscribed before "/b" is subscribed. The owner must be the one given at the start, as the old
// subscription is ended under the owner passed now.
void CSyncTreeDoc::WatchFolder(bool start, CFunc* owner) {
  qv::IFolderWatching* watching = qv::FolderWatching();
  if (!watching) return;
  // The watcher knows the folder by the name it was given: stop with that one,
  // even when the tree's location changed since.
  if (!m_StrWatchedFolder.empty()) {
    watching->Unsubscribe(owner, M_ScheduleFolderChangeEvent, m_StrWatchedFolder);
    m_StrWatchedFolder.clear();
  }
  std::string folder;
  // The folder is remembered only after Subscribe succeeded, so a later stop does not name a
  // folder that was never subscribed. An empty root text is not watched.
  if (start && GetResolvedRootText(folder) && !folder.empty() &&
      watching->Subscribe(owner, M_ScheduleFolderChangeEvent, folder))
    m_StrWatchedFolder = folder;
}

void CSyncTreeDoc::MGetDeviceState(DaValueList&, DaValueList& out) {
  if (m_nDeviceState != kDeviceUnknown) out.SetDef(m_nDeviceState == kDevicePresent ? 1 : 0);
}

// For a single tree this asks whether the location is complete; the super tree's method of the
// same name asks for the device state instead.
void CSyncTreeDoc::MIsTreeReady(DaValueList&, DaValueList& out) {
  out.SetDef(HasCompleteStorePath() ? 1 : 0);
}

void CSyncTreeDoc::MToFilename(DaValueList&, DaValueList& out) {
  CTTPtr<CCombinedPath> root;
  std::string text;
  if (CreateTreeRootPath(root) && root.Peek()->GetAsString(text)) out.SetDef(NewStringObject(text));
}

void CSyncTreeDoc::MToViewFilename(DaValueList&, DaValueList& out) {
  CTTPtr<CCombinedPath> root;
  std::string text;
  if (CreateTreeRootPath(root) && root.Peek()->GetDisplayString(text))
    out.SetDef(NewStringObject(text));
  else
    out.SetDef(DaValue());
}

CSyncSuperTreeDoc::CSyncSuperTreeDoc() : m_cidTreeID(qv::NewGuid()) {}

namespace {

CSyncTreeDoc* HeadTree(const CSyncSuperTreeDoc& superTree) {
  // The count is tested before the head is read. Null stands for an empty folder as well as for a
  // first entry that is no live tree, and both name methods report either as a General Error.
  return superTree.GetCount() ? LiveCast<CSyncTreeDoc>(superTree.GetHead().GetPtr()) : nullptr;
}

}  // namespace

CSPtr CSyncSuperTreeDoc::GetName() {
  if (CSyncTreeDoc* tree = HeadTree(*this)) return tree->GetName();
  QV_GENERAL_ERROR("CSyncSuperTreeDoc::GetName");
  return CSPtr();
}

CSPtr CSyncSuperTreeDoc::GetViewName() {
  if (CSyncTreeDoc* tree = HeadTree(*this)) return tree->GetViewName();
  QV_GENERAL_ERROR("CSyncSuperTreeDoc::GetViewName");
  return CSPtr();
}

void CSyncSuperTreeDoc::InitializeFolderChangeNotification(bool start, CFunc* owner) {
  for (Position position = GetHeadPosition(); position;)
    if (CSyncTreeDoc* tree = LiveCast<CSyncTreeDoc>(GetNext(position).GetPtr()))
      tree->WatchFolder(start, owner);
}

bool CSyncSuperTreeDoc::AreAllTreePathsDefined() {
  for (Position position = GetHeadPosition(); position;) {
    CSyncTreeDoc* tree = LiveCast<CSyncTreeDoc>(GetNext(position).GetPtr());
    if (!tree || !tree->HasCompleteStorePath()) return false;
  }
  return true;
}

bool CSyncSuperTreeDoc::IsTreeReady() {
  for (Position position = GetHeadPosition(); position;) {
    const CSyncTreeDoc* tree = LiveCast<CSyncTreeDoc>(GetNext(position).GetPtr());
    // An unknown state counts as not ready, so a folder with one present tree and one not yet
    // opened gives false.
    if (!tree || tree->GetDeviceState() != CSyncTreeDoc::kDevicePresent) return false;
  }
  return true;
}

void CSyncSuperTreeDoc::MIsTreeReady(DaValueList&, DaValueList& out) {
  out.SetDef(IsTreeReady() ? 1 : 0);
}
