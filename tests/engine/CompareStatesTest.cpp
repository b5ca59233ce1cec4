// Equality of item states, the order of their times and the merge of a
// stored state into a current one, over every pair of forms.
#include <gtest/gtest.h>

#include <functional>

#include "engine/metadata/CompareCharacteristics.h"
#include "framework/errors/ErrorReporting.h"
#include "platform/FindData.h"
#include "tests/engine/StateTestSupport.h"

namespace {

using namespace qv;
using namespace qv::test;

// File times count steps of 100 ns, so T0 + 1 in the cases below means 100 ns later.
constexpr uint64_t T0 = kSomeTime;
constexpr uint64_t kHour = 3600 * kSecond;
// The step of FAT, and of a storage that does not tell its own.
constexpr int64_t kTwoSeconds = kTimeTolerance;

enum class Form { FileSystem, ID, AttributeMap };
// The tests loop over this list. A new form must be added here and also in Name() and State(),
// whose last branches would otherwise take it for one of the present forms.
constexpr Form kForms[] = {Form::FileSystem, Form::ID, Form::AttributeMap};

const char* Name(Form form) {
  return form == Form::FileSystem ? "file-system" : form == Form::ID ? "ID" : "attribute-map";
}

// A present file of the form with the times; the attribute-map form holds
// the optional values only when they are not 0.
CSPtr State(Form form, int64_t size, uint64_t time, uint64_t alt = 0, int64_t bias = 0) {
  // The map holds unsigned numbers, so negative values are stored by wrapping round: a size of -1
  // becomes the largest 64-bit number and must still count as unknown, and a bias of -3600 must
  // read back as -3600.
  if (form == Form::AttributeMap) {
    auto state = MapState("f", static_cast<uint64_t>(size), time);
    if (alt) SetNumber(state->GetAttributeMap(), kItemAltLastWrite, alt);
    if (bias) SetNumber(state->GetAttributeMap(), kItemTimeBias, static_cast<uint64_t>(bias));
    return state;
  }
  // The ID form is held through its file-system base, so one set of assignments below fills both.
  // The cast gives the two branches of the choice a common type.
  CTTPtr<CFileSystemSimilarCharacteristics> state =
      form == Form::ID ? CTTPtr<CFileSystemSimilarCharacteristics>(
                             MakeNewObject<CFileSystemIDSimilarCharacteristics>())
                       : MakeNewObject<CFileSystemSimilarCharacteristics>();
  state->SetName("f");
  state->m_nFileSize = size;
  state->m_nFiletimeLastWrite = static_cast<int64_t>(time);
  state->m_nAltFiletimeLastWrite = static_cast<int64_t>(alt);
  state->m_nDaFiletimeBiasSec = bias;
  state->m_nFileAttributesWin32 = kAttributeNormal;
  return state;
}

// A null state stays a null pointer, which the cases with no state rely on. The result holds no
// reference: it is good while the CSPtr lives, and for a temporary that is the end of the full
// expression.
CSyncItemBaseCharacteristics* S(const CSPtr& state) {
  return static_cast<CSyncItemBaseCharacteristics*>(state.Get());
}

// Reads the times the way the comparisons can, whatever the form, so the merge tests need not know
// where a form keeps them. If reading fails, the test is marked failed and the values are not to
// be relied on.
StateTimes TimesOf(const CSPtr& state) {
  StateTimes times;
  EXPECT_TRUE(ReadStoredTimes(*S(state), times));
  return times;
}

// Runs 14 cases over 9 pairs of forms in both orders, 252 comparisons, because equality must
// depend neither on the form a state is stored in nor on which side it stands.
TEST(CompareStates, EqualityOverEveryPairOfForms) {
  struct Case {
    const char* what;
    // Functions that make a state, not states, because the form is chosen in the loop below and a
    // fresh state is wanted for each pair.
    std::function<CSPtr(Form)> a, b;
    int hourOffset;
    int equal;
  };
  const auto file = [](int64_t size, uint64_t time) {
    return [=](Form form) { return State(form, size, time); };
  };
  // Starts as a present file and is then set missing, so the case against null also shows that a
  // size or time left over does not count.
  const auto missing = [](Form form) {
    CSPtr state = State(form, 1, T0);
    S(state)->SetMissing();
    return state;
  };
  // The time varies so that two folders five hours apart can be shown to be equal, while a folder
  // and a file of the same time are not.
  const auto folder = [](uint64_t time) {
    return [=](Form form) {
      CSPtr state = State(form, 99, time);
      S(state)->MakeFolder();
      return state;
    };
  };
  const auto none = [](Form) { return CSPtr(); };
  // The limit belongs to the equal side: 2 s apart is equal, 2 s and 100 ns is not. An unknown
  // size matches 11, but the times still count, so 3 s apart makes the same pair unequal.
  const Case cases[] = {
      {"null and missing", none, missing, 0, 1},
      {"two nulls", none, none, 0, 1},
      {"present and missing", file(1, T0), missing, 0, 0},
      {"present and null", file(1, T0), none, 0, 0},
      {"file and folder", file(0, T0), folder(T0), 0, 0},
      {"two folders, whatever their times", folder(T0), folder(T0 + 5 * kHour), 0, 1},
      {"sizes 10 and 11", file(10, T0), file(11, T0), 0, 0},
      {"one size unknown", file(-1, T0), file(11, T0), 0, 1},
      {"one size unknown, times apart", file(-1, T0), file(11, T0 + 3 * kSecond), 0, 0},
      {"2 s apart", file(1, T0), file(1, T0 + 2 * kSecond), 0, 1},
      {"2 s and 100 ns apart", file(1, T0), file(1, T0 + 2 * kSecond + 1), 0, 0},
      {"an hour apart", file(1, T0), file(1, T0 + kHour), 0, 0},
      {"an hour apart, offset on", file(1, T0), file(1, T0 + kHour), 1, 1},
      {"two times of 0", file(1, 0), file(1, 0), 0, 1},
  };
  for (const Case& c : cases)
    for (Form fa : kForms)
      for (Form fb : kForms) {
        const CSPtr a = c.a(fa), b = c.b(fb);
        EXPECT_EQ(IsEqualItemCharacteristics(S(a), S(b), c.hourOffset, kTwoSeconds), c.equal)
            << c.what << ": " << Name(fa) << " and " << Name(fb);
        // The swapped call catches a rule that looks at one side alone, such as testing just the
        // first state for an unknown size.
        EXPECT_EQ(IsEqualItemCharacteristics(S(b), S(a), c.hourOffset, kTwoSeconds), c.equal)
            << c.what << " (swapped): " << Name(fa) << " and " << Name(fb);
      }
}

// With the offset on, a difference also counts as none when it lies within 2 s of an hour either
// way: 3598 s and 3602 s give 0, while 3597 s and 3602 s plus 100 ns give 1. Without it, the sign
// tells which state is later.
TEST(CompareStates, TimeOrderAndTheHourOffset) {
  struct Case {
    int64_t difference;
    int withoutOffset;
    int withOffset;
  };
  const int64_t s = static_cast<int64_t>(kSecond);
  const Case cases[] = {
      {0, 0, 0},
      {2 * s, 0, 0},
      {2 * s + 1, 1, 1},
      {-2 * s - 1, -1, -1},
      {3597 * s, 1, 1},
      {3598 * s, 1, 0},
      {3600 * s, 1, 0},
      {3602 * s, 1, 0},
      {3602 * s + 1, 1, 1},
      {3603 * s, 1, 1},
      {-3600 * s, -1, 0},
      {-3602 * s, -1, 0},
      {-3603 * s, -1, -1},
  };
  for (const Case& c : cases)
    for (Form fa : kForms) {
      // Adds in signed numbers, since some differences are negative, and goes back to unsigned for
      // the helper.
      const CSPtr later =
          State(fa, 1, static_cast<uint64_t>(static_cast<int64_t>(T0) + c.difference));
      const CSPtr base = State(Form::FileSystem, 1, T0);
      EXPECT_EQ(CompareItemFiletimes(*S(later), *S(base), 0, kTwoSeconds), c.withoutOffset)
          << c.difference << " " << Name(fa);
      EXPECT_EQ(CompareItemFiletimes(*S(later), *S(base), 1, kTwoSeconds), c.withOffset)
          << c.difference << " " << Name(fa);
      // Swapping the states must turn the sign and nothing else; a 0 stays 0.
      EXPECT_EQ(CompareItemFiletimes(*S(base), *S(later), 0, kTwoSeconds), -c.withoutOffset);
    }
}

// A time and its bias are compared as time minus bias. T0 - 1 h with -7200 and T0 with -3600 both
// come to T0 + 1 h, so they are one instant; the same T0 under these two biases is an hour apart.
// The tolerance applies after the shift, with 2 s inside and 100 ns more outside.
TEST(CompareStates, SameInstantShiftsByTheBiases) {
  EXPECT_TRUE(SameInstant(T0, -3600, T0, -3600, kTwoSeconds));
  EXPECT_TRUE(SameInstant(T0 - kHour, -7200, T0, -3600, kTwoSeconds));
  EXPECT_TRUE(SameInstant(T0 - kHour + 2 * kSecond, -7200, T0, -3600, kTwoSeconds));
  EXPECT_FALSE(SameInstant(T0 - kHour + 2 * kSecond + 1, -7200, T0, -3600, kTwoSeconds));
  EXPECT_FALSE(SameInstant(T0, -7200, T0, -3600, kTwoSeconds));
  EXPECT_TRUE(SameInstant(T0 + kSecond, 0, T0, 0, kTwoSeconds));
}

// The same second counts as a change at tolerance 0 and as none at a tolerance of one second. The
// limit is again inclusive, and the hour offset keeps the given tolerance: at 0, an hour plus 100
// ns is already unequal.
TEST(CompareStates, TimesAgreeOnlyWithinTheStepTheStoragesKeep) {
  struct Case {
    const char* what;
    int64_t difference;
    int64_t tolerance;
    int equal;
  };
  const int64_t s = static_cast<int64_t>(kSecond);
  const Case cases[] = {
      {"the same 100 ns, kept to 100 ns", 0, 0, 1},
      {"100 ns apart, kept to 100 ns", 1, 0, 0},
      {"a second apart, kept to 100 ns", s, 0, 0},
      {"a second apart, kept in seconds", s, s, 1},
      {"a second and 100 ns apart, kept in seconds", s + 1, s, 0},
      {"an hour apart, kept to 100 ns, offset on", 3600 * s, 0, 1},
      {"an hour and 100 ns apart, kept to 100 ns, offset on", 3600 * s + 1, 0, 0},
  };
  for (const Case& c : cases)
    for (Form fa : kForms) {
      const CSPtr a = State(fa, 1, T0), b = State(Form::FileSystem, 1, T0 + c.difference);
      // Switched on just for the cases an hour or more apart; the shorter ones have to be decided
      // by the tolerance alone.
      const int hourOffset = c.difference >= 3600 * s ? 1 : 0;
      EXPECT_EQ(IsEqualItemCharacteristics(S(a), S(b), hourOffset, c.tolerance), c.equal)
          << c.what << " " << Name(fa);
      EXPECT_EQ(IsEqualItemCharacteristics(S(b), S(a), hourOffset, c.tolerance), c.equal)
          << c.what << " (swapped) " << Name(fa);
    }
}

// Digests are added one at a time to show when they count: with one side read the states remain
// equal, with both read the digests decide. LookAlike tells for which pairs reading the content
// could matter.
TEST(CompareStates, ContentReadOnBothSidesDecidesBetweenLookalikes) {
  const CSPtr a = State(Form::FileSystem, 5, T0), b = State(Form::ID, 5, T0);
  EXPECT_TRUE(LookAlike(S(a), S(b), 0, 0));
  S(a)->SetContentDigest(CID("one"));
  EXPECT_EQ(IsEqualItemCharacteristics(S(a), S(b), 0, 0), 1) << "one digest tells nothing";
  S(b)->SetContentDigest(CID("two"));
  // Size and time still agree here, so the differing digests alone make the states unequal.
  EXPECT_EQ(IsEqualItemCharacteristics(S(a), S(b), 0, 0), 0);
  S(b)->SetContentDigest(CID("one"));
  EXPECT_EQ(IsEqualItemCharacteristics(S(a), S(b), 0, 0), 1);
  // What the content cannot tell apart: empty files, folders, links, other
  // sizes or times, a size a storage layer keeps to itself.
  const CSPtr empty = State(Form::FileSystem, 0, T0),
              otherTime = State(Form::FileSystem, 5, T0 + 1);
  EXPECT_FALSE(LookAlike(S(empty), S(State(Form::ID, 0, T0)), 0, 0));
  EXPECT_FALSE(LookAlike(S(a), S(otherTime), 0, 0));
  // The pair just refused differs by 100 ns, and a tolerance of 1 covers that.
  EXPECT_TRUE(LookAlike(S(a), S(otherTime), 0, 1));
  EXPECT_FALSE(LookAlike(S(a), S(State(Form::FileSystem, 6, T0)), 0, 0));
  const CSPtr link = State(Form::FileSystem, 5, T0);
  static_cast<CFileSystemSimilarCharacteristics*>(link.Get())->m_nFileAttributesWin32 =
      kFileAttributeReparsePoint;
  EXPECT_FALSE(LookAlike(S(a), S(link), 0, 0));
  const CSPtr archived = State(Form::FileSystem, 5, T0);
  S(archived)->SetStorageSpecialState(1);
  EXPECT_FALSE(LookAlike(S(a), S(archived), 0, 0));
}

// A file of a tree whose storage keeps times to `step` and whose last run
// began to read it at `reading`.
TreeClock Clock(int64_t step, uint64_t reading) {
  // The tolerance comes from the step alone. A reading of 0 stands for a run that recorded none,
  // as the last table case below uses it.
  TreeClock clock = ClockOfStep(step);
  clock.lastReading = reading;
  return clock;
}

// A file of the inode (0: none) last changed at `changed`.
CSPtr StampedFile(uint64_t time, uint64_t inode, const char* digest = nullptr,
                  uint64_t changed = T0) {
  // The size is fixed at 5, so a difference the tests find must come from the time, the stamp or
  // the digest.
  CSPtr state = State(Form::FileSystem, 5, time);
  // The stamp is made of the inode and the time of the last change, so either can differ alone.
  // Without an inode it stays 0, which the comparison takes as no stamp.
  static_cast<CFileSystemSimilarCharacteristics*>(state.Get())->m_nChangeStamp =
      inode ? static_cast<int64_t>(ChangeStampOf(inode, changed)) : 0;
  if (digest) S(state)->SetContentDigest(CID(digest));
  return state;
}

// Size and time can agree although a file was written again. The stamp shows another inode as a
// change, and a later change time as a doubt that the content settles if the last run kept a
// digest. A time too close to the last reading raises the same doubt.
TEST(CompareStates, AChangeSinceTheLastRunShowsBeyondSizeAndTime) {
  // The last run began to read the tree 10 s after T0.
  const uint64_t reading = T0 + 10 * kSecond;
  // Steps in units of 100 ns: 1 for a storage that keeps the full time, two seconds for FAT.
  const int64_t fine = 1, fat = 2 * static_cast<int64_t>(kSecond);
  struct Case {
    const char* what;
    CSPtr stored, current;
    TreeClock clock;
    SinceLastRun since;
  };
  // With the reading at T0 + 10 s, a file written 1 s before it is unsettled on FAT, where a later
  // write could carry the same time, but settled at a step of 100 ns. There it takes a time one
  // step before the reading to be in doubt.
  const Case cases[] = {
      {"nothing changed", StampedFile(T0, 7), StampedFile(T0, 7), Clock(fine, reading),
       SinceLastRun::kUnchanged},
      {"100 ns later, kept to 100 ns", StampedFile(T0, 7), StampedFile(T0 + 1, 7),
       Clock(fine, reading), SinceLastRun::kChanged},
      {"a second later, kept to 100 ns", StampedFile(T0, 0), StampedFile(T0 + kSecond, 0),
       Clock(fine, reading), SinceLastRun::kChanged},
      {"another file renamed over it", StampedFile(T0, 7), StampedFile(T0, 8), Clock(fine, reading),
       SinceLastRun::kChanged},
      {"touched: written and its time set back, or new modes", StampedFile(T0, 7, nullptr, T0),
       StampedFile(T0, 7, nullptr, T0 + kSecond), Clock(fine, reading), SinceLastRun::kUnsettled},
      {"touched, with the content the last run read", StampedFile(T0, 7, "one", T0),
       StampedFile(T0, 7, nullptr, T0 + kSecond), Clock(fine, reading),
       SinceLastRun::kContentDecides},
      {"a stamp only on one side", StampedFile(T0, 0), StampedFile(T0, 8), Clock(fine, reading),
       SinceLastRun::kUnchanged},
      {"two seconds later on FAT, long before the last run", StampedFile(T0, 0),
       StampedFile(T0 + 2 * kSecond, 0), Clock(fat, reading), SinceLastRun::kUnchanged},
      {"on FAT, written just before the last run read it", StampedFile(reading - kSecond, 0),
       StampedFile(reading - kSecond, 0), Clock(fat, reading), SinceLastRun::kUnsettled},
      {"so, with the content the last run read", StampedFile(reading - kSecond, 0, "one"),
       StampedFile(reading - kSecond, 0), Clock(fat, reading), SinceLastRun::kContentDecides},
      {"so, and the same content now", StampedFile(reading - kSecond, 0, "one"),
       StampedFile(reading - kSecond, 0, "one"), Clock(fat, reading), SinceLastRun::kUnchanged},
      {"so, and other content now", StampedFile(reading - kSecond, 0, "one"),
       StampedFile(reading - kSecond, 0, "two"), Clock(fat, reading), SinceLastRun::kChanged},
      {"kept to 100 ns, written in the tick before the reading", StampedFile(reading - 1, 7),
       StampedFile(reading - 1, 7), Clock(fine, reading), SinceLastRun::kUnsettled},
      {"kept to 100 ns, written a second before the reading", StampedFile(reading - kSecond, 7),
       StampedFile(reading - kSecond, 7), Clock(fine, reading), SinceLastRun::kUnchanged},
      {"a set an older run wrote tells no reading", StampedFile(reading - kSecond, 0),
       StampedFile(reading - kSecond, 0), Clock(fat, 0), SinceLastRun::kUnchanged},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompareWithLastRun(S(c.stored), S(c.current), c.clock), c.since) << c.what;
  // A record a later run kept is unsettled whatever run reads it next.
  const CSPtr kept = StampedFile(T0, 0);
  // By time alone this record would be settled, since T0 lies more than an hour before the reading
  // given below. The mark must outweigh that.
  S(kept)->MarkTimeUnsettled();
  EXPECT_EQ(CompareWithLastRun(S(kept), S(StampedFile(T0, 0)), Clock(fat, reading + kHour)),
            SinceLastRun::kUnsettled);
}

// A step of 1 gives tolerance 0, because such times can be compared exactly, while a two-second
// step is its own tolerance. A step of 0 means unknown and falls back to two seconds.
TEST(CompareStates, TheClockOfAStorage) {
  EXPECT_EQ(ClockOfStep(1).tolerance, 0) << "100 ns: times agree only when equal";
  EXPECT_EQ(ClockOfStep(20'000'000).tolerance, 20'000'000);
  EXPECT_EQ(ClockOfStep(0).tolerance, kTwoSeconds) << "a storage that does not tell";
  EXPECT_GT(ClockOfStep(0).unsettledFor, ClockOfStep(20'000'000).unsettledFor)
      << "another machine's clock may be off ours";
  // Two storages are compared by the coarser one, here 20,000,000 against 0, since it cannot hold
  // the finer time.
  EXPECT_EQ(PairTolerance(ClockOfStep(1), ClockOfStep(20'000'000)), 20'000'000);
}

// The six values are the last write, alternative time and bias of the stored and the current
// state. A stored alternative time is what the current time is held against; if it is 0, the
// stored last write is used. On a match the current state takes over the three stored values,
// otherwise it keeps its own time.
TEST(MergeStates, TheRuleOnSixValues) {
  struct Case {
    const char* what;
    StateTimes stored, current, merged;
  };
  const uint64_t St = T0, Sa = T0 + 100 * kSecond;
  // In the second case, Sa - 1 h under -7200 and Sa under -3600 are the same instant, so the
  // stored values return. Where nothing matches, the current alternative time stays if the stored
  // state has one (7) and is cleared if it has none (5 becomes 0).
  const Case cases[] = {
      {"the storage reports its own time again", {St, Sa, 0}, {Sa + kSecond, 0, 0}, {St, Sa, 0}},
      {"the own time under another bias", {St, Sa, -3600}, {Sa - kHour, 0, -7200}, {St, Sa, -3600}},
      {"the own time no longer matches",
       {St, Sa, 0},
       {Sa + 3 * kSecond, 7, 0},
       {Sa + 3 * kSecond, 7, 0}},
      {"a shifted bias", {St, 0, -3600}, {St - kHour, 0, -7200}, {St, 0, -3600}},
      {"nothing matches", {St, 0, 0}, {St + kHour, 5, 0}, {St + kHour, 0, 0}},
      {"within the tolerance", {St, 0, 0}, {St + 2 * kSecond, 0, 0}, {St, 0, 0}},
  };
  for (const Case& c : cases) {
    // A copy, because the merge writes its result into the current times.
    StateTimes current = c.current;
    // True also in the cases where nothing matches, so the result does not tell whether the stored
    // times were taken over.
    EXPECT_TRUE(AdoptStoredFiletimes(c.stored, current, kTwoSeconds));
    EXPECT_EQ(current.lastWrite, c.merged.lastWrite) << c.what;
    EXPECT_EQ(current.altLastWrite, c.merged.altLastWrite) << c.what;
    EXPECT_EQ(current.biasSeconds, c.merged.biasSeconds) << c.what;
  }
}

TEST(MergeStates, EveryPairOfFormsFollowsTheRule) {
  const uint64_t St = T0, Sa = T0 + 100 * kSecond;
  for (Form current : kForms)
    for (Form stored : kForms) {
      const CSPtr storedState = State(stored, 5, St, Sa, -3600);
      // The storage's own time an hour earlier under a bias an hour lower, the same instant as the
      // stored Sa. The bias is not 0, so the attribute-map form has the attribute the merge is to
      // write.
      const CSPtr currentState = State(current, 5, Sa - kHour, 0, -7200);
      ASSERT_TRUE(S(currentState)->ModifyCharacteristicsByMetaData(S(storedState), kTwoSeconds))
          << Name(current) << " from " << Name(stored);
      const StateTimes merged = TimesOf(currentState);
      EXPECT_EQ(merged.lastWrite, St) << Name(current) << " from " << Name(stored);
      EXPECT_EQ(merged.altLastWrite, Sa) << Name(current) << " from " << Name(stored);
      EXPECT_EQ(merged.biasSeconds, -3600) << Name(current) << " from " << Name(stored);
      // The purpose of the merge: before it the last writes were far apart, and after it the two
      // states compare as equal without the hour offset.
      EXPECT_EQ(IsEqualItemCharacteristics(S(currentState), S(storedState), 0, kTwoSeconds), 1);
      // The stored state is left as it was.
      EXPECT_EQ(TimesOf(storedState).lastWrite, St);
    }
}

TEST(MergeStates, AnAttributeMapGainsTheAlternativeTime) {
  const uint64_t St = T0, Sa = T0 + 100 * kSecond;
  // Within 2 s of the stored Sa, so the merge applies. The helper leaves out values of 0, so this
  // map starts with neither an alternative time nor a bias.
  const CSPtr current = State(Form::AttributeMap, 5, Sa + kSecond);
  const CSPtr stored = State(Form::FileSystem, 5, St, Sa);
  ASSERT_TRUE(S(current)->ModifyCharacteristicsByMetaData(S(stored), kTwoSeconds));
  uint64_t alt = 0;
  EXPECT_TRUE(S(current)->GetAttributeByID(kItemAltLastWrite, alt));
  EXPECT_EQ(alt, Sa);
  // The bias goes back only into an attribute that exists.
  uint64_t bias = 0;
  EXPECT_FALSE(S(current)->GetAttributeByID(kItemTimeBias, bias));
}

// Between two ID states the stored ID goes over to the current one. A record of the file-system
// form has no ID to give, so the merge succeeds and the current ID must survive it.
TEST(MergeStates, TheIDFormTakesTheStoredItemID) {
  auto current = MakeNewObject<CFileSystemIDSimilarCharacteristics>();
  auto stored = MakeNewObject<CFileSystemIDSimilarCharacteristics>();
  stored->SetItemID({4, 5});
  ASSERT_TRUE(current->ModifyCharacteristicsByMetaData(stored.Peek(), kTwoSeconds));
  EXPECT_EQ(current->GetItemID(), (std::vector<uint8_t>{4, 5}));
  // From a record of another form it merges as the file-system form.
  current->SetItemID({1});
  ASSERT_TRUE(
      current->ModifyCharacteristicsByMetaData(S(State(Form::FileSystem, 1, T0)), kTwoSeconds));
  EXPECT_EQ(current->GetItemID(), (std::vector<uint8_t>{1}));
}

// Both cases return false, but a null stored state is an error to report, while an unknown class
// is passed over quietly.
TEST(MergeStates, NoStoredStateOrAForeignOne) {
  for (Form form : kForms) {
    const CSPtr current = State(form, 1, T0);
    {
      ScopedErrorContext errors;
      EXPECT_FALSE(S(current)->ModifyCharacteristicsByMetaData(nullptr, kTwoSeconds)) << Name(form);
      EXPECT_TRUE(errors.HasError());
    }
    // A state of a class no form knows changes nothing and reports nothing.
    class COtherForm final : public CFileSystemSimilarCharacteristics {
     public:
      // The class derives from the file-system form, so a check by C++ type would accept it. The
      // key alone makes it foreign.
      CID GetClassKey() const override { return CID("C_COtherForm"); }
    };
    CTTPtr<COtherForm> other(new COtherForm());
    other->PostConstruct();
    // One step from T0 and well inside the tolerance, so a merge that did take place would turn
    // the current time into T0 + 1 and show in the last check.
    other->m_nFiletimeLastWrite = static_cast<int64_t>(T0 + 1);
    ScopedErrorContext errors;
    EXPECT_FALSE(S(current)->ModifyCharacteristicsByMetaData(other.Peek(), kTwoSeconds));
    EXPECT_FALSE(errors.HasError());
    EXPECT_EQ(S(current)->GetFiletimeLastWrite(), T0);
  }
}

}  // namespace
