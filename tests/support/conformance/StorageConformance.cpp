/*
 * Holds the rules a storage backend must keep, as parameterized gtest cases run against a backend
 * that the parameter's maker builds over a scratch folder. A typical case opens a session, changes
 * the storage by write, put, copy, move or delete, commits through Apply where changes wait for
 * the session's close, and then checks what listing, reading and look-up answer. Traits in the
 * parameter decide which answers are expected and which clauses are skipped with a reason. Error
 * info outlives the call that published it, so cases clear it around failures they expect.
 */
#include "tests/support/conformance/StorageConformance.h"

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <utility>

#include "attributes/AttributeHelpers.h"
#include "platform/ComConnectionPoints.h"
#include "platform/ComErrorInfo.h"
#include "platform/TransferCancel.h"
#include "storage/StorageKinds.h"
#include "storage/StorageResults.h"
#include "storage/backend/BackendFactory.h"
#include "tests/support/Files.h"
#include "tests/support/StorageTestSupport.h"
#include "tests/support/SyncBufferSupport.h"

namespace qv::test {
namespace {

// Bytes that differ from one offset to the next, so that a piece out of
// place or missing shows.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  // 251 is a prime just below 256, so the pattern does not repeat in step with blocks of a power
  // of two: offset 0 holds 0, offset 256 holds 5 and offset 1024 holds 20. Two swapped blocks
  // therefore differ.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

ComPtr<ISyncPathAttribute> PathOn(ISyncPhysicalSystem* system,
                                  std::initializer_list<std::string> names) {
  // Starts from a null parent, which places the first name directly below the root; each later
  // name hangs from the one before. An empty list returns null, not the root, which is why
  // StorageConformance::Path treats that case itself.
  ComPtr<ISyncPathAttribute> path;
  for (const std::string& name : names) {
    ComPtr<ISyncAttribute> value;
    EXPECT_EQ(MakeStringAttribute(CID(name), name.c_str(), value), S_OK);
    ComPtr<ISyncPathAttribute> child;
    EXPECT_EQ(system->CreatePathAttribute(value.Get(), path.Get(), child.Out()), S_OK);
    path = child;
  }
  return path;
}

// Must not be empty: KeptNothing tells an untouched file from an emptied one and from one with
// part of a download in it.
constexpr std::string_view kBefore = "what the local file held before";

// Nothing of a download that failed is left where it was to go: the local
// file is gone, empty or as it was.
bool KeptNothing(const std::string& file) {
  struct stat status {};
  // The order matters: a failed stat means the file is gone, and the contents are read only when
  // there are some. A file holding, say, the first 1000 bytes of a download passes none of the
  // three tests.
  return stat(file.c_str(), &status) != 0 || status.st_size == 0 || ReadFile(file) == kBefore;
}

// A folder on the fixed drive, its session open: the other side of the
// copies a synchronisation makes.
struct LocalDrive {
  // Declared before the system so that it is destroyed after it: members go in reverse order, and
  // the system is released while its folder still exists.
  ScratchFolder folder;
  ComPtr<ISyncPhysicalSystem> system;

  LocalDrive() {
    ISyncPhysicalSystem* made = nullptr;
    // A constructor cannot use the ASSERT macros, which return from the function, so failures are
    // recorded with EXPECT and a missing system ends the constructor early.
    EXPECT_EQ(CreatePhysicalSystemByExplicitType(storage_type::kFixedDrive, &made), S_OK);
    system = ComPtr<ISyncPhysicalSystem>::Adopt(made);
    if (!system) return;
    EXPECT_EQ(system->AddLegToPathDefinition(folder.Path().c_str(), nullptr), S_OK);
    EXPECT_EQ(system->OpenSession(nullptr, nullptr), S_OK);
  }

  // The file's path and characteristics, written with the bytes.
  std::pair<ComPtr<ISyncPathAttribute>, ComPtr<ISyncItemCharacteristics>> File(
      const std::string& name, std::string_view bytes) {
    // The file is written before its characteristics are fetched, since these are looked up on the
    // drive and serve as the source item of a copy.
    WriteFile(folder / name, bytes);
    auto path = PathOn(system.Get(), {name});
    ComPtr<ISyncItemCharacteristics> item;
    EXPECT_EQ(system->GetItemCharacteristics(path.Get(), item.Out()), S_OK);
    return {path, item};
  }
};

// Asks for what a job that keeps versions in the storage's own folder asks
// for before it copies over what it changed.
void KeepChangedVersions(ISyncPhysicalSystem* system) {
  // The policy object is released on return. A later CopyItem keeps versions because of what the
  // storage itself remembers from this call, so the call must come before the copy.
  ComPtr<ISyncVersionPolicy> policy;
  EXPECT_EQ(system->CreateVersionPolicy(0, SyncFolderVersioningSettings().Get(), policy.Out()),
            S_OK)
      << PublishedDescription();
}

// The progress sink of a stopped worker's copy: it asks the storage to stop
// at every report while the worker's cancel flag, which it holds, is set.
class CStoppingSink final : public ComObject<ISyncPhysicalSystemEvents> {
 public:
  // While the flag is 1 this returns S_FALSE, which is a success code: the storage has to look at
  // the value itself, as a test for failure alone would miss the stop. Once the flag is 0 it
  // returns S_OK.
  HRESULT OnProgress(const uint64_t*, const uint64_t*) override { return stopped.load(); }
  std::atomic<int> stopped{1};
};

// A stopped worker for the scope: the thread's cancel flag set, and the
// storage's progress answered with a stop.
class StoppedWork {
 public:
  explicit StoppedWork(ISyncPhysicalSystem* system)
      : m_spSink(NewComObject<CStoppingSink>()), m_Cancel(&m_spSink->stopped) {
    const auto container = QueryAs<IConnectionPointContainer>(system);
    if (container) container->FindConnectionPoint(IID_ISyncPhysicalSystemEvents, m_spPoint.Out());
    // A storage without the connection point fails the expectation here, and the null check keeps
    // Advise from being called on nothing. The cookie then stays 0, which the destructor reads as
    // not connected.
    EXPECT_TRUE(m_spPoint && Succeeded(m_spPoint->Advise(m_spSink.Get(), &m_nCookie)));
  }
  ~StoppedWork() {
    // The flag is cleared before the sink is disconnected, so a report that still arrives in
    // between is no longer answered with a stop.
    m_spSink->stopped = 0;
    if (m_spPoint && m_nCookie) m_spPoint->Unadvise(m_nCookie);
  }
  StoppedWork(const StoppedWork&) = delete;
  StoppedWork& operator=(const StoppedWork&) = delete;

 private:
  ComPtr<CStoppingSink> m_spSink;
  // Holds the address of the sink's flag, so it must stay declared after m_spSink: the sink is
  // then built first and destroyed last.
  ScopedTransferCancel m_Cancel;
  ComPtr<IConnectionPoint> m_spPoint;
  uint32_t m_nCookie = 0;
};

}  // namespace

std::shared_ptr<void> UndoneOnRelease(std::function<void()> undo) {
  // Made in place: no copy of it undoes anything before the last goes.
  class Undo {
   public:
    explicit Undo(std::function<void()> undo) : m_Undo(std::move(undo)) {}
    // Runs when the last copy of the shared pointer goes. The function must not be empty and must
    // not throw, since an exception leaving a destructor ends the program.
    ~Undo() { m_Undo(); }
    Undo(const Undo&) = delete;
    Undo& operator=(const Undo&) = delete;

   private:
    std::function<void()> m_Undo;
  };
  // The pointer converts to shared_ptr<void> but still destroys an Undo, because the control block
  // remembers the type it was made with.
  return std::make_shared<Undo>(std::move(undo));
}

void PlaceInServedFolder(const std::string& folder, const std::string& path,
                         std::string_view bytes) {
  const std::string file = folder + "/" + path;
  // The path may name folders that do not exist yet: for "placed/name" the folder "placed" is made
  // first. Folders already there are no error.
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  WriteFile(file, bytes);
}

void StorageConformance::SetUp() {
  m_spSystem = GetParam().make(m_Folder.Path());
  // A maker whose server cannot run here skips the case.
  if (IsSkipped()) return;
  // Checked after the skip, because a maker that skipped the case may have returned no storage.
  ASSERT_TRUE(m_spSystem);
}

void StorageConformance::Open() {
  ComPtr<ISyncItemCharacteristics> root;
  ComPtr<ISyncAttribute> information;
  // A failing ASSERT returns from this helper alone, and the calling case runs on unless it checks
  // for the failure itself.
  ASSERT_EQ(m_spSystem->OpenSession(root.Out(), information.Out()), S_OK) << PublishedDescription();
  ASSERT_TRUE(root);
  // Starts at 0 so that a call which fails or leaves the value alone is caught by the check below.
  int32_t folder = 0;
  root->IsCollection(&folder);
  EXPECT_NE(folder, 0);
}

void StorageConformance::Apply() {
  if (!GetParam().appliesChangesAtClose) return;
  // Closing with 1 commits the pending changes, and the session is opened again so that the case
  // can go on. Paths made before this call are used after it, so a storage must accept them across
  // sessions.
  ASSERT_EQ(m_spSystem->CloseSession(1), S_OK);
  Open();
}

ComPtr<ISyncPathAttribute> StorageConformance::Path(std::initializer_list<std::string> names) {
  if (names.size() > 0) return PathOn(m_spSystem.Get(), names);
  ComPtr<ISyncPathAttribute> root;
  // PathOn would give null for no names; special path 0 is the root.
  EXPECT_EQ(m_spSystem->GetSpecialPath(0, root.Out()), S_OK);
  return root;
}

std::string StorageConformance::Read(ISyncPathAttribute* path) {
  const auto buffer = NewBuffer();
  EXPECT_EQ(m_spSystem->ReadItem(path, buffer.Get()), S_OK) << PublishedDescription();
  // After a failed read the buffer's contents are still returned, so the case reports the failure
  // here and usually a mismatch at the caller too.
  return Contents(buffer.Get());
}

void StorageConformance::Write(std::initializer_list<std::string> names, std::string_view bytes) {
  EXPECT_EQ(m_spSystem->WriteItem(Path(names).Get(), BufferOf(bytes).Get()), S_OK)
      << PublishedDescription();
}

std::string StorageConformance::NameOf(ISyncItemCharacteristics* item) {
  ComPtr<ISyncAttribute> name;
  std::string text;
  if (Failed(item->GetElement(kItemFileName, name.Out())) ||
      Failed(GetStringAttributeText(name.Get(), text)))
    return "<no name>";
  return text;
}

uint64_t StorageConformance::SizeOf(ISyncItemCharacteristics* item) {
  ComPtr<ISyncAttribute> size;
  // The largest value stands for a missing size. A default of 0 would let the checks on empty
  // files pass for a storage that reports no size.
  uint64_t bytes = ~uint64_t{0};
  if (Succeeded(item->GetSize(size.Out())))
    if (const auto number = QueryAs<ISyncNumberAttribute>(size)) number->Get(&bytes);
  return bytes;
}

// Gives the names directly in the folder, folders marked with a trailing slash: a folder "a"
// beside a file "empty" gives {"a/", "empty"}. As the result is a set, a name listed twice shows
// once.
std::set<std::string> StorageConformance::List(ISyncPathAttribute* folder) {
  std::set<std::string> names;
  SyncFindHandle handle = nullptr;
  ComPtr<ISyncItemCharacteristics> item;
  EXPECT_EQ(m_spSystem->FindFirstItem(folder, &handle, item.Out()), S_OK) << PublishedDescription();
  // An empty folder answers S_OK with neither an item nor a handle. Returning here matters, since
  // closing a null handle is an error.
  if (!item) {
    EXPECT_EQ(handle, nullptr) << "an empty listing leaves nothing to close";
    return names;
  }
  while (item) {
    int32_t isFolder = 0;
    item->IsCollection(&isFolder);
    // The storage's own folder is left out, so cases can compare whole listings whether or not the
    // storage has made it.
    if (const std::string name = NameOf(item.Get()); name != "_QUELVAR")
      names.insert(name + (isFolder ? "/" : ""));
    // The handle goes in by address, so the storage may change it between steps. The end of the
    // listing is S_OK with a null item, not an error code.
    EXPECT_EQ(m_spSystem->FindNextItem(&handle, item.Out()), S_OK);
  }
  EXPECT_EQ(m_spSystem->FindCloseItem(handle), S_OK);
  return names;
}

bool StorageConformance::Exists(ISyncPathAttribute* path) {
  if (GetParam().itemIsNotOffered) {
    // Without a look-up of single items, a download that succeeds is the proof that the item is
    // there.
    const bool fetched = Succeeded(m_spSystem->GetItem(path, (m_Folder / "fetched").c_str()));
    SetErrorInfo(nullptr);
    return fetched;
  }
  ComPtr<ISyncItemCharacteristics> item;
  // Success without an item counts as missing, and so does any failure. The error info is then
  // cleared so that it does not reach a later check.
  const bool found = Succeeded(m_spSystem->GetItemCharacteristics(path, item.Out())) && item;
  SetErrorInfo(nullptr);
  return found;
}

// Null means the clause has to be met; otherwise the text is the reason printed with the skip.
const char* StorageConformance::Unmet(Clause clause) const {
  for (const auto& unmet : GetParam().unmet)
    if (unmet.clause == clause) return unmet.why;
  return nullptr;
}

// A case a storage cannot meet by its nature says why and stops.
#define QV_UNLESS_UNMET(clause)                                  \
  if (const char* why = Unmet(clause)) {                         \
    GTEST_SKIP() << "not met by this storage's nature: " << why; \
  }

TEST_P(StorageConformance, TheObjectAnswersItsCompanionInterfaces) {
  const auto errors = QueryAs<ISupportErrorInfo>(m_spSystem);
  ASSERT_TRUE(errors);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_ISyncPhysicalSystem), S_OK);
  // S_FALSE says that the interface publishes no error info. It is a success code, so the exact
  // value is compared.
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_ISyncAttributeMap), S_FALSE);
  EXPECT_TRUE(QueryAs<ISyncAttributeMap>(m_spSystem));
  const auto container = QueryAs<IConnectionPointContainer>(m_spSystem);
  ASSERT_TRUE(container);
  IConnectionPoint* point = nullptr;
  EXPECT_EQ(container->FindConnectionPoint(IID_ISyncPhysicalSystemEvents, &point), S_OK);
  // FindConnectionPoint hands out a reference that the caller owns, so it is released before the
  // pointer is used again.
  if (point) point->Release();
  EXPECT_EQ(container->FindConnectionPoint(IID_ISyncBuffer, &point), CONNECT_E_NOCONNECTION);
  const auto policy = QueryAs<ISyncStoragePolicy>(m_spSystem);
  ASSERT_TRUE(policy);
  for (int32_t answer : {policy->AcceptanceChangesPolicy(), policy->ExistenceCollectionPolicy(),
                         policy->MovementItemPolicy()})
    EXPECT_TRUE(answer == 0 || answer == 1);
  // Starts at -1 so that the expected 0 must have been written by the call.
  int32_t family = -1;
  EXPECT_EQ(m_spSystem->GetSimilarType(&family), S_OK);
  EXPECT_EQ(family, 0);
}

TEST_P(StorageConformance, SessionsOpenAndCloseOnceEach) {
  int32_t opened = -1;
  // The session has not been opened yet: closing is allowed in any state and answers S_OK.
  EXPECT_EQ(m_spSystem->CloseSession(1), S_OK) << "closing a closed session";
  Open();
  // A second open succeeds but is not counted: after two opens, the one CloseSession below has to
  // leave the session closed. Null out pointers are accepted as well.
  ASSERT_EQ(m_spSystem->OpenSession(nullptr, nullptr), S_OK) << "open already";
  m_spSystem->IsSessionOpened(&opened);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(m_spSystem->CloseSession(1), S_OK);
  m_spSystem->IsSessionOpened(&opened);
  EXPECT_EQ(opened, 0);
  Open();  // and again
}

TEST_P(StorageConformance, SpecialPathsAndNewPathsHangBelowTheRoot) {
  Open();
  ComPtr<ISyncPathAttribute> root, none;
  ASSERT_EQ(m_spSystem->GetSpecialPath(0, root.Out()), S_OK);
  for (int32_t kind = 1; kind <= 3; ++kind) {
    ComPtr<ISyncPathAttribute> special;
    EXPECT_EQ(m_spSystem->GetSpecialPath(kind, special.Out()), S_OK);
    EXPECT_TRUE(special) << kind;
  }
  // An unknown kind is a failure, not a null path with S_OK.
  EXPECT_EQ(m_spSystem->GetSpecialPath(5, none.Out()), E_FAIL);
  SetErrorInfo(nullptr);

  const auto child = Path({"child"});
  ComPtr<ISyncPathAttribute> parent;
  ASSERT_EQ(child->GetParentPath(parent.Out()), S_OK);
  // Two interface pointers to one object may differ, so both are compared through IComUnknown,
  // which identifies the object itself.
  EXPECT_EQ(QueryAs<IComUnknown>(parent), QueryAs<IComUnknown>(root));

  ComPtr<ISyncAttribute> first, second;
  ASSERT_EQ(m_spSystem->GetPathID(child.Get(), first.Out()), S_OK);
  ASSERT_EQ(m_spSystem->GetPathID(Path({"other"}).Get(), second.Out()), S_OK);
  CID id;
  first->GetAttrubuteID(&id);
  // The attribute carries no id of its own, so paths are told apart by its text, which must differ
  // between "child" and "other".
  EXPECT_EQ(id, NullCID);
  std::string firstText, secondText;
  EXPECT_EQ(GetStringAttributeText(first.Get(), firstText), S_OK);
  EXPECT_EQ(GetStringAttributeText(second.Get(), secondText), S_OK);
  EXPECT_NE(firstText, secondText);
  ComPtr<ISyncAttribute> readable;
  EXPECT_EQ(m_spSystem->GetHumanReadablePath(child.Get(), readable.Out()), S_OK);

  ComPtr<ISyncItemCharacteristics> planned;
  ASSERT_EQ(m_spSystem->CreateSynchronizationItem(child.Get(), planned.Out()), S_OK);
  ComPtr<ISyncPathAttribute> location;
  planned->GetLocation(location.Out());
  // Nothing named "child" was ever written: a planned item can be made for a path that does not
  // exist yet, and it gives back the very path object it was made with.
  EXPECT_EQ(location, child);
}

TEST_P(StorageConformance, AnEmptyFolderListsNothingAndNeedsNoClose) {
  Open();
  ComPtr<ISyncPathAttribute> root;
  m_spSystem->GetSpecialPath(0, root.Out());
  EXPECT_TRUE(List(root.Get()).empty());
  // Confirms the rule List relies on: an empty listing has no handle, and closing null fails.
  EXPECT_EQ(m_spSystem->FindCloseItem(nullptr), E_FAIL);
  SetErrorInfo(nullptr);
}

TEST_P(StorageConformance, WrittenItemsReadBackAndListWithTheirFolders) {
  Open();
  const auto item = Path({"a", "b", "c.txt"});
  // Neither "a" nor "a/b" has been created, so writing an item must make the folders above it.
  ASSERT_EQ(m_spSystem->WriteItem(item.Get(), BufferOf("first contents").Get()), S_OK);
  Apply();
  // The new contents are shorter than the old on purpose. A storage that wrote over the old bytes
  // without cutting the rest would give "secondcontents", 14 bytes instead of 6.
  ASSERT_EQ(m_spSystem->WriteItem(item.Get(), BufferOf("second").Get()), S_OK);
  const auto empty = Path({"empty"});
  ASSERT_EQ(m_spSystem->WriteItem(empty.Get(), NewBuffer().Get()), S_OK);
  Apply();
  EXPECT_EQ(Read(item.Get()), "second");
  EXPECT_EQ(Read(empty.Get()), "");

  ComPtr<ISyncPathAttribute> root;
  m_spSystem->GetSpecialPath(0, root.Out());
  EXPECT_EQ(List(root.Get()), (std::set<std::string>{"a/", "empty"}));
  EXPECT_EQ(List(Path({"a", "b"}).Get()), std::set<std::string>{"c.txt"});

  ComPtr<ISyncItemCharacteristics> found;
  if (GetParam().itemIsNotOffered) {
    // A storage that offers no look-up must refuse even for an item that exists, so the trait
    // cannot hide one that works.
    EXPECT_EQ(m_spSystem->GetItemCharacteristics(item.Get(), found.Out()), E_FAIL);
    return;
  }
  ASSERT_EQ(m_spSystem->GetItemCharacteristics(item.Get(), found.Out()), S_OK);
  EXPECT_EQ(NameOf(found.Get()), "c.txt");
  EXPECT_EQ(SizeOf(found.Get()), 6u);
}

TEST_P(StorageConformance, FilesGoInAndOutMoveAndAreDeleted) {
  Open();
  ScratchFolder outside;
  WriteFile(outside / "in", "local contents");
  const auto folder = Path({"folder"});
  ComPtr<ISyncItemCharacteristics> created;
  ASSERT_EQ(m_spSystem->CreateCollection(nullptr, folder.Get(), created.Out()), S_OK);
  ASSERT_TRUE(created);
  const auto item = Path({"folder", "item"});
  ASSERT_EQ(m_spSystem->PutItem((outside / "in").c_str(), item.Get()), S_OK);
  Apply();
  ASSERT_EQ(m_spSystem->GetItem(item.Get(), (outside / "out").c_str()), S_OK);
  EXPECT_EQ(ReadFile(outside / "out"), "local contents");

  const auto moved = Path({"folder", "moved"});
  ASSERT_EQ(m_spSystem->MoveItem(item.Get(), moved.Get()), S_OK);
  Apply();
  // Both ends are checked, so a move that merely copied would fail.
  EXPECT_FALSE(Exists(item.Get()));
  EXPECT_TRUE(Exists(moved.Get()));
  EXPECT_EQ(Read(moved.Get()), "local contents");

  ASSERT_EQ(m_spSystem->DeleteItem(moved.Get(), nullptr), S_OK);
  // There is no Apply after the deletes: even a storage that applies changes at close must already
  // hide the item within the session.
  EXPECT_FALSE(Exists(moved.Get()));
  ASSERT_EQ(m_spSystem->DeleteCollection(folder.Get()), S_OK);
  EXPECT_FALSE(Exists(folder.Get()));
}

TEST_P(StorageConformance, NullRequiredPointersAreGeneralErrors) {
  Open();
  const auto item = Path({"item"});
  ComPtr<ISyncItemCharacteristics> characteristics;
  ComPtr<ISyncAttribute> attribute;
  // The HRESULT form of the Windows error "file not found". The cast is needed because the literal
  // is unsigned.
  const HRESULT kNotFound = static_cast<HRESULT>(0x80070002);
  // The path "item" is never written. A storage that treats the characteristics pointer as
  // optional therefore carries on with the look-up and answers not found, where others reject the
  // null pointer.
  const std::pair<std::function<HRESULT()>, HRESULT> calls[] = {
      {[&] { return m_spSystem->GetExplicitType(nullptr); }, E_FAIL},
      {[&] { return m_spSystem->IsSessionOpened(nullptr); }, E_FAIL},
      {[&] { return m_spSystem->GetSpecialPath(0, nullptr); }, E_FAIL},
      {[&] { return m_spSystem->GetPathID(nullptr, attribute.Out()); }, E_FAIL},
      {[&] { return m_spSystem->ReadItem(nullptr, NewBuffer().Get()); }, E_FAIL},
      {[&] { return m_spSystem->WriteItem(item.Get(), nullptr); }, E_FAIL},
      {[&] { return m_spSystem->GetItemCharacteristics(item.Get(), nullptr); },
       GetParam().itemIsOptional ? kNotFound : E_FAIL},
      {[&] { return m_spSystem->CreateSynchronizationItem(nullptr, characteristics.Out()); },
       E_FAIL},
  };
  // Counts along the table. The exception for the silent call below is tied to position 6, so a
  // row inserted before GetItemCharacteristics has to move that number too.
  int index = 0;
  for (const auto& [call, expected] : calls) {
    // Cleared before the call so that an error found afterwards can have come from this row alone.
    SetErrorInfo(nullptr);
    EXPECT_EQ(call(), expected) << index;
    IErrorInfo* info = nullptr;
    GetErrorInfo(&info);
    // The GetItemCharacteristics call of a storage that offers none is silent.
    const bool silent = GetParam().itemIsNotOffered && index == 6;
    EXPECT_TRUE(info || silent) << index << ": a failure publishes its error";
    if (info) info->Release();
    ++index;
  }
}

// What is not there is told apart from what could not be read: a missing
// item is no error, and nothing missing is taken for a failure.
TEST_P(StorageConformance, AMissingItemIsNotFoundWithoutAnError) {
  Open();
  const auto missing = Path({"nothing"});
  if (!GetParam().itemIsNotOffered)
    for (const auto& path : {missing, Path({"no folder", "nothing"})}) {
      SetErrorInfo(nullptr);
      ComPtr<ISyncItemCharacteristics> item;
      const HRESULT looked = m_spSystem->GetItemCharacteristics(path.Get(), item.Out());
      EXPECT_TRUE(IsFileOrPathNotFound(looked)) << std::hex << looked;
      EXPECT_FALSE(item);
    }
  // A listing of a folder that is not there lists nothing or says it is missing.
  SyncFindHandle handle = nullptr;
  ComPtr<ISyncItemCharacteristics> first;
  const HRESULT listed = m_spSystem->FindFirstItem(Path({"no folder"}).Get(), &handle, first.Out());
  // Two answers are accepted: S_OK with neither item nor handle, as for an empty folder, or a
  // not-found code. Another failure would mean that the folder could not be read.
  EXPECT_TRUE(listed == S_OK ? !first && !handle : IsFileOrPathNotFound(listed))
      << std::hex << listed;
  SetErrorInfo(nullptr);
  // Reading it fails.
  EXPECT_TRUE(Failed(m_spSystem->ReadItem(missing.Get(), NewBuffer().Get())));
  ScratchFolder local;
  // The local file exists beforehand, so the check also catches a download that leaves an error
  // text or part of a file in it.
  WriteFile(local / "got", kBefore);
  EXPECT_TRUE(Failed(m_spSystem->GetItem(missing.Get(), (local / "got").c_str())));
  EXPECT_TRUE(KeptNothing(local / "got"));
  SetErrorInfo(nullptr);
}

TEST_P(StorageConformance, ALookUpThePeerRefusesFailsAndIsNoMissingItem) {
  if (GetParam().itemIsNotOffered)
    GTEST_SKIP() << "not met by this storage's nature: it offers no look-up of one item";
  QV_UNLESS_UNMET(Clause::kPeerFaults);
  ASSERT_TRUE(GetParam().misbehaving) << "the target names no misbehaving peer";
  Open();
  Write({"fault", "file"}, "contents");
  Apply();
  // The faulty peer is given the same folder as the storage under test, so the file written above
  // is there for it to refuse.
  const MisbehavingPeer faulty = GetParam().misbehaving(m_Folder.Path(), PeerFault::kLookUpRefused);
  if (IsSkipped()) return;
  ASSERT_TRUE(faulty.backend);
  ISyncPhysicalSystem* system = faulty.backend.Get();
  // One name exists and the other does not, and the refusal must look the same for both. Taking it
  // for "not found" could make a synchronisation believe that the file was deleted.
  for (const char* name : {"file", "nothing"}) {
    SetErrorInfo(nullptr);
    ComPtr<ISyncItemCharacteristics> item;
    const HRESULT looked =
        system->GetItemCharacteristics(PathOn(system, {"fault", name}).Get(), item.Out());
    EXPECT_TRUE(Failed(looked) && !IsFileOrPathNotFound(looked)) << name << std::hex << looked;
    EXPECT_FALSE(TakePublishedError().description.empty()) << name;
  }
  system->CloseSession(1);
}

// Written through the backend and read back, and put straight into the
// storage and read through the backend: a name the backend escaped on the
// way out and unescaped on the way in alike, or twice, would pass the first
// half alone.
TEST_P(StorageConformance, NamesThatNeedEscapingAndLongNamesRoundTrip) {
  Open();
  // Characters with a meaning in URLs, XML, quoted strings or paths, doubled spaces, and UTF-8 of
  // two, three and four bytes. The long name has 220 characters, 216 and the ending.
  const std::set<std::string> names = {"with \"quotes\"",
                                       "back\\slash",
                                       "\xF0\x9F\x98\x80 smile",
                                       "\xC3\x84rger \xE2\x82\xAC",
                                       "100% #1?",
                                       "a&b=c+d;e'f",
                                       "semi;colon&amp",
                                       "two  spaces",
                                       "<angle> [square] {curly}",
                                       std::string(216, 'l') + ".txt"};
  const std::string folder = "sub dir?";
  // The contents include the name, so two names mapped to one item, or swapped, show when they are
  // read back.
  for (const std::string& name : names) Write({folder, name}, "contents of " + name);
  std::set<std::string> placed;
  if (GetParam().place) {
    // The first through the backend, which makes the folder as it makes one.
    Write({"placed", "first"}, "first");
    placed = names;
    for (const std::string& name : names)
      GetParam().place(m_Folder.Path(), "placed/" + name, "placed " + name);
  }
  Apply();
  EXPECT_EQ(List({folder}), names);
  if (GetParam().place) {
    // "first" was written through the backend and is no member of names, so it joins the expected
    // listing here.
    placed.insert("first");
    EXPECT_EQ(List({"placed"}), placed);
  }
  for (const std::string& name : names) {
    EXPECT_EQ(Read(Path({folder, name}).Get()), "contents of " + name) << name;
    if (GetParam().place) {
      EXPECT_EQ(Read(Path({"placed", name}).Get()), "placed " + name) << name;
    }
    if (GetParam().itemIsNotOffered) continue;
    ComPtr<ISyncItemCharacteristics> item;
    ASSERT_EQ(m_spSystem->GetItemCharacteristics(Path({folder, name}).Get(), item.Out()), S_OK)
        << name << ": " << PublishedDescription();
    EXPECT_EQ(NameOf(item.Get()), name);
  }
}

TEST_P(StorageConformance, AFolderOfManyEntriesListsWholeOverItsPages) {
  Open();
  // Enough for several pages: with 1000 entries to a page, for example, there would be two full
  // pages and one of 500. A listing that stops after its first page comes out short.
  constexpr int kEntries = 2500;
  std::set<std::string> names;
  // The first through the backend, which makes the folder as it makes one.
  for (int i = 0; i < kEntries; ++i) {
    // Starting at 10000 gives names of equal length, "entry 10000" to "entry 12499".
    const std::string name = "entry " + std::to_string(10000 + i);
    if (GetParam().place && i > 0)
      GetParam().place(m_Folder.Path(), "many/" + name, "x");
    else
      Write({"many", name}, "x");
    names.insert(name);
  }
  Apply();
  // Compared inside EXPECT_TRUE so that a mismatch does not print thousands of names.
  EXPECT_TRUE(List({"many"}) == names) << "a listing of " << kEntries << " entries";
}

// The path a synchronisation takes: a changed file copied over the one the
// storage holds, the old one kept as a version first.
TEST_P(StorageConformance, ACopyOverAnExistingFileReplacesItWholeAndKeepsTheOldAsAVersion) {
  Open();
  const std::string old = "the contents before the copy";
  Write({"kept"}, old);
  Apply();
  LocalDrive drive;
  // The extra 17 bytes leave a short last piece for transfers in power-of-two blocks, so a lost or
  // padded tail changes the contents.
  const std::string changed = Pattern(3 * 1024 * 1024 + 17);
  const auto [source, sourceItem] = drive.File("kept", changed);
  // Asked for ahead of the copy, because the old contents have to be saved before they are
  // replaced.
  if (!Unmet(Clause::kVersions)) KeepChangedVersions(m_spSystem.Get());
  ComPtr<ISyncItemCharacteristics> created;
  ASSERT_EQ(m_spSystem->CopyItem(Path({"kept"}).Get(), drive.system.Get(), source.Get(),
                                 sourceItem.Get(), created.Out()),
            S_OK)
      << PublishedDescription();
  ASSERT_TRUE(created);
  // The copy's own answer is checked before Apply, so the name and size must be right as soon as
  // CopyItem returns.
  EXPECT_EQ(NameOf(created.Get()), "kept");
  EXPECT_EQ(SizeOf(created.Get()), changed.size());
  Apply();
  EXPECT_TRUE(Read(Path({"kept"}).Get()) == changed);
  EXPECT_EQ(List({}), std::set<std::string>{"kept"});

  // The skips stand here and not at the top, so a storage without versions, or one that cannot
  // list its own folder, is still held to the replacement checks above.
  QV_UNLESS_UNMET(Clause::kVersions);
  QV_UNLESS_UNMET(Clause::kListsMetadata);
  // The version is one of the files of the storage's own folder.
  std::vector<ComPtr<ISyncPathAttribute>> folders{Path({"_QUELVAR"})};
  int kept = 0;
  while (!folders.empty()) {
    const ComPtr<ISyncPathAttribute> folder = folders.back();
    folders.pop_back();
    SyncFindHandle handle = nullptr;
    ComPtr<ISyncItemCharacteristics> item;
    ASSERT_EQ(m_spSystem->FindFirstItem(folder.Get(), &handle, item.Out()), S_OK)
        << PublishedDescription();
    while (item) {
      int32_t isFolder = 0;
      item->IsCollection(&isFolder);
      // The location from the listing is used to go down or to read, so the walk needs no
      // knowledge of how the storage names its versions. Sizes are compared first, which avoids
      // reading files that cannot match.
      ComPtr<ISyncPathAttribute> location;
      item->GetLocation(location.Out());
      if (isFolder)
        folders.push_back(location);
      else if (SizeOf(item.Get()) == old.size() && Read(location.Get()) == old)
        ++kept;
      EXPECT_EQ(m_spSystem->FindNextItem(&handle, item.Out()), S_OK);
    }
    // A folder without entries gave no handle, and closing null would publish an error.
    if (handle) m_spSystem->FindCloseItem(handle);
  }
  // Zero means that the old contents were lost, and two that the copy kept them twice.
  EXPECT_EQ(kept, 1) << "the replaced contents are kept once";
}

TEST_P(StorageConformance, FilesAndFoldersMoveWithWhatTheyHold) {
  Open();
  Write({"from", "a.txt"}, "a");
  Write({"from", "inner", "b.txt"}, "b");
  ComPtr<ISyncItemCharacteristics> created;
  ASSERT_EQ(m_spSystem->CreateCollection(nullptr, Path({"to"}).Get(), created.Out()), S_OK);
  Apply();
  ASSERT_EQ(m_spSystem->MoveItem(Path({"from", "a.txt"}).Get(), Path({"to", "a moved.txt"}).Get()),
            S_OK)
      << PublishedDescription();
  Apply();
  // Moving one file must leave its neighbour folder where it was.
  EXPECT_EQ(List({"from"}), std::set<std::string>{"inner/"});
  EXPECT_EQ(List({"to"}), std::set<std::string>{"a moved.txt"});
  EXPECT_EQ(Read(Path({"to", "a moved.txt"}).Get()), "a");

  // Moving single files is required even of a storage that cannot move a folder, so this skip
  // comes after those checks.
  QV_UNLESS_UNMET(Clause::kFolderMoves);
  ASSERT_EQ(m_spSystem->MoveItem(Path({"from"}).Get(), Path({"renamed"}).Get()), S_OK)
      << PublishedDescription();
  Apply();
  // The old name is gone and "to" is untouched; the next two checks show that the contents went
  // along at depth, not just the top folder.
  EXPECT_EQ(List({}), (std::set<std::string>{"renamed/", "to/"}));
  EXPECT_EQ(List({"renamed", "inner"}), std::set<std::string>{"b.txt"});
  EXPECT_EQ(Read(Path({"renamed", "inner", "b.txt"}).Get()), "b");
}

TEST_P(StorageConformance, EmptyFilesGoInAndComeOutEmpty) {
  Open();
  LocalDrive drive;
  WriteFile(drive.folder / "put", "");
  // PutItem takes a local file name and CopyItem a source storage, so both ways in are tried with
  // no bytes to send.
  ASSERT_EQ(m_spSystem->PutItem((drive.folder / "put").c_str(), Path({"put"}).Get()), S_OK)
      << PublishedDescription();
  const auto [source, sourceItem] = drive.File("copied", "");
  ComPtr<ISyncItemCharacteristics> created;
  ASSERT_EQ(m_spSystem->CopyItem(Path({"copied"}).Get(), drive.system.Get(), source.Get(),
                                 sourceItem.Get(), created.Out()),
            S_OK)
      << PublishedDescription();
  EXPECT_EQ(SizeOf(created.Get()), 0u);
  Apply();
  EXPECT_EQ(List({}), (std::set<std::string>{"copied", "put"}));
  for (const char* name : {"put", "copied"}) {
    const std::string got = drive.folder / "got";
    // The target starts with contents, so a download that does nothing because there are no bytes
    // to write is caught: it would leave the old text behind.
    WriteFile(got, kBefore);
    ASSERT_EQ(m_spSystem->GetItem(Path({name}).Get(), got.c_str()), S_OK) << name;
    EXPECT_TRUE(PathExists(got)) << name;
    EXPECT_EQ(ReadFile(got), "") << name;
    EXPECT_EQ(Read(Path({name}).Get()), "") << name;
    if (GetParam().itemIsNotOffered) continue;
    ComPtr<ISyncItemCharacteristics> item;
    ASSERT_EQ(m_spSystem->GetItemCharacteristics(Path({name}).Get(), item.Out()), S_OK) << name;
    // A size that is not reported comes back from SizeOf as the largest value, so 0 here means a
    // real answer.
    EXPECT_EQ(SizeOf(item.Get()), 0u) << name;
  }
}

// A stop during a transfer leaves the storage and the local side as they
// were: the worker's flag and the copy's progress both say stop.
TEST_P(StorageConformance, AStoppedTransferChangesNothing) {
  QV_UNLESS_UNMET(Clause::kStops);
  Open();
  const std::string old = "the contents before the stop";
  Write({"kept"}, old);
  Apply();
  LocalDrive drive;
  const auto [source, sourceItem] = drive.File("kept", Pattern(3 * 1024 * 1024 + 17));
  const std::string got = drive.folder / "got";
  WriteFile(got, kBefore);
  {
    // Lives in a block of its own so that the stop ends before the checks, whose Apply and Read
    // must run normally.
    const StoppedWork stopped(m_spSystem.Get());
    ComPtr<ISyncItemCharacteristics> created;
    EXPECT_TRUE(Failed(m_spSystem->CopyItem(Path({"kept"}).Get(), drive.system.Get(), source.Get(),
                                            sourceItem.Get(), created.Out())));
    SetErrorInfo(nullptr);
    EXPECT_TRUE(Failed(m_spSystem->GetItem(Path({"kept"}).Get(), got.c_str())));
    SetErrorInfo(nullptr);
  }
  EXPECT_TRUE(KeptNothing(got)) << "nothing of a stopped download is kept";
  // Closes the session with a commit where changes wait for it, so a half-finished copy left
  // pending would be published now and found below.
  Apply();
  EXPECT_TRUE(Read(Path({"kept"}).Get()) == old) << "the stopped copy replaced the file";
  // A temporary item left under another name would show in this listing.
  EXPECT_EQ(List({}), std::set<std::string>{"kept"});
}

// A server that sends more than the listing said it holds fails the copy
// instead of filling the disk.
TEST_P(StorageConformance, ADownloadLongerThanItsListingFailsAndKeepsNothing) {
  const auto listed = QueryAs<ISyncListedItemSource>(m_spSystem);
  if (!listed) {
    // Lacking the interface is accepted only together with a stated reason, so a storage cannot
    // drop the rule silently.
    const char* why = Unmet(Clause::kListedSize);
    ASSERT_TRUE(why) << "the storage holds no download to a listed size, and says not why";
    GTEST_SKIP() << "not met by this storage's nature: " << why;
  }
  QV_UNLESS_UNMET(Clause::kListedSize);
  Open();
  const std::string contents = Pattern(64 * 1024);
  Write({"grown"}, contents);
  Apply();
  ScratchFolder local;
  WriteFile(local / "got", kBefore);
  SetErrorInfo(nullptr);
  // The file has 65536 bytes but is announced with 1000, so the download must fail instead of
  // stopping quietly at the limit.
  EXPECT_TRUE(Failed(listed->GetListedItem(Path({"grown"}).Get(), (local / "got").c_str(), 1000)));
  EXPECT_FALSE(TakePublishedError().description.empty());
  EXPECT_TRUE(KeptNothing(local / "got"));
  // The same download with its true size must succeed, so the limit is inclusive and the earlier
  // failure leaves the source usable.
  ASSERT_EQ(listed->GetListedItem(Path({"grown"}).Get(), (local / "got").c_str(), contents.size()),
            S_OK)
      << PublishedDescription();
  EXPECT_TRUE(ReadFile(local / "got") == contents);
}

TEST_P(StorageConformance, ADownloadFromABadPeerFailsAndKeepsNothing) {
  QV_UNLESS_UNMET(Clause::kPeerFaults);
  ASSERT_TRUE(GetParam().misbehaving) << "the target names no misbehaving peer";
  Open();
  const std::string contents = Pattern(256 * 1024 + 3);
  Write({"fault", "file"}, contents);
  Apply();
  ScratchFolder local;
  // A cut-short transfer breaks off after it has begun, a refused one is turned down; neither may
  // pass for a success or leave bytes behind.
  for (const PeerFault fault : {PeerFault::kDownloadCutShort, PeerFault::kDownloadRefused}) {
    const char* what = fault == PeerFault::kDownloadCutShort ? "cut short" : "refused";
    const MisbehavingPeer faulty = GetParam().misbehaving(m_Folder.Path(), fault);
    if (IsSkipped()) return;
    ASSERT_TRUE(faulty.backend) << what;
    ISyncPhysicalSystem* system = faulty.backend.Get();
    // Written anew for each fault, since the round before may have emptied or removed the file.
    WriteFile(local / "got", kBefore);
    SetErrorInfo(nullptr);
    EXPECT_TRUE(
        Failed(system->GetItem(PathOn(system, {"fault", "file"}).Get(), (local / "got").c_str())))
        << what;
    EXPECT_FALSE(TakePublishedError().description.empty()) << what;
    EXPECT_TRUE(KeptNothing(local / "got")) << what << ": nothing of a failed download is kept";
    system->CloseSession(1);
  }
  // Read through the storage under test, not the faulty peer, to show that the failed downloads
  // left the stored file whole.
  EXPECT_TRUE(Read(Path({"fault", "file"}).Get()) == contents) << "the storage lost nothing";
}

}  // namespace qv::test
