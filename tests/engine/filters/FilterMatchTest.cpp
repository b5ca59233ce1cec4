// The include and exclude filters: masks against item chains, the criteria on
// state, attributes, modification time and size, and whole lists.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/filters/SyncFilterCompareItem.h"
#include "framework/errors/ErrorReporting.h"
#include "tests/engine/filters/FilterTestSupport.h"

namespace qv::test {
namespace {

// Checks the answers of CSyncFilterCompareItem on items built in memory, at one fixed time. A
// fixture creates a new job's settings, its helpers add definitions to the include or exclude
// list, and the criterion tests then change nodes below the mask. Matches asks about one list,
// while Takes asks for the verdict over both. Definitions and switches stay in the settings until
// the test ends, so a later expectation in a test body sees the earlier changes and the order of
// statements matters.
constexpr bool kInclude = true;
constexpr bool kExclude = false;
constexpr bool kFolder = true;
constexpr bool kFile = false;

constexpr uint64_t kNow = 134'000'000'000'000'000;  // a fixed file time in 2025
// File times count in steps of 100 ns, so a minute is 60 * 10,000,000 steps.
constexpr uint64_t kMinute = 600'000'000;
// Handed to the filter in place of the real clock. The modification time tests check limits one
// step apart, which a moving clock would blur.
uint64_t FixedClock() { return kNow; }

// The members depend on their order: include and exclude are raw pointers taken from settings, so
// settings has to be declared above them and must outlive their use. The context comes first, so
// it exists before the settings are made and is destroyed after them.
class FilterTest : public ::testing::Test {
 protected:
  ScopedErrorContext context;
  CTTPtr<CAssociationSettings> settings = NewJobSettings();
  COptionNode* include = settings->PermitionFilter.Peek();
  COptionNode* exclude = settings->ExclusionFilter.Peek();

  // Adds to the chosen list and sets the mask and the scope; the other criteria keep the values of
  // a new definition. Calling it twice for one list leaves both definitions in place, and the
  // returned node lets a test adjust the criteria afterwards.
  COptionNodePtr Definition(bool inIncludeList, std::string_view mask, int64_t applyTo) {
    COptionNodePtr definition = AddDefinition(inIncludeList ? include : exclude, mask);
    SetNumber(CriterionNode(definition.Peek(), "Apply_to"), applyTo);
    return definition;
  }
  // The list and the role are passed separately because the role changes the answer: the mask
  // "\docs\*.txt" matches the folder docs as an include definition but not as an exclude one.
  // Callers have to keep the two arguments in step.
  bool Matches(COptionNode* list, const ISyncFilterItem& item, bool asInclude) const {
    return CSyncFilterCompareItem(settings.Peek(), FixedClock)
        .IsItemMatchedByFilterList(list, &item, asInclude);
  }
  // Lets the filter find both lists through the settings, so empty lists and the precedence of the
  // exclude list count here, which Matches leaves out.
  bool Takes(const ISyncFilterItem& item) const {
    return CSyncFilterCompareItem(settings.Peek(), FixedClock).isItemPermission(&item);
  }
};

// Numbers the cases because googletest accepts only letters, digits and underscores in these
// names, and masks are full of other characters. A case inserted in the middle renumbers the ones
// after it.
template <typename Case>
std::string CaseNumber(const ::testing::TestParamInfo<Case>& param) {
  return "Case" + std::to_string(param.index);
}

// ---- Masks against item chains ----

struct MaskCase {
  const char* mask;
  // As the cases show, 0 takes files and folders, 1 files, 2 folders, and 3 reaches below the
  // folder part of the mask. The 4 in the table lies outside these and is expected to match
  // nothing.
  int64_t applyTo;
  // Selects both the list that receives the definition and the role in which it is asked.
  bool include;
  // Components are separated by "/" and lead from the job's root to the item, so the last one is
  // the item's own name.
  const char* path;
  // The kind of the last component; the ones before it are folders on the way.
  bool folder;
  bool matches;
};

// googletest finds this by the type's namespace and prints the case with it. As the test names
// hold just a number, this text is what tells which mask failed.
void PrintTo(const MaskCase& c, std::ostream* out) {
  *out << (c.include ? "include " : "exclude ") << '"' << c.mask << "\" apply_to " << c.applyTo
       << " against " << (c.folder ? "folder " : "file ") << c.path;
}

// WithParamInterface adds the parameter to the existing fixture, so the cases share the helpers of
// the plain tests. Three groups of cases below run through the one test body.
class MaskTable : public FilterTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(MaskTable, TheDefinitionMatchesAsTheCaseSays) {
  const MaskCase& c = GetParam();
  COptionNodePtr definition = Definition(c.include, c.mask, c.applyTo);
  const TableFilterItem item(c.path, c.folder);
  EXPECT_EQ(Matches(c.include ? include : exclude, item, c.include), c.matches);
  // A failed filter also answers false, so without this check a case expecting no match could pass
  // on an internal error.
  ASSERT_FALSE(context.HasError());
}

INSTANTIATE_TEST_SUITE_P(Names, MaskTable,
                         ::testing::Values(
                             // Case is ignored for A to Z only.
                             MaskCase{"*.txt", 0, kInclude, "A.TXT", kFile, true},
                             MaskCase{"*.txt", 0, kInclude, "docs", kFolder, false},
                             MaskCase{"*.txt", 0, kInclude, "sub/deeper/b.Txt", kFile, true},
                             MaskCase{"\xC3\x89*", 0, kInclude, "\xC3\xA9t\xC3\xA9", kFile, false},
                             MaskCase{"\xC3\x89*", 0, kInclude, "\xC3\x89t\xC3\xA9", kFile, true},
                             // ".*" rules.
                             MaskCase{"report.*", 0, kInclude, "report", kFile, true},
                             MaskCase{"report.*", 0, kInclude, "report.doc", kFile, true},
                             MaskCase{"report.*", 0, kInclude, "reports", kFile, false},
                             MaskCase{"*.*", 0, kInclude, "README", kFile, true},
                             MaskCase{"*.*", 0, kInclude, "a.b", kFile, true},
                             MaskCase{".*", 0, kInclude, ".profile", kFile, true},
                             MaskCase{".*", 0, kInclude, "profile", kFile, false},
                             MaskCase{".*", 0, kInclude, "a.profile", kFile, false},
                             // "?" is exactly one character, counted in UTF-16 units.
                             MaskCase{"a?", 0, kInclude, "a", kFile, false},
                             MaskCase{"a?", 0, kInclude, "ab", kFile, true},
                             MaskCase{"a?", 0, kInclude, "abc", kFile, false},
                             MaskCase{"a?", 0, kInclude, "a\xC3\xA9", kFile, true},
                             MaskCase{"a?", 0, kInclude, "a\xF0\x9F\x98\x80", kFile, false},
                             MaskCase{"a??", 0, kInclude, "a\xF0\x9F\x98\x80", kFile, true},
                             MaskCase{"*a*b*c", 0, kInclude, "xxaxbxxbc", kFile, true},
                             MaskCase{"*a*b*c", 0, kInclude, "xxaxbxxbcd", kFile, false},
                             MaskCase{"*7.txt", 0, kInclude, "item 17.txt", kFile, true},
                             MaskCase{"*7.txt", 0, kInclude, "7.txt", kFile, true},
                             MaskCase{"*7.txt", 0, kInclude, ".txt", kFile, false},
                             MaskCase{"*7.txt", 0, kInclude, "item 17.txt.bak", kFile, false},
                             MaskCase{"a*b?", 0, kInclude, "axxbc", kFile, true},
                             MaskCase{"ab*b", 0, kInclude, "ab", kFile, false},
                             MaskCase{"*.txt", 0, kInclude, "*a.txt", kFile, true},
                             MaskCase{"a*", 0, kInclude, "*", kFile, false},
                             MaskCase{"", 0, kInclude, "anything", kFile, true},
                             // The scope of a name mask.
                             MaskCase{"*", 1, kInclude, "docs", kFolder, false},
                             MaskCase{"*", 1, kInclude, "a.txt", kFile, true},
                             MaskCase{"*", 2, kInclude, "docs", kFolder, true},
                             MaskCase{"*", 2, kInclude, "a.txt", kFile, false},
                             MaskCase{"*", 4, kInclude, "a.txt", kFile, false},
                             // Apply_to 3 with a name: every folder passes an include definition,
                             // files at any depth need the name.
                             MaskCase{"*.txt", 3, kInclude, "docs/sub", kFolder, true},
                             MaskCase{"*.txt", 3, kInclude, "docs/sub/a.txt", kFile, true},
                             MaskCase{"*.txt", 3, kInclude, "docs/sub/a.doc", kFile, false},
                             MaskCase{"*.txt", 3, kExclude, "docs/sub", kFolder, false},
                             MaskCase{"*.txt", 3, kExclude, "docs/sub/a.txt", kFile, true}),
                         CaseNumber<MaskCase>);

// A leading separator of either kind ties the mask to the job's root, and components are then
// compared one to one. "\docs\*.txt" has two components while docs/sub/a.txt has three, so scope 0
// refuses it: a star does not cross a separator. Scope 3 accepts the same file because the name is
// then tested at any depth below docs. With scope 2 the folder docs still passes for "\docs\sub"
// in an include definition, since it leads there, but an exclude definition must not hit it.
INSTANTIATE_TEST_SUITE_P(RootedPaths, MaskTable,
                         ::testing::Values(
                             // An include definition lets the folders on the way pass.
                             MaskCase{"\\docs\\*.txt", 0, kInclude, "docs", kFolder, true},
                             MaskCase{"\\docs\\*.txt", 0, kInclude, "docs/a.txt", kFile, true},
                             MaskCase{"\\docs\\*.txt", 0, kInclude, "docs/sub/a.txt", kFile, false},
                             MaskCase{"\\docs\\*.txt", 0, kInclude, "other/a.txt", kFile, false},
                             MaskCase{"\\docs\\*.txt", 0, kInclude, "a.txt", kFile, false},
                             MaskCase{"/DOCS/*.txt", 0, kInclude, "docs/a.txt", kFile, true},
                             // An exclude definition hits only the path itself.
                             MaskCase{"\\docs\\*.txt", 0, kExclude, "docs/a.txt", kFile, true},
                             MaskCase{"\\docs\\*.txt", 0, kExclude, "docs", kFolder, false},
                             MaskCase{"\\docs\\*.txt", 0, kExclude, "docs/sub/a.txt", kFile, false},
                             // Apply_to 3: everything below the folder part.
                             MaskCase{"\\docs\\*.txt", 3, kInclude, "docs/sub", kFolder, true},
                             MaskCase{"\\docs\\*.txt", 3, kInclude, "docs/sub/a.txt", kFile, true},
                             MaskCase{"\\docs\\*.txt", 3, kInclude, "docs/sub/a.doc", kFile, false},
                             MaskCase{"\\docs\\*.txt", 3, kInclude, "other/sub", kFolder, false},
                             MaskCase{"\\docs\\*.txt", 3, kExclude, "docs/sub/a.txt", kFile, true},
                             MaskCase{"\\docs\\*.txt", 3, kExclude, "docs/sub", kFolder, false},
                             // Files only, folders only.
                             MaskCase{"\\docs\\sub", 1, kInclude, "docs/sub", kFolder, false},
                             MaskCase{"\\docs\\sub", 1, kInclude, "docs/sub", kFile, true},
                             MaskCase{"\\docs\\sub", 2, kInclude, "docs/sub", kFolder, true},
                             MaskCase{"\\docs\\sub", 2, kInclude, "docs/sub", kFile, false},
                             MaskCase{"\\docs\\sub", 2, kInclude, "docs", kFolder, true},
                             MaskCase{"\\docs\\sub", 2, kExclude, "docs", kFolder, false},
                             MaskCase{"\\docs\\sub", 2, kExclude, "docs/sub", kFolder, true},
                             // "*" as a component takes any entry.
                             MaskCase{"\\*\\a.txt", 0, kInclude, "x/a.txt", kFile, true},
                             MaskCase{"\\*\\a.txt", 0, kInclude, "x/b.txt", kFile, false}),
                         CaseNumber<MaskCase>);

INSTANTIATE_TEST_SUITE_P(UnanchoredPaths, MaskTable,
                         ::testing::Values(
                             // The components may match anywhere along the path.
                             MaskCase{"docs\\*.txt", 0, kInclude, "docs/a.txt", kFile, true},
                             MaskCase{"docs\\*.txt", 0, kInclude, "x/y/docs/a.txt", kFile, true},
                             MaskCase{"docs\\*.txt", 0, kInclude, "x/docs/sub/a.txt", kFile, false},
                             MaskCase{"docs\\*.txt", 0, kInclude, "x/docs/a.doc", kFile, false},
                             MaskCase{"docs/*.txt", 0, kInclude, "x/docs", kFolder, false},
                             MaskCase{"docs/*.txt", 0, kExclude, "x/docs/a.txt", kFile, true},
                             MaskCase{"docs/*.txt", 0, kExclude, "y/a.txt", kFile, false},
                             MaskCase{"docs/*.txt", 0, kExclude, "a.txt", kFile, false},
                             MaskCase{"a/b/c", 0, kInclude, "x/a/b/c", kFile, true},
                             MaskCase{"a/b/c", 0, kInclude, "a/x/c", kFile, false},
                             MaskCase{"a/b/c", 0, kExclude, "a/a/b/c", kFile, true},
                             MaskCase{"a/b/c", 0, kExclude, "a/b/x/c", kFile, false},
                             MaskCase{"a/b/c", 0, kExclude, "z/a/b/c", kFile, true},
                             // Folders only compare every component along the path.
                             MaskCase{"a/b", 2, kInclude, "x/a/b", kFolder, true},
                             MaskCase{"a/b", 2, kInclude, "x/a/b", kFile, false},
                             MaskCase{"a/b", 2, kInclude, "x/b/c", kFolder, false},
                             // Apply_to 3 walks the whole chain.
                             MaskCase{"docs/*.txt", 3, kInclude, "x/docs/sub/deeper", kFolder,
                                      true},
                             MaskCase{"docs/*.txt", 3, kInclude, "x/docs/sub/a.txt", kFile, true},
                             MaskCase{"docs/*.txt", 3, kInclude, "x/other/a.txt", kFile, false},
                             MaskCase{"docs/*.txt", 3, kExclude, "docs/sub/a.txt", kFile, true},
                             MaskCase{"docs/*.txt", 3, kExclude, "other/sub/a.txt", kFile, false}),
                         CaseNumber<MaskCase>);

// ---- Whole lists ----

TEST_F(FilterTest, WithBothListsEmptyEveryItemTakesPart) {
  // An empty include list sets no condition; it does not mean that nothing is included.
  EXPECT_TRUE(Takes(TableFilterItem("docs/a.txt", kFile)));
  TableFilterItem withoutCopies("a", kFile);
  withoutCopies.m_Copies.clear();
  // This flag is separate from the list of existing copies. Clearing the list while the flag stays
  // true describes a different item, one that is missing in every tree, and the filter treats the
  // two differently.
  withoutCopies.m_bHasAnyCopy = false;
  EXPECT_TRUE(Takes(withoutCopies));
}

TEST_F(FilterTest, AnItemWithoutAnyCopyMatchesNoDefinition) {
  TableFilterItem item("a.txt", kFile);
  item.m_Copies.clear();
  item.m_bHasAnyCopy = false;
  // This mask would exclude any ordinary item. Here it finds no match, and as the include list is
  // still empty the item takes part.
  Definition(kExclude, "*", 0);
  EXPECT_TRUE(Takes(item));
  // Now the include list has a definition, so an item has to match one to take part. This item
  // matches none, not even "*", and the answer turns to false.
  Definition(kInclude, "*", 0);
  EXPECT_FALSE(Takes(item));
}

TEST_F(FilterTest, AnItemMissingInEveryTreeIsMatchedByTheStatusAlone) {
  TableFilterItem item("docs", kFolder);
  // The flag for having any copy stays true here, so definitions can still match, though there is
  // no copy whose kind, time or size could be compared.
  item.m_Copies.clear();
  // Both the path and the files-only scope speak against the folder docs, yet the definition
  // matches: the mask and scope are passed over, and a new definition has its three status
  // switches on.
  Definition(kInclude, "\\other\\*.txt", 1);
  EXPECT_TRUE(Takes(item));
  // The same rule works against the item in the exclude list. "*.never" does not fit docs, but the
  // definition matches by status and the exclusion wins.
  Definition(kExclude, "*.never", 2);
  EXPECT_FALSE(Takes(item));
}

TEST_F(FilterTest, AnIncludeListTakesWhatOneOfItsDefinitionsMatchesAndAnExcludeListWins) {
  // Files need the first definition and folders the second. The folder docs enters through "*",
  // docs/a.txt through "*.txt", and docs/a.doc through neither. The file secret.txt does satisfy
  // an include definition, so its refusal comes from the exclude list.
  Definition(kInclude, "*.txt", 1);
  Definition(kInclude, "*", 2);
  Definition(kExclude, "secret*", 0);
  EXPECT_TRUE(Takes(TableFilterItem("docs", kFolder)));
  EXPECT_TRUE(Takes(TableFilterItem("docs/a.txt", kFile)));
  EXPECT_FALSE(Takes(TableFilterItem("docs/a.doc", kFile)));
  EXPECT_FALSE(Takes(TableFilterItem("docs/secret.txt", kFile)));
  EXPECT_FALSE(Takes(TableFilterItem("secrets", kFolder)));
}

TEST_F(FilterTest, ADefinitionWithoutCriteriaMatchesNothing) {
  COptionNodePtr definition = Definition(kInclude, "*", 0);
  // This removes Apply_to together with the other criteria. A definition with nothing to test
  // counts as no match rather than as one without conditions, and that is an ordinary answer which
  // reports no error.
  GetFileMaskNode(definition.Peek())->RemoveAllChildNodes();
  EXPECT_FALSE(Matches(include, TableFilterItem("a", kFile), kInclude));
  EXPECT_FALSE(context.HasError());
}

TEST_F(FilterTest, AMissingItemOrMapIsAnInternalFailureAndNeverTakesPart) {
  Definition(kInclude, "*", 0);
  const CSyncFilterCompareItem filter(settings.Peek(), FixedClock);
  EXPECT_FALSE(filter.isItemPermission(nullptr));
  // An assertion that stops the test, because front() on an empty list of texts would be
  // undefined.
  ASSERT_TRUE(context.HasError());
  EXPECT_NE(context.ErrorTexts().front().find("CSyncFilterCompareItem::isItemPermission"),
            std::string::npos);
  // Clears the first failure, so that the checks below can be satisfied only by the error of the
  // second call.
  context.ReleaseError();

  TableFilterItem withoutMap("a", kFile);
  // Without its map of copies the item cannot be judged at all. That is reported as an error,
  // whereas an item with no copies simply gets an answer.
  withoutMap.m_bHasMap = false;
  EXPECT_FALSE(
      filter.isItemMatchedByOneFilterDefinition(&withoutMap, include->ChildNodes()[0].Peek()));
  ASSERT_TRUE(context.HasError());
  EXPECT_NE(context.ErrorTexts().front().find(
                "CSyncFilterCompareItem::isItemMatchedByOneFilterDefinition"),
            std::string::npos);
}

TEST_F(FilterTest, AnEntryWhoseNameCannotBeHadMatchesOnlyAComponentThatTakesAnyEntry) {
  TableFilterItem item("docs/a.txt", kFile);
  // Empties the name but keeps its place in the chain, so the item still has two components and
  // the mask is compared at the right depth.
  item.m_Chain[0].reset();
  COptionNodePtr named = Definition(kInclude, "\\docs\\a.txt", 0);
  const CSyncFilterCompareItem filter(settings.Peek(), FixedClock);
  EXPECT_FALSE(filter.isItemMatchedByOneFilterDefinition(&item, named.Peek()));
  // The star needs no name to compare, so the unknown first component passes and a.txt decides.
  // The definition is handed over directly, so the one added before plays no part in the answer.
  COptionNodePtr any = Definition(kInclude, "\\*\\a.txt", 0);
  EXPECT_TRUE(filter.isItemMatchedByOneFilterDefinition(&item, any.Peek()));
}

// ---- Status ----

struct StatusCase {
  // The values of the three status switches, in the order in which the test sets them.
  bool isNew, changed, deleted;
  // The text of a state id, or null for an item that has no recent modification state.
  const char* state;
  bool matches;
};

void PrintTo(const StatusCase& c, std::ostream* out) {
  *out << "switches " << c.isNew << c.changed << c.deleted << " state "
       << (c.state ? c.state : "none");
}

class StatusTable : public FilterTest, public ::testing::WithParamInterface<StatusCase> {};

// Mask and scope let every case through, so the result depends on the status switches alone.
TEST_P(StatusTable, TheSwitchesThatAreOnNameTheStatesMatched) {
  const StatusCase& c = GetParam();
  COptionNodePtr definition = Definition(kInclude, "*", 0);
  COptionNode* status = CriterionNode(definition.Peek(), "Status");
  SetNumber(status->GetByName("Status_new").Peek(), c.isNew);
  SetNumber(status->GetByName("Status_changed").Peek(), c.changed);
  SetNumber(status->GetByName("Status_deleted").Peek(), c.deleted);
  TableFilterItem item("a", kFile);
  // A null text becomes NullCID instead of being passed to the constructor of CID.
  item.m_State = c.state ? CID(c.state) : NullCID;
  EXPECT_EQ(Matches(include, item, kInclude), c.matches);
}

// An item without a state matches when all three switches are on, as in the first case, but not
// when one is off, as in the last. With all switches off even a known state is refused, so "none
// chosen" does not mean "no restriction".
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusTable,
    ::testing::Values(StatusCase{true, true, true, nullptr, true},
                      StatusCase{false, false, false, "USIS_SyncItemNew", false},
                      StatusCase{true, false, false, "USIS_SyncItemNew", true},
                      StatusCase{true, false, false, "USIS_SyncItemChanged", false},
                      StatusCase{false, true, false, "USIS_SyncItemChanged", true},
                      StatusCase{false, false, true, "USIS_SyncItemDeleted", true},
                      StatusCase{true, true, false, "USIS_SyncItemDeleted", false},
                      StatusCase{true, true, false, nullptr, false}),
    CaseNumber<StatusCase>);

TEST_F(FilterTest, AStatusWithoutItsThreeSwitchesFails) {
  COptionNodePtr definition = Definition(kInclude, "*", 0);
  COptionNode* status = CriterionNode(definition.Peek(), "Status");
  // Takes away the third switch. The item has no state and would match with all three switches on,
  // so the refusal comes from the missing node.
  status->RemoveChildNode(status->GetChildNodeByIndex(2).Peek());
  EXPECT_FALSE(Matches(include, TableFilterItem("a", kFile), kInclude));
}

// ---- Attributes ----

TEST_F(FilterTest, AttributesHoldWhenOneExistingCopyHasTheSetBitsAndLacksTheClearOnes) {
  COptionNodePtr definition = Definition(kInclude, "*", 0);
  COptionNode* attributes = CriterionNode(definition.Peek(), "Attributes");
  // For an attribute, 1 asks for the bit to be set, 2 for it to be clear, and 0 leaves it out of
  // the test.
  SetNumber(attributes->GetByName("Hidden").Peek(), 1);
  SetNumber(attributes->GetByName("Read_Only").Peek(), 2);
  TableFilterItem item("a", kFile);
  // Replaces the copies on each call and keeps the definition, so the attribute words are all that
  // differs between the expectations.
  const auto matchesWith = [&](std::vector<uint32_t> words) {
    item.m_Copies.clear();
    for (uint32_t word : words) item.m_Copies.push_back(SyncFilterCopy{false, word, 0, 0});
    return Matches(include, item, kInclude);
  };
  EXPECT_TRUE(matchesWith({0x2}));
  EXPECT_TRUE(matchesWith({0x2 | 0x20 | 0x4000}));
  EXPECT_FALSE(matchesWith({0x0}));
  // The hidden bit is there, but the read-only bit 0x1 breaks the second condition; one condition
  // met is not enough.
  EXPECT_FALSE(matchesWith({0x2 | 0x1}));
  // Copies are judged one at a time. The first fails, and the second, 0x22, is hidden without
  // being read-only. Merging the words into 0x23 would bring in the read-only bit and wrongly
  // refuse the item.
  EXPECT_TRUE(matchesWith({0x1, 0x22}));
  // With no existing copy there are no attributes to compare, and the criterion does not hold the
  // item back.
  EXPECT_TRUE(matchesWith({}));
}

TEST_F(FilterTest, AnAttributeSwitchOutOfPlaceOrOutOfRangeFailsTheCriterion) {
  COptionNodePtr definition = Definition(kInclude, "*", 0);
  COptionNode* attributes = CriterionNode(definition.Peek(), "Attributes");
  const TableFilterItem item("a", kFile);
  // One above the highest valid value, 2. The criterion fails instead of ignoring the switch.
  SetNumber(attributes->GetByName("System").Peek(), 3);
  EXPECT_FALSE(Matches(include, item, kInclude));
  // Back to a valid value, which shows that the 3 alone caused the refusal.
  SetNumber(attributes->GetByName("System").Peek(), 0);
  EXPECT_TRUE(Matches(include, item, kInclude));
  // All values are valid and all names still present, yet the match is lost: the switches are read
  // by position, so their order below the node is part of the format.
  attributes->MoveNodeUp(attributes->GetByName("Hidden").Peek());
  EXPECT_FALSE(Matches(include, item, kInclude));
}

// ---- Modification time ----

class ModificationTimeTest : public FilterTest {
 protected:
  // The base fixture is complete before this runs, so include is ready for use. The definition has
  // to stay above time, which is a raw pointer to a node below it.
  COptionNodePtr definition = Definition(kInclude, "*", 0);
  COptionNode* time = CriterionNode(definition.Peek(), "Modification_time");

  // The reach is the count times the unit in minutes: 1 with 1440 is a day, and 2 with 43200 is 60
  // days. The value of the MT_last node is the switch itself, and its children hold the numbers.
  void WithinTheLast(int64_t count, int64_t unitMinutes) {
    COptionNode* last = time->GetByName("MT_last").Peek();
    SetNumber(last, 1);
    SetNumber(last->GetByName("File_LastTime_Value").Peek(), count);
    SetNumber(last->GetByName("File_LastTime_Measure").Peek(), unitMinutes);
  }
  // Turns on one date limit and leaves the other as it was, so two calls together form a range.
  void Between(const char* which, uint64_t date) {
    COptionNode* choice = time->GetByName(which).Peek();
    SetNumber(choice, 1);
    SetNumber(choice->GetByName("File_Time").Peek(), static_cast<int64_t>(date));
  }
  bool MatchesAt(uint64_t lastWrite) {
    TableFilterItem item("a", kFile);
    item.m_Copies[0].lastWrite = lastWrite;
    return Matches(include, item, kInclude);
  }
};

TEST_F(ModificationTimeTest, WithinTheLastUnitsCountsBackFromTheClock) {
  WithinTheLast(1, 1440);
  EXPECT_TRUE(MatchesAt(kNow - 60 * kMinute));
  // The edge itself is outside. A write exactly one day ago is refused, and one step of 100 ns
  // later is accepted.
  EXPECT_TRUE(MatchesAt(kNow - 1440 * kMinute + 1));
  EXPECT_FALSE(MatchesAt(kNow - 1440 * kMinute));
  EXPECT_FALSE(MatchesAt(kNow - 2 * 1440 * kMinute));
  // Overwrites the day set above. The reach is now 60 days, so 59 days back is inside and 61 is
  // outside.
  WithinTheLast(2, 43200);
  EXPECT_TRUE(MatchesAt(kNow - 59 * 1440 * kMinute));
  EXPECT_FALSE(MatchesAt(kNow - 61 * 1440 * kMinute));
}

TEST_F(ModificationTimeTest, AfterAndBeforeAreStrict) {
  const uint64_t after = kNow - 100 * kMinute, before = kNow - 10 * kMinute;
  Between("MT_after", after);
  EXPECT_FALSE(MatchesAt(after));
  EXPECT_TRUE(MatchesAt(after + 1));
  // Both limits are now on and have to hold together.
  Between("MT_before", before);
  EXPECT_TRUE(MatchesAt(after + 1));
  EXPECT_FALSE(MatchesAt(before));
  // Turns the switch off but leaves its date below it. The stored date must no longer count, so
  // even file time 1 passes, while the upper limit still applies.
  SetNumber(time->GetByName("MT_after").Peek(), 0);
  EXPECT_TRUE(MatchesAt(1));
  EXPECT_FALSE(MatchesAt(before));
}

TEST_F(ModificationTimeTest, ACopyChangedWithinTheLastDayMatchesEvenOutsideTheDates) {
  // The two dates form one condition and the recent period is an alternative to it. A write one
  // minute ago passes by the period, and one 7 days ago lies between 10 and 5 days back. One 3
  // days ago fits neither and is refused.
  WithinTheLast(1, 1440);
  Between("MT_after", kNow - 10 * 1440 * kMinute);
  Between("MT_before", kNow - 5 * 1440 * kMinute);
  EXPECT_TRUE(MatchesAt(kNow - kMinute));
  EXPECT_TRUE(MatchesAt(kNow - 7 * 1440 * kMinute));
  EXPECT_FALSE(MatchesAt(kNow - 3 * 1440 * kMinute));
}

TEST_F(ModificationTimeTest, AllSwitchesOffHoldsAndAMissingDateFails) {
  EXPECT_TRUE(MatchesAt(0));
  COptionNode* after = time->GetByName("MT_after").Peek();
  SetNumber(after, 1);
  // The switch stays on with no date to compare. The criterion then fails, even for a write at the
  // present time.
  after->RemoveChildByName("File_Time");
  EXPECT_FALSE(MatchesAt(kNow));
}

// A file replaced by a folder of the same name in one folder: the item is a
// folder there and a file elsewhere, and a definition of either kind takes it.
TEST_F(FilterTest, AnItemOfTwoKindsFitsADefinitionOfEitherKind) {
  Definition(kInclude, "*", 1);
  TableFilterItem changed("d", kFile);
  // The constructor made a file copy, and this adds a folder copy, so the one item now exists in
  // both kinds.
  changed.m_Copies.push_back(SyncFilterCopy{kFolder, 0x10u, 0, 0});
  EXPECT_TRUE(Takes(changed));
  // A folders-only definition alone takes it too, and one excluding folders
  // leaves it where it is.
  include->RemoveAllChildNodes();
  Definition(kInclude, "*", 2);
  EXPECT_TRUE(Takes(changed));
  // The folder copy is enough for a folders-only exclusion, although the file copy alone would not
  // be hit.
  Definition(kExclude, "d", 2);
  EXPECT_FALSE(Takes(changed));
  // A folder with another name still gets in, so the refusal above comes from the exclude mask and
  // not from the include definition.
  EXPECT_TRUE(Takes(TableFilterItem("e", kFolder)));
}

// ---- Size ----

class SizeTest : public FilterTest {
 protected:
  COptionNodePtr included = Definition(kInclude, "*", 0);
  // Without a limit this definition would exclude everything. IncludedAt is not affected because
  // it asks about the include list alone.
  COptionNodePtr excluded = Definition(kExclude, "*", 0);

  // Sets one limit to value times unit, in bytes, and leaves the other limit as it was. A second
  // call for the same limit replaces its value.
  static void Limit(COptionNode* definition, const char* which, int64_t value, int64_t unit) {
    COptionNode* choice = CriterionNode(definition, "File_size")->GetByName(which).Peek();
    SetNumber(choice, 1);
    SetNumber(choice->GetByName("File_Size_Value").Peek(), value);
    SetNumber(choice->GetByName("File_Size_Measure").Peek(), unit);
  }
  bool IncludedAt(uint64_t size) {
    TableFilterItem item("a", kFile);
    item.m_Copies[0].size = size;
    return Matches(include, item, kInclude);
  }
};

TEST_F(SizeTest, AtLeastIsStrictAloneAndInclusiveWithAnUpperLimit) {
  Limit(included.Peek(), "FS_at_least", 100, 1);
  EXPECT_FALSE(IncludedAt(100));
  EXPECT_TRUE(IncludedAt(101));
  // Adding the upper limit moves the lower edge: 100 bytes, refused a moment ago, is now accepted.
  // The range runs from 100 up to and including 199, as the upper limit stays exclusive.
  Limit(included.Peek(), "FS_not_more", 200, 1);
  EXPECT_TRUE(IncludedAt(100));
  EXPECT_TRUE(IncludedAt(199));
  EXPECT_FALSE(IncludedAt(200));
  EXPECT_FALSE(IncludedAt(99));
}

TEST_F(SizeTest, LimitsCountInTheirUnit) {
  // The limit is 2 * 1024 = 2048 bytes, and a file has to stay below it.
  Limit(included.Peek(), "FS_not_more", 2, 1024);
  EXPECT_TRUE(IncludedAt(2047));
  EXPECT_FALSE(IncludedAt(2048));
  Limit(included.Peek(), "FS_not_more", 3, 1048576);
  EXPECT_TRUE(IncludedAt(3 * 1048576 - 1));
}

TEST_F(SizeTest, SizesNeverKeepAFolderOutOfAnIncludeListNorPutItIntoAnExcludeList) {
  // The size criterion passes for a folder in the include role and fails in the exclude role. If
  // the folder's size of 0 were compared, it would miss the lower limit here and fall under the
  // upper limit of the exclude definition, and so be refused twice.
  Limit(included.Peek(), "FS_at_least", 1, 1048576);
  Limit(excluded.Peek(), "FS_not_more", 1, 1048576);
  const TableFilterItem folder("docs", kFolder);
  EXPECT_TRUE(Matches(include, folder, kInclude));
  EXPECT_FALSE(Matches(exclude, folder, kExclude));
  EXPECT_TRUE(Takes(folder));
  // The counterpart that shows the limits do work on files: 10 bytes is too small for the include
  // definition and small enough for the exclude one.
  TableFilterItem smallFile("a", kFile);
  smallFile.m_Copies[0].size = 10;
  EXPECT_FALSE(Takes(smallFile));
}

}  // namespace
}  // namespace qv::test
