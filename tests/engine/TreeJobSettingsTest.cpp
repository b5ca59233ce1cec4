// What a folder tree takes from its job: the user-location pattern and the
// clean-up rule of its versioning policies, the item estimate and the
// progress of finished trees.
#include <gtest/gtest.h>

#include "engine/tree/TreeJob.h"
#include "engine/tree/VersioningSettings.h"
#include "framework/core/ClassRegistry.h"

namespace {

using namespace qv;

CTTPtr<CAssociationSettings> NewJobSettings() {
  return CTTPtr<CAssociationSettings>(CreateObjectByClassKey(CAssociationSettings::ClassKey()));
}

// The two words differ so that the expected paths show their order: an ID is written as 32
// upper-case hex digits, first word first, without separators.
const CID kJob = CID::FromWords(0x1111111111111111, 0x2222222222222222);
const CID kTree = CID::FromWords(0xAAAAAAAAAAAAAAAA, 0x0123456789ABCDEF);

TEST(TreeVersioning, OnlyTheUserLocationPolicyHasAPattern) {
  CTTPtr<CAssociationSettings> settings = NewJobSettings();
  settings->change_to_user_location_folder->SetValue("/srv/changed");
  settings->delete_to_user_location_folder->SetValue("/srv/deleted");
  // The old text must be replaced by a successful call. Later the loop over the other policies
  // starts with a real path in the string, so it also proves that they clear it.
  std::string pattern = "stale";
  // The flag picks the folder: true takes the one for changed items, false the one for deleted
  // items. The pattern is folder, job, a literal %s and tree, so the %s is still open when the
  // function returns.
  ASSERT_TRUE(UserLocationPattern(settings.Peek(), true, 3, kJob, kTree, pattern));
  EXPECT_EQ(pattern,
            "/srv/changed/11111111111111112222222222222222/%s/AAAAAAAAAAAAAAAA0123456789ABCDEF");
  ASSERT_TRUE(UserLocationPattern(settings.Peek(), false, 3, kJob, kTree, pattern));
  EXPECT_EQ(pattern,
            "/srv/deleted/11111111111111112222222222222222/%s/AAAAAAAAAAAAAAAA0123456789ABCDEF");
  for (int32_t policy : {0, 1, 2, 4}) {
    ASSERT_TRUE(UserLocationPattern(settings.Peek(), false, policy, kJob, kTree, pattern));
    EXPECT_EQ(pattern, "") << policy;
  }
  // Policy 3 needs a folder from the settings and fails without them, while policy 1 succeeds on
  // null because it takes nothing from them.
  EXPECT_FALSE(UserLocationPattern(nullptr, true, 3, kJob, kTree, pattern));
  EXPECT_TRUE(UserLocationPattern(nullptr, true, 1, kJob, kTree, pattern));
}

TEST(TreeVersioning, CleanUpKinds) {
  CTTPtr<CAssociationSettings> settings = NewJobSettings();
  // Four different numbers, so that reading the count for the date, or the change value for the
  // delete value, shows up as a wrong result.
  settings->clean_change_count_value->SetValue("7");
  settings->clean_change_date_value->SetValue("30");
  settings->clean_delete_count_value->SetValue("5");
  settings->clean_delete_date_value->SetValue("90");
  // Kind 0 gives -1, kind 1 the count and kind 2 the date. Kinds outside 0 to 2 make the call
  // return false, and the value of those rows is not compared.
  const struct {
    bool replaced;
    const char* kind;
    bool known;
    int64_t value;
  } cases[] = {
      {true, "0", true, -1}, {true, "1", true, 7},   {true, "2", true, 30}, {false, "0", true, -1},
      {false, "1", true, 5}, {false, "2", true, 90}, {true, "3", false, 0}, {false, "-1", false, 0},
  };
  for (const auto& c : cases) {
    (c.replaced ? settings->CleanChangePolicy : settings->CleanDeletePolicy)->SetValue(c.kind);
    // No row expects -9, so a known kind that left the value unwritten would fail.
    int32_t kind = -9;
    int64_t value = -9;
    ASSERT_EQ(PreviousVersionSettings(*settings.Peek(), c.replaced, kind, value), c.known)
        << c.replaced << " " << c.kind;
    if (c.known) {
      EXPECT_EQ(value, c.value) << c.replaced << " " << c.kind;
    }
  }
}

TEST(TreeJobProgress, EstimateTakesTheFirstCountThenAverages) {
  uint64_t estimate = kEstimateWhilePreparing;
  // The first real count replaces the placeholder instead of being averaged with it. The next one
  // is averaged: (120 + 80) / 2 = 100.
  estimate = NextItemEstimate(estimate, 120);
  EXPECT_EQ(estimate, 120u);
  estimate = NextItemEstimate(estimate, 80);
  EXPECT_EQ(estimate, 100u);
  EXPECT_EQ(NextItemEstimate(estimate, 0), 100u) << "a tree without items leaves it";
  EXPECT_EQ(NextItemEstimate(kEstimateWhilePreparing, 0), kEstimateWhilePreparing)
      << "a first run's empty trees keep the divisor of the analysis percentage";
  EXPECT_EQ(NextItemEstimate(0, 0), 0u);
  // An estimate of 0 also counts as none yet, so 5 is taken whole; averaging would give 2.
  EXPECT_EQ(NextItemEstimate(0, 5), 5u);
}

TEST(TreeJobProgress, AFinishedTreeCountsItsWeightAndReportsOnlyARisingPercentage) {
  TreeJobProgress progress{0, 0, 0};
  EXPECT_FALSE(AddFinishedTreeProgress(progress)) << "no total: nothing to report";
  EXPECT_EQ(progress.done, 2048u) << "a weight of 0 counts as 1";

  // Each call adds 2048 times the weight to the finished part. Against a total of 300 units the
  // three calls stand at 0.33%, 0.67% and 1%, and only the last raises the whole percentage.
  progress = {0, 2048 * 300, 1};
  EXPECT_FALSE(AddFinishedTreeProgress(progress)) << "0.33% is still 0%";
  EXPECT_FALSE(AddFinishedTreeProgress(progress));
  EXPECT_TRUE(AddFinishedTreeProgress(progress)) << "1%";

  // 5 of 4 units is already held at 100%, and adding 3 more leaves it there, so nothing is
  // reported. The cap applies to the percentage only: the finished part itself grows to 8 units.
  progress = {2048 * 5, 2048 * 4, 3};
  EXPECT_FALSE(AddFinishedTreeProgress(progress)) << "capped at 100";
  EXPECT_EQ(progress.done, 2048u * 8);
  progress = {2048 * 3, 2048 * 4, 1};
  EXPECT_TRUE(AddFinishedTreeProgress(progress)) << "75 to 100";
}

}  // namespace
