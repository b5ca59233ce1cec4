// Item states for the tests: states of each form made from plain values, a
// tree node standing in for the job's items, and a visitor that records what
// a state hands to the writer.
#pragma once

#include <string>
#include <vector>

#include "attributes/AttributeFactory.h"
#include "attributes/AttributeHelpers.h"
#include "engine/metadata/FileSystemCharacteristics.h"
#include "engine/metadata/SyncItemCharacteristics.h"
#include "tests/support/ContainerTestSupport.h"

namespace qv::test {

inline constexpr uint64_t kSecond = 10'000'000;
// 2026-01-01 00:00:00 UTC.
inline constexpr uint64_t kSomeTime = 134'116'992'000'000'000;

inline CTTPtr<CFileSystemSimilarCharacteristics> FileState(const char* name, int64_t size,
                                                           uint64_t time) {
  auto state = MakeNewObject<CFileSystemSimilarCharacteristics>();
  state->SetName(name);
  state->m_nFileSize = size;
  state->m_nFiletimeLastWrite = static_cast<int64_t>(time);
  state->m_nFileAttributesWin32 = kAttributeNormal;
  return state;
}

inline CTTPtr<CFileSystemSimilarCharacteristics> FolderState(const char* name) {
  auto state = FileState(name, 0, 0);
  state->MakeFolder();
  return state;
}

inline void SetNumber(ISyncAttributeMap* map, const CID& key, uint64_t value) {
  ISyncNumberAttribute* created = nullptr;
  ASSERT_EQ(CreateNumberAttribute(&created, key), S_OK);
  const ComPtr<ISyncNumberAttribute> number(created);
  number->Set(value);
  ASSERT_EQ(map->SetElement(key, number.Get()), S_OK);
}

inline void SetString(ISyncAttributeMap* map, const CID& key, const char* text) {
  ComPtr<ISyncAttribute> string;
  ASSERT_EQ(MakeStringAttribute(key, text, string), S_OK);
  ASSERT_EQ(map->SetElement(key, string.Get()), S_OK);
}

// A storage's description of a file.
inline ComPtr<ISyncItemCharacteristics> StorageItem(const char* name, uint64_t size, uint64_t time,
                                                    uint64_t attributes = kAttributeNormal) {
  CSyncFileSystemItemCharacteristics* created = nullptr;
  EXPECT_EQ(CSyncFileSystemItemCharacteristics::CreateInstance(&created), S_OK);
  ComPtr<ISyncItemCharacteristics> item(created);
  created->InitializeFileAttributes(name, size, time, attributes);
  return item;
}

inline CTTPtr<CSyncItemCharacteristics> MapState(const char* name, uint64_t size, uint64_t time) {
  auto state = MakeNewObject<CSyncItemCharacteristics>();
  const ComPtr<ISyncItemCharacteristics> item = StorageItem(name, size, time);
  state->CreateCharacteristics(item.Get());
  return state;
}

// The node of one item in one tree.
class FakeTreeItem final : public ITreeItem {
 public:
  CSPtr m_spState;
  ComPtr<ISyncPhysicalSystem> m_spStorage;
  FakeTreeItem* m_pParent = nullptr;
  FakeTreeItem* m_pCopy = nullptr;
  bool m_bArchive = false;
  std::string m_StrName;

  CSyncItemBaseCharacteristics* GetCurrentCharacteristics() override {
    return dynamic_cast<CSyncItemBaseCharacteristics*>(m_spState.Get());
  }
  ComPtr<ISyncPhysicalSystem> GetPhysicalSystem() override { return m_spStorage; }
  ITreeItem* GetParentInTree() override { return m_pParent; }
  ITreeItem* GetFirstAvailableCopy() override { return m_pCopy; }
  bool ReadsThroughItemArchive() override { return m_bArchive; }
  bool GetHumanReadableName(std::string& name) override {
    name = m_StrName;
    return !name.empty();
  }
};

// The texts of the keys of the names, as a record lists them.
inline std::vector<std::string> KeyTexts(std::initializer_list<const char*> names) {
  std::vector<std::string> texts;
  for (const char* name : names) texts.push_back(CID(name).ToString());
  return texts;
}

// What the object hands to the writer, null references left out as the
// writer leaves them out.
struct Record {
  std::vector<std::string> keys;
  std::vector<DaValue> values;

  std::vector<std::string> Keys() const { return keys; }
  const DaValue* Find(const char* key) const {
    for (size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == CID(key).ToString()) return &values[i];
    return nullptr;
  }
};

inline Record RecordOf(CFunc& object) {
  CRecordingVisitor visitor;
  object.Serialize(visitor);
  Record record;
  for (size_t i = 0; i < visitor.keys.size(); ++i) {
    if (!visitor.values[i].IsNotNull()) continue;
    record.keys.push_back(visitor.keys[i].GetKey().ToString());
    record.values.push_back(visitor.values[i]);
  }
  return record;
}

// Hands one read value to the object, as the reader does.
inline int ReadMember(CFunc& object, const CID& key, const DaValue& value) {
  CNoReadingContext context;
  return object.DeserializeChildren(context, value, DaValue(key));
}

}  // namespace qv::test
