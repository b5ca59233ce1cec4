#include "tests/support/conformance/StorageConformance.h"

#include <utility>

#include "attributes/AttributeHelpers.h"
#include "platform/ComConnectionPoints.h"
#include "platform/ComErrorInfo.h"
#include "tests/support/Files.h"
#include "tests/support/SyncBufferSupport.h"

namespace qv::test {

void StorageConformance::SetUp() {
  m_spSystem = GetParam().make(m_Folder.Path());
  // A maker whose server cannot run here skips the case.
  if (IsSkipped()) return;
  ASSERT_TRUE(m_spSystem);
}

void StorageConformance::Open() {
  ComPtr<ISyncItemCharacteristics> root;
  ComPtr<ISyncAttribute> information;
  ASSERT_EQ(m_spSystem->OpenSession(root.Out(), information.Out()), S_OK);
  ASSERT_TRUE(root);
  int32_t folder = 0;
  root->IsCollection(&folder);
  EXPECT_NE(folder, 0);
}

void StorageConformance::Apply() {
  if (!GetParam().appliesChangesAtClose) return;
  ASSERT_EQ(m_spSystem->CloseSession(1), S_OK);
  Open();
}

ComPtr<ISyncPathAttribute> StorageConformance::Path(std::initializer_list<const char*> names) {
  ComPtr<ISyncPathAttribute> path;
  for (const char* name : names) {
    ComPtr<ISyncAttribute> value;
    EXPECT_EQ(MakeStringAttribute(CID(name), name, value), S_OK);
    ComPtr<ISyncPathAttribute> child;
    EXPECT_EQ(m_spSystem->CreatePathAttribute(value.Get(), path.Get(), child.Out()), S_OK);
    path = child;
  }
  return path;
}

std::string StorageConformance::Read(ISyncPathAttribute* path) {
  const auto buffer = NewBuffer();
  EXPECT_EQ(m_spSystem->ReadItem(path, buffer.Get()), S_OK);
  return Contents(buffer.Get());
}

std::string StorageConformance::NameOf(ISyncItemCharacteristics* item) {
  ComPtr<ISyncAttribute> name;
  std::string text;
  if (Failed(item->GetElement(kItemFileName, name.Out())) ||
      Failed(GetStringAttributeText(name.Get(), text)))
    return "<no name>";
  return text;
}

std::set<std::string> StorageConformance::List(ISyncPathAttribute* folder) {
  std::set<std::string> names;
  SyncFindHandle handle = nullptr;
  ComPtr<ISyncItemCharacteristics> item;
  EXPECT_EQ(m_spSystem->FindFirstItem(folder, &handle, item.Out()), S_OK);
  if (!item) {
    EXPECT_EQ(handle, nullptr) << "an empty listing leaves nothing to close";
    return names;
  }
  while (item) {
    int32_t isFolder = 0;
    item->IsCollection(&isFolder);
    if (const std::string name = NameOf(item.Get()); name != "_QUELVAR")
      names.insert(name + (isFolder ? "/" : ""));
    EXPECT_EQ(m_spSystem->FindNextItem(&handle, item.Out()), S_OK);
  }
  EXPECT_EQ(m_spSystem->FindCloseItem(handle), S_OK);
  return names;
}

bool StorageConformance::Exists(ISyncPathAttribute* path) {
  if (GetParam().itemIsNotOffered) {
    const bool fetched = Succeeded(m_spSystem->GetItem(path, (m_Folder / "fetched").c_str()));
    SetErrorInfo(nullptr);
    return fetched;
  }
  ComPtr<ISyncItemCharacteristics> item;
  const bool found = Succeeded(m_spSystem->GetItemCharacteristics(path, item.Out())) && item;
  SetErrorInfo(nullptr);
  return found;
}

TEST_P(StorageConformance, TheObjectAnswersItsCompanionInterfaces) {
  const auto errors = QueryAs<ISupportErrorInfo>(m_spSystem);
  ASSERT_TRUE(errors);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_ISyncPhysicalSystem), S_OK);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_ISyncAttributeMap), S_FALSE);
  EXPECT_TRUE(QueryAs<ISyncAttributeMap>(m_spSystem));
  const auto container = QueryAs<IConnectionPointContainer>(m_spSystem);
  ASSERT_TRUE(container);
  IConnectionPoint* point = nullptr;
  EXPECT_EQ(container->FindConnectionPoint(IID_ISyncPhysicalSystemEvents, &point), S_OK);
  if (point) point->Release();
  EXPECT_EQ(container->FindConnectionPoint(IID_ISyncBuffer, &point), CONNECT_E_NOCONNECTION);
  const auto policy = QueryAs<ISyncStoragePolicy>(m_spSystem);
  ASSERT_TRUE(policy);
  for (int32_t answer : {policy->AcceptanceChangesPolicy(), policy->ExistenceCollectionPolicy(),
                         policy->MovementItemPolicy()})
    EXPECT_TRUE(answer == 0 || answer == 1);
  int32_t family = -1;
  EXPECT_EQ(m_spSystem->GetSimilarType(&family), S_OK);
  EXPECT_EQ(family, 0);
}

TEST_P(StorageConformance, SessionsOpenAndCloseOnceEach) {
  int32_t opened = -1;
  EXPECT_EQ(m_spSystem->CloseSession(1), S_OK) << "closing a closed session";
  Open();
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
  EXPECT_EQ(m_spSystem->GetSpecialPath(5, none.Out()), E_FAIL);
  SetErrorInfo(nullptr);

  const auto child = Path({"child"});
  ComPtr<ISyncPathAttribute> parent;
  ASSERT_EQ(child->GetParentPath(parent.Out()), S_OK);
  EXPECT_EQ(QueryAs<IComUnknown>(parent), QueryAs<IComUnknown>(root));

  ComPtr<ISyncAttribute> first, second;
  ASSERT_EQ(m_spSystem->GetPathID(child.Get(), first.Out()), S_OK);
  ASSERT_EQ(m_spSystem->GetPathID(Path({"other"}).Get(), second.Out()), S_OK);
  CID id;
  first->GetAttrubuteID(&id);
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
  EXPECT_EQ(location, child);
}

TEST_P(StorageConformance, AnEmptyFolderListsNothingAndNeedsNoClose) {
  Open();
  ComPtr<ISyncPathAttribute> root;
  m_spSystem->GetSpecialPath(0, root.Out());
  EXPECT_TRUE(List(root.Get()).empty());
  EXPECT_EQ(m_spSystem->FindCloseItem(nullptr), E_FAIL);
  SetErrorInfo(nullptr);
}

TEST_P(StorageConformance, WrittenItemsReadBackAndListWithTheirFolders) {
  Open();
  const auto item = Path({"a", "b", "c.txt"});
  ASSERT_EQ(m_spSystem->WriteItem(item.Get(), BufferOf("first contents").Get()), S_OK);
  Apply();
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
    EXPECT_EQ(m_spSystem->GetItemCharacteristics(item.Get(), found.Out()), E_FAIL);
    return;
  }
  ASSERT_EQ(m_spSystem->GetItemCharacteristics(item.Get(), found.Out()), S_OK);
  EXPECT_EQ(NameOf(found.Get()), "c.txt");
  ComPtr<ISyncAttribute> size;
  ASSERT_EQ(found->GetSize(size.Out()), S_OK);
  uint64_t bytes = 0;
  QueryAs<ISyncNumberAttribute>(size)->Get(&bytes);
  EXPECT_EQ(bytes, 6u);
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
  EXPECT_FALSE(Exists(item.Get()));
  EXPECT_TRUE(Exists(moved.Get()));
  EXPECT_EQ(Read(moved.Get()), "local contents");

  ASSERT_EQ(m_spSystem->DeleteItem(moved.Get(), nullptr), S_OK);
  EXPECT_FALSE(Exists(moved.Get()));
  ASSERT_EQ(m_spSystem->DeleteCollection(folder.Get()), S_OK);
  EXPECT_FALSE(Exists(folder.Get()));
}

TEST_P(StorageConformance, NullRequiredPointersAreGeneralErrors) {
  Open();
  const auto item = Path({"item"});
  ComPtr<ISyncItemCharacteristics> characteristics;
  ComPtr<ISyncAttribute> attribute;
  const HRESULT kNotFound = static_cast<HRESULT>(0x80070002);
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
  int index = 0;
  for (const auto& [call, expected] : calls) {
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

}  // namespace qv::test
