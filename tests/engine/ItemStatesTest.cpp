// Item states of the three forms: their records, their reading, their
// locations and names, and what they take from and give to a storage.
#include <gtest/gtest.h>

#include "engine/metadata/LocationOnSyncGraph.h"
#include "framework/core/Globals.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/values/StringObjects.h"
#include "tests/engine/StateTestSupport.h"
#include "tests/support/FakeStorage.h"

namespace {

using namespace qv;
using namespace qv::test;

// Comparing the whole key list checks order and presence together. A plain file writes five keys,
// and the alternative time, the time bias, the location and the children follow only when they are
// set.
TEST(FileSystemRecord, KeysOrderAndPresenceFollowTheState) {
  auto plain = FileState("a.txt", 5, kSomeTime);
  EXPECT_EQ(RecordOf(*plain.Peek()).Keys(),
            KeyTexts({"m_bMissing", "m_spFilename", "m_nFileSize", "m_nFileAttributesWin32",
                      "m_nFiletimeLastWrite"}));

  auto full = FileState("a.txt", 5, kSomeTime);
  full->m_nAltFiletimeLastWrite = static_cast<int64_t>(kSomeTime + kSecond);
  // The member m_nDaFiletimeBiasSec is written under the key m_DaFiletimeBiasSec, without the n,
  // so the record must be searched by that spelling.
  full->m_nDaFiletimeBiasSec = -3600;
  ASSERT_TRUE(full->InitializeSyncGraphLocation(CID("S1"), CID("S2"), NullCID));
  auto child = FileState("b", 1, kSomeTime);
  // Turning the state into a folder does not drop the file members: name, size and attributes are
  // still expected in the record below.
  full->MakeFolder();
  full->SetChild(CID("b"), child.Peek());
  const Record record = RecordOf(*full.Peek());
  EXPECT_EQ(record.Keys(),
            KeyTexts({"m_bMissing", "m_spFilename", "m_nFileSize", "m_nFileAttributesWin32",
                      "m_nFiletimeLastWrite", "m_nAltFiletimeLastWrite", "m_DaFiletimeBiasSec",
                      "m_spSyncGraphLocation", "m_ChildrenMapPtr"}));
  EXPECT_EQ(record.Find("m_DaFiletimeBiasSec")->GetInt(), -3600);
  EXPECT_EQ(record.Find("m_bMissing")->GetInt(), 0);

  // A missing state keeps its flag, location and children only.
  full->SetMissing();
  EXPECT_EQ(RecordOf(*full.Peek()).Keys(),
            KeyTexts({"m_bMissing", "m_spSyncGraphLocation", "m_ChildrenMapPtr"}));
  EXPECT_EQ(RecordOf(*full.Peek()).Find("m_bMissing")->GetInt(), 1);

  // The ID form writes its item ID first; a folder without children writes no map.
  auto withID = MakeNewObject<CFileSystemIDSimilarCharacteristics>();
  withID->SetName("c");
  withID->SetItemID({1, 2, 3});
  withID->MakeFolder();
  // The map object now exists but holds nothing, so it is the presence of children and not of the
  // map that decides whether the key is written.
  withID->GetOrCreateChildrenMap();
  EXPECT_EQ(RecordOf(*withID.Peek()).Keys(),
            KeyTexts({"m_spItemID", "m_bMissing", "m_spFilename", "m_nFileSize",
                      "m_nFileAttributesWin32", "m_nFiletimeLastWrite"}));
}

// Losing a state also makes it missing, so code that asks only IsMissing treats both alike.
// NeedsSerialization tells them apart: 0 for the lost state, whose child goes with it, and 1 for
// the missing one, which must stay in the record.
TEST(FileSystemRecord, ALostStateIsLeftOutWithItsSubtree) {
  auto folder = FolderState("top");
  auto lost = FolderState("gone");
  lost->SetChild(CID("inner"), FileState("inner", 1, kSomeTime).Peek());
  lost->SetLost();
  auto missing = FileState("away", 1, kSomeTime);
  missing->SetMissing();
  folder->SetChild(CID("gone"), lost.Peek());
  folder->SetChild(CID("away"), missing.Peek());
  EXPECT_EQ(lost->NeedsSerialization(), 0);
  EXPECT_EQ(missing->NeedsSerialization(), 1);
  EXPECT_TRUE(lost->IsMissing());
  EXPECT_TRUE(lost->IsLost());
}

TEST(AttributeMapRecord, WritesEveryAttributeOrOnlyTheFlag) {
  auto state = MapState("a.txt", 7, kSomeTime);
  // This form is not bound to a fixed set of members: an attribute under any other ID is written
  // beside the usual ones. MapState supplies four and this line adds the fifth.
  SetNumber(state->GetAttributeMap(), CID("m_nOwnValue"), 9);
  const Record record = RecordOf(*state.Peek());
  // The map's own order: by ID as a little-endian number.
  EXPECT_EQ(record.keys.size(), 5u);
  // The values are attribute objects here, whereas the file system form writes plain numbers that
  // GetInt can read.
  for (const DaValue& value : record.values) EXPECT_TRUE(value.IsCom());
  EXPECT_NE(record.Find("m_nOwnValue"), nullptr);

  state->SetMissing();
  EXPECT_EQ(RecordOf(*state.Peek()).Keys(), KeyTexts({"m_bMissing"}));

  ScopedErrorContext errors;
  // With neither attributes nor the missing flag there is nothing to write, so Serialize answers 0
  // and leaves an error instead of producing an empty record.
  auto empty = MakeNewObject<CSyncItemCharacteristics>();
  CRecordingVisitor visitor;
  EXPECT_EQ(empty->Serialize(visitor), 0);
  EXPECT_TRUE(errors.HasError());
}

TEST(AttributeMapRecord, ReadsTextsAndRefusesKeys) {
  auto state = MakeNewObject<CSyncItemCharacteristics>();
  // Number texts are read leniently: leading blanks are skipped and reading stops at the first
  // character that does not fit, so " 12abc" gives 12 and "x" gives 0. The answer is 1 in each
  // case, so it does not show that the whole text was a number.
  EXPECT_EQ(state->ReadSmartMemberFromString(kItemFileSize, " 12abc"), 1);
  EXPECT_EQ(state->ReadSmartMemberFromString(kItemLastWrite, "-7"), 1);
  EXPECT_EQ(state->ReadSmartMemberFromString(kItemAttributes, "x"), 1);
  // The key decides the type: the text that would read as 12 under a number key becomes a string
  // attribute under the file name.
  EXPECT_EQ(state->ReadSmartMemberFromString(kItemFileName, "12abc"), 1);
  EXPECT_EQ(state->GetFileSize(), 12);
  EXPECT_EQ(static_cast<int64_t>(state->GetFiletimeLastWrite()), -7);
  EXPECT_EQ(state->GetFileAttributesWin32(), 0u);
  std::string name;
  ComPtr<ISyncStringAttribute> text;
  ASSERT_EQ(GetAttributeFromMap(state->GetAttributeMap(), kItemFileName, text), S_OK);
  ASSERT_TRUE(text);

  // A key is no value of an attribute: the record is refused.
  EXPECT_EQ(ReadMember(*state.Peek(), CID("m_nOther"), DaValue(CID("SOMEKEY"))), 0);
  // An ID the form does not know is still accepted when the value is a number, and the refusal
  // just before does not block a second try under the same ID.
  EXPECT_EQ(ReadMember(*state.Peek(), CID("m_nOther"), DaValue(5)), 1);
  uint64_t other = 0;
  EXPECT_TRUE(state->GetAttributeByID(CID("m_nOther"), other));
  EXPECT_EQ(other, 5u);
}

TEST(StateReading, SingleSessionMembersAndSharedLocations) {
  auto first = MakeNewObject<CFileSystemSimilarCharacteristics>();
  // Reading one session member is enough to give the state a location; the two sessions not read
  // yet stay NullCID.
  ASSERT_EQ(ReadMember(*first.Peek(), kKeySessionAfterChange, DaValue(CID("AFTER"))), 1);
  const CLocationOnSyncGraph* location = first->GetSyncGraphLocation();
  ASSERT_NE(location, nullptr);
  EXPECT_EQ(location->m_SessionIDBeforeChange, NullCID);
  EXPECT_EQ(location->m_SessionIDAfterChange, CID("AFTER"));
  EXPECT_EQ(location->m_SessionIDLastTimeCheck, NullCID);
  ASSERT_EQ(ReadMember(*first.Peek(), kKeySessionBeforeChange, DaValue(CID("BEFORE"))), 1);
  // The location is fetched again because states with equal sessions share one object, so changing
  // a session can leave the state with a different object than the pointer taken above.
  EXPECT_EQ(first->GetSyncGraphLocation()->m_SessionIDAfterChange, CID("AFTER"));
  EXPECT_EQ(first->GetSyncGraphLocation()->m_SessionIDBeforeChange, CID("BEFORE"));

  // A read location object hands its sessions over and is dropped: states
  // with the same sessions share one object.
  CTTPtr<CLocationOnSyncGraph> read = MakeNewObject<CLocationOnSyncGraph>();
  read->SetSessions(CID("BEFORE"), CID("AFTER"), NullCID);
  auto second = MakeNewObject<CFileSystemIDSimilarCharacteristics>();
  ASSERT_EQ(ReadMember(*second.Peek(), kKeyGraphLocation, DaValue(read)), 1);
  // Sharing works across the forms: the plain state got its sessions one by one and the ID state
  // through a location object, yet both end up with the same pointer.
  EXPECT_EQ(second->GetSyncGraphLocation(), first->GetSyncGraphLocation());
  EXPECT_NE(second->GetSyncGraphLocation(), read.Peek());

  ScopedErrorContext errors;
  // A number is no location, so the member is refused and an error is left behind, unlike the time
  // bias below, which accepts a value of the wrong kind.
  EXPECT_EQ(ReadMember(*second.Peek(), kKeyGraphLocation, DaValue(7)), 0);
  EXPECT_TRUE(errors.HasError());
}

TEST(StateReading, TimesUnderTheStorageKeys) {
  auto state = MakeNewObject<CFileSystemSimilarCharacteristics>();
  // The file system form answers to the storage's keys for these times, although its own records
  // use the member names as keys.
  EXPECT_EQ(ReadMember(*state.Peek(), kItemTimeBias, DaValue(-3600)), 1);
  EXPECT_EQ(ReadMember(*state.Peek(), kItemAltLastWrite, DaValue(42)), 1);
  EXPECT_EQ(state->m_nDaFiletimeBiasSec, -3600);
  EXPECT_EQ(state->m_nAltFiletimeLastWrite, 42);
  // A value that is no number is accepted and read as 0. It overwrites the earlier -3600 and does
  // not leave it in place.
  EXPECT_EQ(ReadMember(*state.Peek(), kItemTimeBias, DaValue(CID("NOTANUMBER"))), 1);
  EXPECT_EQ(state->m_nDaFiletimeBiasSec, 0);
  EXPECT_EQ(ReadMember(*state.Peek(), CID("m_nFileSize"), DaValue(77)), 1);
  EXPECT_EQ(state->m_nFileSize, 77);
}

TEST(ItemStates, CountDescendantsCountsEveryItemBelowAFolder) {
  auto top = FolderState("top");
  EXPECT_EQ(top->CountDescendants(), 0u);
  top->GetOrCreateChildrenMap();
  EXPECT_EQ(top->CountDescendants(), 0u);
  auto sub = FolderState("sub");
  sub->SetChild(CID("c"), FileState("c", 1, kSomeTime).Peek());
  top->SetChild(CID("a"), FileState("a", 1, kSomeTime).Peek());
  top->SetChild(CID("b"), FileState("b", 1, kSomeTime).Peek());
  top->SetChild(CID("sub"), sub.Peek());
  // The files a and b and the folder sub make three, and c inside sub is the fourth; top itself is
  // not counted.
  EXPECT_EQ(top->CountDescendants(), 4u);
  // A file counts nothing below it, whatever its map holds.
  auto file = FileState("f", 1, kSomeTime);
  file->SetChild(CID("x"), FileState("x", 1, kSomeTime).Peek());
  EXPECT_EQ(file->CountDescendants(), 0u);
}

// Calls a method by its ID through the argument lists, as a dynamic caller would, and takes the
// result from the PR_Def entry. It passes no other arguments, so methods that need some must be
// invoked directly.
DaValue Answer(CFunc* state, const CID& method) {
  DaValueList in{method}, out;
  Invoke(state, in, out);
  return out.LookupByKey(PR_Def);
}

TEST(ItemStates, RegisteredMethodsAnswerUnderDef) {
  auto folder = FolderState("f");
  EXPECT_EQ(Answer(folder.Peek(), M_GetCanHaveChildrenState).GetInt(), 16);
  EXPECT_EQ(Answer(folder.Peek(), M_IsMissing).GetInt(), 0);
  folder->SetMissing();
  EXPECT_EQ(Answer(folder.Peek(), M_IsMissing).GetInt(), 1);

  // A size of -1 stands for unknown and gives the text undefined_value, while a time of 0 gives no
  // value at all.
  auto file = FileState("a", -1, 0);
  EXPECT_FALSE(Answer(file.Peek(), M_GetFiletimeStr).IsNotNull());
  EXPECT_EQ(TextOf(Answer(file.Peek(), M_GetFileSizeStr)), "undefined_value");
  EXPECT_FALSE(file->IsSizeKnown());
  file->m_nFileSize = 1234567;
  std::string digits;
  // Only the digits are compared, so the test holds whatever separators the formatting puts
  // between them: 1,234,567 would pass as well.
  for (char c : TextOf(Answer(file.Peek(), M_GetFileSizeStr)))
    if (c >= '0' && c <= '9') digits += c;
  EXPECT_EQ(digits, "1234567");
  file->m_nFiletimeLastWrite = static_cast<int64_t>(kSomeTime);
  EXPECT_FALSE(TextOf(Answer(file.Peek(), M_GetFiletimeStr)).empty());
  // Unlike 0, a negative time does give a text, the one for a time out of range.
  file->m_nFiletimeLastWrite = -1;
  EXPECT_EQ(TextOf(Answer(file.Peek(), M_GetFiletimeStr)), CID("out_of_range_time").ToString());

  auto map = MapState("m", 3, kSomeTime);
  EXPECT_EQ(Answer(map.Peek(), M_GetCanHaveChildrenState).GetInt(), 0);
  EXPECT_EQ(TextOf(Answer(map.Peek(), M_GetFileSizeStr)), "3");
  // M_ToString gets its options as a named argument ahead of the method ID, which the Answer
  // helper has no room for.
  DaValueList in{PR_StreamCharacteristics, DaValue(MakeOptions(0)), M_ToString}, out;
  Invoke(map.Peek(), in, out);
  EXPECT_NE(TextOf(out.LookupByKey(PR_Def)).find("m_nFileSize=3"), std::string::npos);
}

TEST(StorageValues, AssignStopsAtTheFirstMissingValue) {
  const ComPtr<ISyncItemCharacteristics> item = StorageItem("a.txt", 10, kSomeTime);
  SetNumber(item.Get(), kItemAltLastWrite, kSomeTime + kSecond);
  // Storage numbers are unsigned, so the negative bias travels as its 64-bit wraparound,
  // 18446744073709544416, and must come back as -7200.
  SetNumber(item.Get(), kItemTimeBias, static_cast<uint64_t>(int64_t{-7200}));
  auto state = MakeNewObject<CFileSystemSimilarCharacteristics>();
  state->SetMissing();
  // Creating from a storage item also clears the missing flag set just before.
  ASSERT_TRUE(state->CreateCharacteristics(item.Get()));
  EXPECT_FALSE(state->IsMissing());
  EXPECT_EQ(state->GetName(), "a.txt");
  EXPECT_EQ(state->m_nFileSize, 10);
  EXPECT_EQ(state->m_nAltFiletimeLastWrite, static_cast<int64_t>(kSomeTime + kSecond));
  EXPECT_EQ(state->m_nDaFiletimeBiasSec, -7200);

  // Assigning takes name, size and attributes before the last write time. With that time gone it
  // stops there, reports an error and keeps what it has read, so a false answer does not mean that
  // the state is unchanged.
  ASSERT_EQ(item->RemoveElementByKey(kItemLastWrite), S_OK);
  ScopedErrorContext errors;
  auto partial = MakeNewObject<CFileSystemSimilarCharacteristics>();
  EXPECT_FALSE(partial->AssignCharacteristics(item.Get()));
  EXPECT_TRUE(errors.HasError());
  EXPECT_EQ(partial->GetName(), "a.txt");
  EXPECT_EQ(partial->m_nFileSize, 10);
  EXPECT_EQ(partial->m_nFileAttributesWin32, kAttributeNormal);
  EXPECT_EQ(partial->m_nFiletimeLastWrite, 0);
}

TEST(StorageValues, TheIDFormTakesAndGivesTheItemID) {
  const ComPtr<ISyncItemCharacteristics> item = StorageItem("doc", 1, kSomeTime);
  ISyncBlobAttribute* created = nullptr;
  ASSERT_EQ(CreateBlobAttribute(&created, kKeyItemID), S_OK);
  const ComPtr<ISyncBlobAttribute> blob(created);
  const uint8_t bytes[] = {9, 8, 7};
  blob->Set(bytes, sizeof bytes);
  item->SetElement(kKeyItemID, blob.Get());
  auto state = MakeNewObject<CFileSystemIDSimilarCharacteristics>();
  ASSERT_TRUE(state->CreateCharacteristics(item.Get()));
  EXPECT_EQ(state->GetItemID(), (std::vector<uint8_t>{9, 8, 7}));

  const ComPtr<CFakeBackend> storage(NewComObject<CFakeBackend>());
  storage->m_bIdPaths = true;
  ComPtr<ISyncItemCharacteristics> mixed;
  ComPtr<ISyncPathAttribute> location;
  FakeTreeItem node;
  node.m_spState = state;
  node.m_spStorage = storage;
  // The bytes 9, 8, 7 must come back out of the location, which shows that it is built from the
  // item ID and not from the name "doc".
  ASSERT_TRUE(state->GetItemLocation(&node, location));
  const auto data = QueryAs<ISyncPathAttributeData>(location);
  ASSERT_TRUE(data);
  const uint8_t* held = nullptr;
  uint64_t length = 0;
  data->GetData(&held, &length);
  EXPECT_EQ(std::vector<uint8_t>(held, held + length), (std::vector<uint8_t>{9, 8, 7}));

  ASSERT_TRUE(state->CreateMixedDataCharacteristics(storage.Get(), location.Get(), mixed));
  ComPtr<ISyncAttribute> id;
  mixed->GetElement(kKeyItemID, id.Out());
  EXPECT_TRUE(QueryAs<ISyncBlobAttribute>(id));

  // No item ID: none given to the storage.
  state->SetItemID({});
  ASSERT_TRUE(state->CreateMixedDataCharacteristics(storage.Get(), location.Get(), mixed));
  // The pointer still holds the blob from the first round; without the reset, a lookup that leaves
  // it untouched would look like an ID that was found.
  id.Reset();
  mixed->GetElement(kKeyItemID, id.Out());
  EXPECT_FALSE(id);
}

TEST(StorageValues, MixedCharacteristicsCarryTheRecord) {
  auto state = FileState("n", 4, kSomeTime);
  const ComPtr<CFakeBackend> storage(NewComObject<CFakeBackend>());
  FakeTreeItem node;
  node.m_spState = state;
  node.m_spStorage = storage;
  ComPtr<ISyncPathAttribute> location;
  ASSERT_TRUE(state->GetItemLocation(&node, location));
  ComPtr<ISyncItemCharacteristics> mixed;
  ASSERT_TRUE(state->CreateMixedDataCharacteristics(storage.Get(), location.Get(), mixed));
  uint64_t value = 0;
  ComPtr<ISyncNumberAttribute> number;
  ASSERT_EQ(GetAttributeFromMap(mixed.Get(), kItemFileSize, number), S_OK);
  number->Get(&value);
  EXPECT_EQ(value, 4u);
  // An absent attribute still answers S_OK, with a null pointer. Callers must test the pointer,
  // and the number found just before must not survive in it.
  ASSERT_EQ(GetAttributeFromMap(mixed.Get(), kItemAltLastWrite, number), S_OK);
  EXPECT_FALSE(number);

  // The attribute-map form hands over the storage's own object.
  const ComPtr<ISyncItemCharacteristics> own = StorageItem("o", 1, kSomeTime);
  auto map = MakeNewObject<CSyncItemCharacteristics>();
  map->AssignCharacteristics(own.Get());
  ASSERT_TRUE(map->CreateMixedDataCharacteristics(storage.Get(), location.Get(), mixed));
  // Comparing pointers proves that no copy is made, so whoever changes the result changes the
  // storage's object too.
  EXPECT_EQ(mixed.Get(), own.Get());

  ScopedErrorContext errors;
  // The failure is set on the fake's item creation and tried with the file system state, which has
  // to have a new object made; the map form above handed out an existing one.
  storage->m_hrCreateItem = E_OUTOFMEMORY;
  EXPECT_FALSE(state->CreateMixedDataCharacteristics(storage.Get(), location.Get(), mixed));
  EXPECT_TRUE(errors.HasError());
}

// A null location or a failed call gives an empty text, so a comparison fails with a readable
// message and the test does not crash.
std::string NameFromRoot(ISyncPathAttribute* location) {
  ComPtr<ISyncAttribute> name;
  std::string text;
  if (location && Succeeded(location->GetNameFromRoot(name.Out())))
    GetStringAttributeText(name.Get(), text);
  return text;
}

TEST(Locations, AMissingItemTakesItsNameFromACopyInAnotherTree) {
  const ComPtr<CFakeBackend> here(NewComObject<CFakeBackend>());
  const ComPtr<CFakeBackend> there(NewComObject<CFakeBackend>());
  FakeTreeItem folder, item, copy;
  folder.m_spState = FolderState("docs");
  folder.m_spStorage = here;
  auto missing = MakeNewObject<CFileSystemSimilarCharacteristics>();
  missing->SetMissing();
  item.m_spState = missing;
  item.m_spStorage = here;
  item.m_pParent = &folder;
  copy.m_spState = FileState("Report.txt", 1, kSomeTime);
  copy.m_spStorage = there;
  item.m_pCopy = &copy;

  ComPtr<ISyncPathAttribute> location;
  // The folder part comes from the item's own parent and only the last name from the copy: docs
  // and Report.txt join to docs/Report.txt.
  ASSERT_TRUE(missing->GetItemLocation(&item, location));
  EXPECT_EQ(NameFromRoot(location.Get()), "docs/Report.txt");
  // The name is read from the copy's state; no path may be made in the other tree's storage for
  // it.
  EXPECT_EQ(there->m_nPathsMade, 0);
  std::string name;
  copy.m_StrName = "Report.txt";
  EXPECT_TRUE(missing->GetHumanReadableName(&item, name));
  EXPECT_EQ(name, "Report.txt");

  // A missing state that kept its name builds its own location.
  missing->SetName("Kept.txt");
  ASSERT_TRUE(missing->GetItemLocation(&item, location));
  // The state's own name wins over the copy's, although the copy is still attached.
  EXPECT_EQ(NameFromRoot(location.Get()), "docs/Kept.txt");

  // The attribute-map form asks the same way.
  auto mapMissing = MakeNewObject<CSyncItemCharacteristics>();
  mapMissing->SetMissing();
  // Only the state is exchanged; parent and copy stay. The new state has no name of its own, so
  // the copy's name is expected again.
  item.m_spState = mapMissing;
  ASSERT_TRUE(mapMissing->GetItemLocation(&item, location));
  EXPECT_EQ(NameFromRoot(location.Get()), "docs/Report.txt");
}

// Each stage gets one step further towards a location and has its own error context, so an error
// reported in one cannot satisfy or spoil the check in the next.
TEST(Locations, FailuresOfTheWayToAName) {
  const ComPtr<CFakeBackend> here(NewComObject<CFakeBackend>());
  auto missing = MakeNewObject<CFileSystemSimilarCharacteristics>();
  missing->SetMissing();
  FakeTreeItem item;
  item.m_spState = missing;
  ComPtr<ISyncPathAttribute> location;
  {
    // No storage: false, nothing to report.
    ScopedErrorContext errors;
    EXPECT_FALSE(missing->GetLocationForMissingItem(&item, location));
    EXPECT_FALSE(errors.HasError());
  }
  item.m_spStorage = here;
  {
    ScopedErrorContext errors;
    // A storage is there now, but no copy offers a name, and this time the failure has to be
    // reported.
    EXPECT_FALSE(missing->GetLocationForMissingItem(&item, location));
    EXPECT_TRUE(errors.HasError());
  }
  FakeTreeItem copy;
  copy.m_spState = FileState("c", 1, kSomeTime);
  item.m_pCopy = &copy;
  // The copy now supplies a name, so the attempt gets as far as making the path, which the fake
  // refuses.
  here->m_hrCreatePath = E_FAIL;
  {
    ScopedErrorContext errors;
    EXPECT_FALSE(missing->GetLocationForMissingItem(&item, location));
    EXPECT_TRUE(errors.HasError());
  }
}

}  // namespace
