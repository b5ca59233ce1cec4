/*
 * Checks how a listing merges the plain and the archived form of one file into a single item.
 * Resolve feeds items made by Stored to a CPerItemListing, then drains it into Listed records that
 * hold the name, the stored form and the state. The tests compare those records with what the
 * modification times and the order of feeding should give.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "attributes/CmnPathAttributes.h"
#include "storage/archive/PerItemCharacteristics.h"
#include "storage/archive/PerItemListing.h"
#include "tests/storage/local/archive/ArchiveTestSupport.h"

namespace qv {
namespace {

// Times here run at 10'000'000 units to the second, so three seconds are 30'000'000 units.
constexpr uint64_t kSecond = 10'000'000;
constexpr uint64_t kBase = 133'000'000'000'000'000;

ComPtr<ISyncItemCharacteristics> Stored(const std::string& name, uint64_t time) {
  CSyncFileSystemItemCharacteristics* item = nullptr;
  EXPECT_EQ(CSyncFileSystemItemCharacteristics::CreateInstance(&item), S_OK);
  ComPtr<ISyncItemCharacteristics> kept(item);
  item->InitializeFileAttributes(name.c_str(), 1, time, 0x80);
  ComPtr<ISyncPathAttribute> location;
  // The location keeps the stored name, suffix included. A listed "a.txt" can thus still show that
  // "a.txt._sa.zip" was the form chosen.
  AddFileSystemPath(nullptr, name.c_str(), location.Out());
  item->SetLocation(location.Get());
  return kept;
}

struct Listed {
  std::string name;
  std::string form;
  int32_t state;
  bool operator==(const Listed&) const = default;
};
void PrintTo(const Listed& listed, std::ostream* out) {
  *out << listed.name << " as " << listed.form << " in state " << listed.state;
}

std::vector<Listed> Resolve(const std::vector<std::pair<std::string, uint64_t>>& stored) {
  CPerItemListing listing;
  for (const auto& [name, time] : stored)
    EXPECT_EQ(listing.ResolveItem(Stored(name, time).Get(), name, false), S_OK);
  // Draining starts only after every item was resolved, since a later item may still change which
  // form wins. An item left null by Next ends the loop.
  std::vector<Listed> found;
  ComPtr<ISyncItemCharacteristics> item;
  for (listing.Next(item.Out()); item; listing.Next(item.Out()))
    found.push_back(
        {test::NameOf(item.Get()), test::LocationNameOf(item.Get()), ReadSpecialState(item.Get())});
  return found;
}

TEST(PerItemListing, TheNewerFormWinsByMoreThanTwoSecondsElseTheFirstListed) {
  using namespace special_state;
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, uint64_t>> stored;
    Listed expected;
  };
  const Case cases[] = {
      {"archive 3 s newer, listed second",
       {{"a.txt", kBase}, {"a.txt._sa.zip", kBase + 3 * kSecond}},
       {"a.txt", "a.txt._sa.zip", kArchiveNewer}},
      {"plain 3 s newer, listed second",
       {{"a.txt._sa.zip", kBase}, {"a.txt", kBase + 3 * kSecond}},
       {"a.txt", "a.txt", kPlainNewer}},
      {"archive 3 s newer, listed first",
       {{"a.txt._sa.zip", kBase + 3 * kSecond}, {"a.txt", kBase}},
       {"a.txt", "a.txt._sa.zip", kArchiveNewer}},
      {"1 s apart, plain first",
       {{"a.txt", kBase}, {"a.txt._sa.zip", kBase + kSecond}},
       {"a.txt", "a.txt", kPlainNewer}},
      {"1 s apart, archive first",
       {{"a.txt._sa.zip", kBase}, {"a.txt", kBase + kSecond}},
       {"a.txt", "a.txt._sa.zip", kArchiveNewer}},
      {"exactly 2 s apart is still a tie",
       {{"a.txt", kBase}, {"a.txt._sa.zip", kBase + 2 * kSecond}},
       {"a.txt", "a.txt", kPlainNewer}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Resolve(c.stored), std::vector<Listed>{c.expected}) << c.what;
}

TEST(PerItemListing, NamesComeInByteOrderAndCaseMakesTwoFiles) {
  using namespace special_state;
  // Bytes decide the order: 'A' is 0x41, 'a' 0x61 and 'b' 0x62. "A.TXT" and "a.txt" differ in
  // case, so neither is taken as the other's second form.
  EXPECT_EQ(Resolve({{"b", kBase}, {"a.txt", kBase}, {"A.TXT._sa.zip", kBase}}),
            (std::vector<Listed>{{"A.TXT", "A.TXT._sa.zip", kOnlyArchive},
                                 {"a.txt", "a.txt", kOnlyPlain},
                                 {"b", "b", kOnlyPlain}}));
}

}  // namespace
}  // namespace qv
