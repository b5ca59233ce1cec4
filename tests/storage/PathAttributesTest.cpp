/*
 * Tests how path attributes put their names, IDs and parents together, using roots made of named
 * legs and child paths hung below them. A child's full name joins the names from below the root
 * down to itself, while a root builds its texts from its legs when they are first read and then
 * keeps them. Other tests cover joining legs, rebuilding a foreign chain below a base, the byte
 * block that some paths carry, and the comparison of backend types.
 */
#include <gtest/gtest.h>

#include "tests/support/StorageTestSupport.h"
#include "attributes/ItemId.h"
#include "framework/errors/Assert.h"
#include "storage/BackendHelpers.h"
#include "tests/support/FakeStorage.h"

namespace qv {
namespace {

using test::CTestRoot;
using test::NewRoot;

// `fold` chooses whether the item's ID ignores the case of A to Z. The raw pointer that comes back
// already owns a reference, so it is adopted.
ComPtr<ISyncPathAttribute> AddedPath(ISyncPathAttribute* parent, const char* name,
                                     bool fold = true) {
  ISyncPathAttribute* path = nullptr;
  EXPECT_TRUE(AddFileSystemPath(parent, name, &path, fold));
  return ComPtr<ISyncPathAttribute>::Adopt(path);
}

ISyncPathAttribute* AsPath(const ComPtr<CTestRoot>& root) {
  return static_cast<ISyncRootPathAttribute*>(root.Get());
}

std::string Text(ISyncPathAttribute* path, HRESULT (ISyncPathAttribute::*read)(ISyncAttribute**)) {
  ISyncAttribute* name = nullptr;
  if (Failed((path->*read)(&name))) return "<failed>";
  return test::TextOf(ComPtr<ISyncAttribute>::Adopt(name).Get());
}

TEST(PathAttributes, NamesFromTheRoot) {
  const auto root = NewRoot({"share"});
  const auto a = AddedPath(AsPath(root), "a");
  const auto b = AddedPath(a.Get(), "b");
  const auto item = AddedPath(b.Get(), "item");
  EXPECT_EQ(Text(item.Get(), &ISyncPathAttribute::GetNameFromRoot), "a/b/item");
  EXPECT_EQ(Text(a.Get(), &ISyncPathAttribute::GetNameFromRoot), "a");  // no leading "/"
  EXPECT_EQ(Text(item.Get(), &ISyncPathAttribute::GetHumanReadableNameFromRoot), "a/b/item");
  EXPECT_EQ(Text(item.Get(), &ISyncPathAttribute::GetName), "item");
  EXPECT_EQ(Text(item.Get(), &ISyncPathAttribute::GetHumanReadableName), "item");

  ISyncAttribute* fromRoot = nullptr;
  item->GetNameFromRoot(&fromRoot);
  CID id;
  ComPtr<ISyncAttribute>::Adopt(fromRoot)->GetAttrubuteID(&id);
  // The full name is an attribute whose ID is made from the whole joined text, unlike the item's
  // own ID, which depends on its name alone.
  EXPECT_EQ(id, CID("a/b/item"));

  const char* separator = nullptr;
  item->GetPathSeparator(&separator);
  EXPECT_STREQ(separator, "/");
  ISyncPathAttribute* parent = nullptr;
  item->GetParentPath(&parent);
  EXPECT_EQ(ComPtr<ISyncPathAttribute>::Adopt(parent), b);
  int32_t order = 0;
  ISyncAttribute* clone = nullptr;
  EXPECT_EQ(item->Compare(a.Get(), &order), E_FAIL);
  EXPECT_EQ(item->AssignFrom(a.Get()), E_FAIL);
  EXPECT_EQ(item->Clone(&clone), E_FAIL);

  const char* name = nullptr;
  ASSERT_EQ(GetNameFromPath(item.Get(), &name), S_OK);
  EXPECT_STREQ(name, "item");
  ASSERT_EQ(GetHumanReadableNameFromPath(item.Get(), &name), S_OK);
  EXPECT_STREQ(name, "item");
  EXPECT_EQ(GetNameFromPath(nullptr, &name), E_FAIL);
  EXPECT_TRUE(test::PublishedDescription().starts_with("General Error: 20-0-3:GetNameFromPath:"));
}

TEST(PathAttributes, ARootBuildsItsTextsOnceAndHasNoParent) {
  const auto root = NewRoot({"host", "bucket"});
  EXPECT_EQ(Text(AsPath(root), &ISyncPathAttribute::GetName), "srv:host/bucket");
  EXPECT_EQ(Text(AsPath(root), &ISyncPathAttribute::GetNameFromRoot), "srv:host/bucket");
  EXPECT_EQ(Text(AsPath(root), &ISyncPathAttribute::GetHumanReadableName),
            "Server srv:host/bucket");
  EXPECT_EQ(root->m_nBuilds, 1);
  ISyncPathAttribute* parent = AsPath(root);
  EXPECT_EQ(root->GetParentPath(&parent), S_OK);
  EXPECT_EQ(parent, nullptr);
  EXPECT_EQ(root->GetParentPath(nullptr), E_FAIL);
  EXPECT_TRUE(test::PublishedDescription().starts_with(
      "General Error: 20-0-3:CSyncRootCmnSystemPathAttribute::GetParentPath:"));

  const auto unbuilt = NewRoot({"host"});
  // Set before the first read, since the texts are built then and kept.
  unbuilt->m_bCannotBuild = true;
  ISyncAttribute* name = nullptr;
  EXPECT_EQ(unbuilt->GetName(&name), E_FAIL);
  EXPECT_EQ(unbuilt->GetHumanReadableNameFromRoot(&name), E_FAIL);
}

TEST(PathAttributes, ItemIdsIgnoreFolderAndTheCaseOfAToZ) {
  const auto root = NewRoot({"share"});
  const auto x = AddedPath(AsPath(root), "x"), y = AddedPath(AsPath(root), "y");
  CID first, second, exactFirst, exactSecond;
  AddedPath(x.Get(), "Notes.TXT")->GetAttrubuteID(&first);
  AddedPath(y.Get(), "notes.txt")->GetAttrubuteID(&second);
  EXPECT_EQ(first, second);
  CID expected;
  // The folded ID equals that of the lower-case name alone: neither the folder, x or y, nor the
  // capitals of Notes.TXT enter into it.
  AttributeIDFromName("notes.txt", &expected);
  EXPECT_EQ(first, expected);
  AddedPath(x.Get(), "Notes.TXT", false)->GetAttrubuteID(&exactFirst);
  AddedPath(y.Get(), "notes.txt", false)->GetAttrubuteID(&exactSecond);
  EXPECT_NE(exactFirst, exactSecond);

  // A name value that is no string.
  ISyncPathAttribute* odd = nullptr;
  // A number is accepted as the name when the child is created; it is the later reading of the
  // display name, the ID and the full name that fails.
  ASSERT_TRUE(CreateChildPathAttribute(x.Get(), test::NewNumber(1).Get(), &odd));
  const auto held = ComPtr<ISyncPathAttribute>::Adopt(odd);
  ISyncAttribute* name = nullptr;
  CID id;
  EXPECT_EQ(held->GetHumanReadableName(&name), E_FAIL);
  EXPECT_EQ(held->GetAttrubuteID(&id), E_FAIL);
  EXPECT_EQ(held->GetNameFromRoot(&name), E_FAIL);
  EXPECT_TRUE(
      test::PublishedDescription().starts_with("General Error: 20-0-3:GetNameFromRoot_ForPath:"));
}

TEST(PathAttributes, RootIdsAreTheSumOfTheirLegsInAnyOrder) {
  CID one, other, third, empty;
  NewRoot({"server", "user", "folder"})->GetAttrubuteID(&one);
  NewRoot({"folder", "server", "user"})->GetAttrubuteID(&other);
  NewRoot({"server", "folder"})->GetAttrubuteID(&third);
  NewRoot({})->GetAttrubuteID(&empty);
  EXPECT_EQ(one, other);
  EXPECT_NE(one, third);
  EXPECT_EQ(empty, NullCID);
  // The two 64-bit halves are summed separately, starting from NullCID and wrapping on overflow,
  // with no carry from low to high. Addition doesn't depend on order, so rearranged legs give the
  // same ID, and a root with no legs has NullCID itself.
  uint64_t low = NullCID.Word(0), high = NullCID.Word(1);
  for (const char* leg : {"server", "user", "folder"}) {
    low += CID(leg).Word(0);
    high += CID(leg).Word(1);
  }
  EXPECT_EQ(one, CID::FromWords(low, high));
}

// A root whose leg names are numbers, or cannot be made.
class CNumberLegRoot final : public CSyncRootCmnSystemPathAttribute {
 public:
  // When set, the conversion of a leg name reports failure and leaves the out pointer alone, which
  // makes AddLeg return E_FAIL.
  bool m_bRefuse = false;
  int32_t CreateFullPath() override { return 0; }
  int32_t ConvertToSyncAttribute(const char*, ISyncAttribute** name) override {
    if (m_bRefuse) return 0;
    *name = test::NewNumber(1).Detach();
    return 1;
  }
};

TEST(PathAttributes, JoinPathLegNames) {
  const auto root = NewRoot({"a", "b", "c"});
  SyncPosition position = nullptr;
  root->GetHeadPosition(&position);
  std::string text = "x";
  // The legs are appended to what the text already holds, with the separator only between two
  // legs: "x" becomes "xa/b/c", not "x/a/b/c". The position ends as null, and joining from there
  // succeeds and adds nothing.
  EXPECT_TRUE(JoinPathLegNames('/', &position, root.Get(), text));
  EXPECT_EQ(text, "xa/b/c");
  EXPECT_EQ(position, nullptr);
  EXPECT_TRUE(JoinPathLegNames('/', &position, root.Get(), text));  // nothing left
  EXPECT_EQ(text, "xa/b/c");
  const auto none = NewRoot({});
  none->GetHeadPosition(&position);
  EXPECT_TRUE(JoinPathLegNames('/', &position, none.Get(), text));
  EXPECT_EQ(text, "xa/b/c");

  ComPtr<CNumberLegRoot> numbers(NewComObject<CNumberLegRoot>());
  // Adding a leg does not require its name to be a string. The joining does, and it fails without
  // changing the text.
  ASSERT_EQ(numbers->AddLeg("1", nullptr), S_OK);
  numbers->GetHeadPosition(&position);
  EXPECT_FALSE(JoinPathLegNames('/', &position, numbers.Get(), text));
  EXPECT_EQ(text, "xa/b/c");
  numbers->m_bRefuse = true;
  EXPECT_EQ(numbers->AddLeg("2", nullptr), E_FAIL);
  int legs = 0;
  // GetNext moves the position on, so the loop step only counts, and it accepts null for results
  // that aren't wanted. One leg is counted: the refused one was not kept.
  for (numbers->GetHeadPosition(&position); position; ++legs)
    numbers->GetNext(&position, nullptr, nullptr);
  EXPECT_EQ(legs, 1);
}

TEST(PathAttributes, LegsKeepTheirMembers) {
  const auto root = NewRoot({});
  const auto members = test::NewMap();
  members->SetElement(CID("Password"), test::NewString("secret").Get());
  ASSERT_EQ(root->AddLeg("server", members.Get()), S_OK);
  SyncPosition position = nullptr;
  root->GetHeadPosition(&position);
  ISyncAttribute* name = nullptr;
  ISyncAttributeMap* map = nullptr;
  ASSERT_EQ(root->GetNext(&position, &name, &map), S_OK);
  EXPECT_EQ(test::TextOf(ComPtr<ISyncAttribute>::Adopt(name).Get()), "server");
  EXPECT_EQ(ComPtr<ISyncAttributeMap>::Adopt(map), members);
  EXPECT_EQ(root->GetNext(&position, &name, &map), E_FAIL);
}

TEST(PathAttributes, StubPathsRebuildAForeignChainBelowABase) {
  ComPtr<test::CFakeBackend> backend(NewComObject<test::CFakeBackend>());
  const auto base =
      AddedPath(static_cast<ISyncRootPathAttribute*>(backend->m_spRoot.Get()), "Versioning");
  const auto foreignRoot = NewRoot({"elsewhere"});
  const auto f = AddedPath(AsPath(foreignRoot), "f");
  const auto g = AddedPath(f.Get(), "g");
  const auto h = AddedPath(g.Get(), "h");

  ISyncPathAttribute* created = nullptr;
  ASSERT_EQ(CreateStubPathLeg(backend.Get(), base.Get(), h.Get(), &created), S_OK);
  const auto stub = ComPtr<ISyncPathAttribute>::Adopt(created);
  // One path is made for each of f, g and h. The foreign root is the top of the chain and adds no
  // leg, so passing the root itself, or null, yields S_FALSE and makes nothing.
  EXPECT_EQ(backend->m_nPathsMade, 3);
  EXPECT_EQ(Text(stub.Get(), &ISyncPathAttribute::GetNameFromRoot), "Versioning/f/g/h");

  // Cleared because the first call's pointer is still in it; otherwise the null check below could
  // not show that the S_FALSE calls returned nothing.
  created = nullptr;
  EXPECT_EQ(CreateStubPathLeg(backend.Get(), base.Get(), AsPath(foreignRoot), &created), S_FALSE);
  EXPECT_EQ(CreateStubPathLeg(backend.Get(), base.Get(), nullptr, &created), S_FALSE);
  EXPECT_EQ(created, nullptr);
  EXPECT_EQ(backend->m_nPathsMade, 3);
}

TEST(PathAttributes, TheDataBlockOfIdBasedStorages) {
  ISyncPathAttribute* path = nullptr;
  ASSERT_TRUE(CreateChildPathAttribute<CSyncIDCmnPathAttribute>(nullptr, test::NewString("x").Get(),
                                                                &path));
  const auto held = ComPtr<ISyncPathAttribute>::Adopt(path);
  const auto data = QueryAs<ISyncPathAttributeData>(held);
  ASSERT_TRUE(data);
  EXPECT_FALSE(QueryAs<ISyncPathAttributeData>(AddedPath(nullptr, "plain")));
  const uint8_t id[] = {1, 2, 3};
  const uint8_t* bytes = nullptr;
  uint64_t length = 9;
  data->GetData(&bytes, &length);
  EXPECT_EQ(bytes, nullptr);
  EXPECT_EQ(length, 0u);
  data->SetData(id, sizeof id);
  data->GetData(&bytes, &length);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + length), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_NE(bytes, id);  // a copy
  // A length of zero empties the block even though the pointer is valid, and GetData then gives
  // null and 0 as it did at the start.
  data->SetData(id, 0);
  data->GetData(&bytes, &length);
  EXPECT_EQ(bytes, nullptr);
  EXPECT_EQ(length, 0u);
}

TEST(BackendHelpers, SimilarTypes) {
  ComPtr<test::CFakeBackend> one(NewComObject<test::CFakeBackend>(1)),
      same(NewComObject<test::CFakeBackend>(1)), other(NewComObject<test::CFakeBackend>(2));
  EXPECT_TRUE(IsSameSimilarType(one.Get(), same.Get()));
  EXPECT_FALSE(IsSameSimilarType(one.Get(), other.Get()));
  // The counter is read here and compared as a difference, as earlier code may have raised it. A
  // null backend and one whose family query fails together add two violated checks, besides giving
  // the answer false.
  const uint64_t checks = ViolatedCheckCount();
  EXPECT_FALSE(IsSameSimilarType(one.Get(), nullptr));
  same->m_bFamilyFails = true;
  EXPECT_FALSE(IsSameSimilarType(one.Get(), same.Get()));
  EXPECT_EQ(ViolatedCheckCount(), checks + 2);
}

}  // namespace
}  // namespace qv
