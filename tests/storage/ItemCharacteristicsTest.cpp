/*
 * Tests the record that describes a file or folder, together with the ID derived from an item's
 * name. The record is a map of attributes: initialising fills in name, size, last write time and
 * file attributes, and the getters and free helpers read or replace single entries under their
 * keys. The item ID comes from the name entry at the first request and is then kept, so the order
 * of naming, choosing the case rule and asking matters. The remaining tests cover missing or
 * wrongly typed entries, time values where "none" must not be stored, and references handed out to
 * the caller.
 */
#include <gtest/gtest.h>

#include "tests/support/StorageTestSupport.h"
#include "attributes/AttributeHelpers.h"
#include "attributes/CmnPathAttributes.h"
#include "attributes/ItemCharacteristics.h"
#include "attributes/ItemId.h"
#include "framework/values/KeyConversions.h"

namespace qv {
namespace {

ComPtr<CSyncFileSystemItemCharacteristics> NewCharacteristics() {
  CSyncFileSystemItemCharacteristics* created = nullptr;
  EXPECT_EQ(CSyncFileSystemItemCharacteristics::CreateInstance(&created), S_OK);
  return ComPtr<CSyncFileSystemItemCharacteristics>(created);
}

// Used for expected values in the record tests as well. Those only show that the record agrees
// with AttributeIDFromName, while the literal texts in the next test pin the ID itself.
std::string IdText(const char* name, bool fold = true) {
  CID id;
  EXPECT_EQ(AttributeIDFromName(name, &id, fold), S_OK);
  return IDToHexText(id);
}

TEST(ItemId, FoldsOnlyTheLettersAToZ) {
  // MD5 of the lower-cased UTF-16LE name, mixed with the two fixed keys.
  EXPECT_EQ(IdText("a.txt"), "E06B8792803243DE0B0043C2D219043C");
  EXPECT_EQ(IdText("A.TXT"), IdText("a.txt"));
  EXPECT_EQ(IdText("Photo 2024.JPG"), "8C32CBAE54922299D9EDE81066E72BF5");
  // The bytes C3 84 and C3 A4 are the UTF-8 forms of a capital and a small letter outside A to Z.
  // Their IDs differ even with folding on, so a wider case mapping here would change the IDs of
  // such names.
  EXPECT_EQ(IdText("\xC3\x84.txt"), "99C148AB62D0FB19E8BD905F8B2C2764");  // Ä
  EXPECT_EQ(IdText("\xC3\xA4.txt"), "22260379799FD9000B5DD5A7AE5D6DB6");  // ä
  // An empty name is valid input and has an ID of its own.
  EXPECT_EQ(IdText(""), "9D3F952FE2129DF4F2A6FBF81F9C3EEA");
  // A storage that keeps letter case apart.
  EXPECT_NE(IdText("A.TXT", false), IdText("a.txt", false));
  // A name already in lower case has nothing to fold, so the switch makes no difference to it.
  EXPECT_EQ(IdText("a.txt", false), IdText("a.txt"));
  EXPECT_EQ(AttributeIDFromName(nullptr, nullptr), E_POINTER);
}

TEST(ItemCharacteristics, FromAFindRecord) {
  const auto item = NewCharacteristics();
  FindData found;
  found.cFileName = "Report.PDF";
  // The size comes in two 32-bit halves: high 1 and low 5 make 4294967296 + 5 = 4294967301.
  // Dropping the high half would give 5.
  found.nFileSizeHigh = 1;
  found.nFileSizeLow = 5;
  found.ftLastWriteTime = 133500000000000000;
  found.dwFileAttributes = 0x20;
  ASSERT_EQ(item->InitializeFromFindData(found), S_OK);

  ISyncAttribute* value = nullptr;
  uint64_t number = 0;
  ASSERT_EQ(item->GetSize(&value), S_OK);
  // GetSize hands over a reference, so the pointer is adopted. The temporary keeps the attribute
  // alive until Get has written the number.
  QueryAs<ISyncNumberAttribute>(ComPtr<ISyncAttribute>::Adopt(value))->Get(&number);
  EXPECT_EQ(number, (1ull << 32) + 5);
  EXPECT_EQ(GetLastModificationFileTime(item.Get(), &number), S_OK);
  EXPECT_EQ(number, 133500000000000000u);
  ASSERT_EQ(item->GetName(&value), S_OK);
  EXPECT_EQ(test::TextOf(ComPtr<ISyncAttribute>::Adopt(value).Get()), "Report.PDF");
  // Starts at -1, so the 0 expected below must have been written by the call.
  int32_t collection = -1;
  item->IsCollection(&collection);
  EXPECT_EQ(collection, 0);
  CID id;
  ASSERT_EQ(item->GetAttrubuteID(&id), S_OK);
  // The record folds by default, so "Report.PDF" has the ID of "report.pdf".
  EXPECT_EQ(IDToHexText(id), IdText("report.pdf"));

  found.dwFileAttributes = 0x10 | 0x20;
  item->InitializeFromFindData(found);
  item->IsCollection(&collection);
  // The answer is the masked directory bit 0x10 and not 1, so callers must test for non-zero and
  // not compare with 1.
  EXPECT_EQ(collection, 0x10);

  int32_t count = 0;
  item->GetCount(&count);
  EXPECT_EQ(count, 4);  // initialising again replaces the four entries
  int32_t similar = -1;
  item->GetSimilarType(&similar);
  EXPECT_EQ(similar, 0);
  EXPECT_EQ(item->Assign(item.Get()), S_OK);
  EXPECT_TRUE(QueryAs<ISyncAttributeMap>(static_cast<ISyncItemCharacteristics*>(item.Get())));
  EXPECT_TRUE(QueryAs<ISyncCollection>(static_cast<ISyncItemCharacteristics*>(item.Get())));
}

TEST(ItemCharacteristics, TheItemIdFollowsTheFoldSwitchAndTheFirstName) {
  const auto folding = NewCharacteristics(), exact = NewCharacteristics();
  // Has to come before the first GetAttrubuteID, whose result is kept.
  exact->SetFoldNameCase(false);
  folding->InitializeFileAttributes("Name.TXT", 0, 0, 0);
  exact->InitializeFileAttributes("Name.TXT", 0, 0, 0);
  CID folded, kept;
  folding->GetAttrubuteID(&folded);
  exact->GetAttrubuteID(&kept);
  EXPECT_EQ(IDToHexText(folded), IdText("name.txt"));
  EXPECT_EQ(IDToHexText(kept), IdText("Name.TXT", false));

  // Cached at the first call: a later name leaves it.
  folding->InitializeFileAttributes("other", 0, 0, 0);
  CID again;
  folding->GetAttrubuteID(&again);
  EXPECT_EQ(again, folded);
}

TEST(ItemCharacteristics, MissingEntriesAndNullOutsAreGeneralErrors) {
  const auto item = NewCharacteristics();
  ISyncAttribute* value = nullptr;
  int32_t flag = 0;
  CID id;
  // The calls run while the array is being filled, in the order of the rows, and the loop then
  // only compares the stored results.
  struct {
    const char* operation;
    HRESULT result;
  } const cases[] = {
      {"GetName", item->GetName(&value)},
      {"GetSize", item->GetSize(&value)},
      {"GetLastModificationTime", item->GetLastModificationTime(&value)},
      {"IsCollection", item->IsCollection(&flag)},
      {"GetAttrubuteID", item->GetAttrubuteID(&id)},
      {"GetLocation", item->GetLocation(nullptr)},
      {"GetSimilarType", item->GetSimilarType(nullptr)},
      {"Assign", item->Assign(nullptr)},
      {"GetNameFromRoot", item->GetNameFromRoot(nullptr)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.result, E_FAIL) << c.operation;
  }
  // Called once more right before the check, so that the published report read next is the one
  // from this call.
  item->GetNameFromRoot(nullptr);
  EXPECT_TRUE(test::PublishedDescription().starts_with(
      "General Error: 20-0-3:CSyncFileSystemItemCharacteristics::GetNameFromRoot:"));
  // A valid pointer doesn't help: this operation fails here too, but quietly.
  EXPECT_EQ(item->GetNameFromRoot(&value), E_FAIL);
  EXPECT_EQ(test::TakeErrorInfo(), nullptr);  // failing, without a report

  // A name that is no string leaves the ID uncomputed.
  item->SetElement(kItemFileName, test::NewNumber(3).Get());
  EXPECT_EQ(item->GetAttrubuteID(&id), E_FAIL);
  EXPECT_EQ(item->AddAttributeToMap(nullptr), E_FAIL);
  // A dummy that is never dereferenced. It shows that GetLocation overwrites the pointer with null
  // and still returns S_OK, so callers must check the pointer as well as the result.
  ISyncPathAttribute* location = reinterpret_cast<ISyncPathAttribute*>(1);
  EXPECT_EQ(item->GetLocation(&location), S_OK);
  EXPECT_EQ(location, nullptr);
}

TEST(ItemCharacteristics, BiasAndAlternativeTime) {
  const auto item = NewCharacteristics();
  int32_t count = 0;
  // The marker kNoTimeBias stores nothing, while a bias of 0 is a real value and gets an entry.
  int64_t none = kNoTimeBias, zero = 0, bias = -3600;
  ASSERT_EQ(InitializeBiasFileTime(item.Get(), &none), S_OK);
  item->GetCount(&count);
  EXPECT_EQ(count, 0);
  ASSERT_EQ(InitializeBiasFileTime(item.Get(), &zero), S_OK);
  ComPtr<ISyncNumberAttribute> stored;
  GetAttributeFromMap(item.Get(), kItemTimeBias, stored);
  ASSERT_TRUE(stored);
  // Starts at 1 so that the 0 must come from the stored entry.
  uint64_t value = 1;
  stored->Get(&value);
  EXPECT_EQ(value, 0u);

  // SetTimeBiasSec stores a file-time value; the helper then sets that one.
  ASSERT_EQ(item->SetTimeBiasSec(&bias), S_OK);
  ComPtr<ISyncFileTimeAttribute> time;
  GetAttributeFromMap(item.Get(), kItemTimeBias, stored);
  time = QueryAs<ISyncFileTimeAttribute>(stored);
  ASSERT_TRUE(time);
  int64_t later = 7200;
  // The pointer in time was fetched before this call and reads 7200 after it, so the helper
  // changes the existing attribute and doesn't put a new one in the map.
  InitializeBiasFileTime(item.Get(), &later);
  time->Get(&value);
  // The attribute holds unsigned numbers, and the cast back to signed is what lets a bias such as
  // -3600 be read again.
  EXPECT_EQ(static_cast<int64_t>(value), 7200);

  uint64_t noTime = 0, alternative = 133500000000000000;
  // For the alternative time 0 means none, unlike for the bias, so the map still holds only the
  // bias entry.
  ASSERT_EQ(InitializeAlternativeFileTime(item.Get(), &noTime), S_OK);
  item->GetCount(&count);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(InitializeAlternativeFileTime(item.Get(), &alternative), S_OK);
  GetAttributeFromMap(item.Get(), kItemAltLastWrite, stored);
  stored->Get(&value);
  EXPECT_EQ(value, alternative);
  item->GetCount(&count);
  EXPECT_EQ(count, 2);

  // A last-write time that is no number.
  item->SetElement(kItemLastWrite, test::NewString("yesterday").Get());
  // The entry exists but isn't a number, which gives a different error from the E_FAIL for a null
  // item.
  EXPECT_EQ(GetLastModificationFileTime(item.Get(), &value), E_NOINTERFACE);
  EXPECT_EQ(GetLastModificationFileTime(nullptr, &value), E_FAIL);
}

TEST(ItemCharacteristics, StringEntriesAndTheLocation) {
  const auto item = NewCharacteristics();
  std::string text = "old";
  // A missing string entry is no error: the call succeeds and empties the caller's text.
  EXPECT_EQ(item->GetStringAttribute(CID("m_Owner"), &text), S_OK);
  EXPECT_EQ(text, "");
  item->SetStringAttribute(CID("m_Owner"), "me");
  // Setting the same key again replaces the entry, so the count below stays 1.
  item->SetStringAttribute(CID("m_Owner"), "you");
  item->GetStringAttribute(CID("m_Owner"), &text);
  EXPECT_EQ(text, "you");
  int32_t count = 0;
  item->GetCount(&count);
  EXPECT_EQ(count, 1);
  // No key is passed here, as the attribute brings its own ID, m_Extra.
  ASSERT_EQ(item->AddAttributeToMap(test::NewNumber(9, CID("m_Extra")).Get()), S_OK);
  item->GetCount(&count);
  EXPECT_EQ(count, 2);

  ISyncPathAttribute* path = nullptr;
  ASSERT_TRUE(AddFileSystemPath(nullptr, "item", &path));
  const auto held = ComPtr<ISyncPathAttribute>::Adopt(path);
  item->SetLocation(path);
  ISyncPathAttribute* location = nullptr;
  item->GetLocation(&location);
  // The very object that was set comes back, with a reference that the caller must release, hence
  // the adopting.
  EXPECT_EQ(ComPtr<ISyncPathAttribute>::Adopt(location), held);
}

}  // namespace
}  // namespace qv
