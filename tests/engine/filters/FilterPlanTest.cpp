// A definition read once for many items (the find window's search) answers
// every item as the definition read for each item does.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/filters/FilterCriteria.h"
#include "engine/filters/SyncFilterCompareItem.h"
#include "framework/errors/ErrorReporting.h"
#include "tests/engine/filters/FilterTestSupport.h"

namespace qv::test {
namespace {

// Names of their own: the unity build puts this file beside the other filter tests.
constexpr bool kFolderItem = true;
constexpr bool kFileItem = false;
constexpr uint64_t kClockNow = 134'000'000'000'000'000;
constexpr uint64_t kOneMinute = 600'000'000;
// A standing clock gives both ways of answering the same present time, so a difference between
// them cannot come from time passing.
uint64_t ClockAtNow() { return kClockNow; }

// The choice node's own value is its switch, and the named child holds the number that goes with
// it.
void SwitchOn(COptionNode* choice, const char* field, int64_t value) {
  SetNumber(choice, 1);
  SetNumber(choice->GetByName(field).Peek(), value);
}

// How a definition of the include list is set up: its mask, its scope and
// one change to its criteria.
struct DefinitionSetup {
  // Also becomes the test's name once spaces are replaced, so two setups must not turn into the
  // same text.
  const char* name;
  const char* mask;
  int64_t applyTo;
  // Receives the mask node after the mask and scope are set; null leaves the other criteria as a
  // new definition has them.
  std::function<void(COptionNode& mask)> change;
};

void PrintTo(const DefinitionSetup& c, std::ostream* out) { *out << c.name; }

// No setup states an expected answer, since the test just compares two ways of reading the same
// definition. That is why broken definitions belong here too: a missing switch or a value out of
// range has to lead to the same answer both ways.
const DefinitionSetup kDefinitionSetups[] = {
    {"any name", "*", 0, nullptr},
    {"files by name", "*.txt", 1, nullptr},
    {"folders by name", "doc*", 2, nullptr},
    {"folders and below", "docs/*.txt", 3, nullptr},
    {"rooted path", "\\docs\\*.txt", 1, nullptr},
    {"scope out of range", "*", 5, nullptr},
    {"new items only", "*", 0,
     [](COptionNode& mask) {
       // Turning off two of the three switches leaves new items as the state asked for.
       COptionNode* status = mask.GetByName("Status").Peek();
       SetNumber(status->GetByName("Status_changed").Peek(), 0);
       SetNumber(status->GetByName("Status_deleted").Peek(), 0);
     }},
    {"status without a switch", "*", 0,
     [](COptionNode& mask) {
       COptionNode* status = mask.GetByName("Status").Peek();
       status->RemoveChildNode(status->GetChildNodeByIndex(2).Peek());
     }},
    {"hidden attribute", "*", 0,
     [](COptionNode& mask) {
       SetNumber(mask.GetByName("Attributes").Peek()->GetByName("Hidden").Peek(), 1);
     }},
    {"attribute out of range", "*", 0,
     [](COptionNode& mask) {
       SetNumber(mask.GetByName("Attributes").Peek()->GetByName("System").Peek(), 3);
     }},
    {"changed within ten minutes", "*", 0,
     [](COptionNode& mask) {
       // A reach of 10 * 1 minutes, which takes in the item written one minute before the clock's
       // time.
       COptionNode* last = mask.GetByName("Modification_time").Peek()->GetByName("MT_last").Peek();
       SwitchOn(last, "File_LastTime_Value", 10);
       SetNumber(last->GetByName("File_LastTime_Measure").Peek(), 1);
     }},
    {"changed after a date", "*", 0,
     [](COptionNode& mask) {
       SwitchOn(mask.GetByName("Modification_time").Peek()->GetByName("MT_after").Peek(),
                "File_Time", static_cast<int64_t>(kClockNow - 5 * kOneMinute));
     }},
    {"at least 100 bytes", "*", 0,
     [](COptionNode& mask) {
       // The limit is 100 * 1 bytes. The item of 150 bytes lies above it, and the other existing
       // copies have size 0.
       COptionNode* atLeast = mask.GetByName("File_size").Peek()->GetByName("FS_at_least").Peek();
       SwitchOn(atLeast, "File_Size_Value", 100);
       SetNumber(atLeast->GetByName("File_Size_Measure").Peek(), 1);
     }},
    {"size without its switches", "*", 0,
     [](COptionNode& mask) { mask.GetByName("File_size").Peek()->RemoveAllChildNodes(); }},
    {"no criteria", "*", 0, [](COptionNode& mask) { mask.RemoveAllChildNodes(); }},
};

// Items of every kind the criteria tell apart.
std::vector<TableFilterItem> Items() {
  std::vector<TableFilterItem> items;
  items.emplace_back("docs/a.txt", kFileItem);
  items.emplace_back("docs", kFolderItem);
  items.emplace_back("other/sub/b.txt", kFileItem);
  // Its list of copies is empty while HasAnyCopy still answers true, so it is an item missing in
  // every tree.
  TableFilterItem missing("docs/gone.txt", kFileItem);
  missing.m_Copies.clear();
  items.push_back(missing);
  TableFilterItem twoKinds("docs/report.txt", kFileItem);
  twoKinds.m_Copies.push_back(SyncFilterCopy{true, 0x10, 0, 0});
  items.push_back(twoKinds);
  TableFilterItem recent("a.doc", kFileItem);
  // One copy that meets several setups at once: it has the hidden bit 0x2, was written a minute
  // ago and holds 150 bytes. Without it the time and size setups would mostly compare refusals.
  recent.m_Copies[0] = SyncFilterCopy{false, 0x2, kClockNow - kOneMinute, 150};
  recent.m_State = CID("USIS_SyncItemNew");
  items.push_back(recent);
  TableFilterItem changed("docs/c.txt", kFileItem);
  changed.m_State = CID("USIS_SyncItemChanged");
  items.push_back(changed);
  TableFilterItem nameless("docs/x.txt", kFileItem);
  // The last name is unknown but keeps its place, so the chain still has two entries and
  // GetOwnName succeeds with an empty name.
  nameless.m_Chain.back().reset();
  items.push_back(nameless);
  return items;
}

class FilterPlanTable : public ::testing::TestWithParam<DefinitionSetup> {
 protected:
  ScopedErrorContext context;
  CTTPtr<CAssociationSettings> settings = NewJobSettings();
};

TEST_P(FilterPlanTable, ThePlanAnswersEveryItemAsTheDefinitionDoes) {
  const DefinitionSetup& c = GetParam();
  COptionNodePtr definition = AddDefinition(settings->PermitionFilter.Peek(), c.mask);
  COptionNode* mask = GetFileMaskNode(definition.Peek()).Peek();
  ASSERT_NE(mask, nullptr);
  // The scope has to be set before the change runs, because the setup without criteria removes the
  // Apply_to node as well.
  SetNumber(mask->GetByName("Apply_to").Peek(), c.applyTo);
  if (c.change) c.change(*mask);
  const CSyncFilterCompareItem filter(settings.Peek(), ClockAtNow);
  // Made after the last change to the definition and then used for all the items, while the other
  // method receives the definition anew for each one.
  const FilterDefinitionPlan plan = PlanFilterDefinition(definition.Peek());
  const std::vector<TableFilterItem> items = Items();
  for (size_t i = 0; i < items.size(); ++i)
    EXPECT_EQ(filter.isItemMatchedByPlan(&items[i], plan),
              filter.isItemMatchedByOneFilterDefinition(&items[i], definition.Peek()))
        << "item " << i;
  // Holds for the broken setups too: they may refuse items but must not report an internal error.
  EXPECT_FALSE(context.HasError());
}

INSTANTIATE_TEST_SUITE_P(Definitions, FilterPlanTable, ::testing::ValuesIn(kDefinitionSetups),
                         [](const ::testing::TestParamInfo<DefinitionSetup>& param) {
                           std::string name = param.param.name;
                           // googletest allows just letters, digits and underscores here, so "at
                           // least 100 bytes" becomes at_least_100_bytes.
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

TEST(FilterPlan, ADefinitionThatAsksOnlyForANameKeepsOnlyItsScope) {
  const ScopedErrorContext context;
  CTTPtr<CAssociationSettings> settings = NewJobSettings();
  COptionNodePtr definition = AddDefinition(settings->PermitionFilter.Peek(), "*.txt");
  const FilterDefinitionPlan plan = PlanFilterDefinition(definition.Peek());
  // Besides the scope, a new definition carries criteria for status, attributes, time and size.
  // Left as they are they restrict nothing, so the plan drops them and saves testing them on every
  // item. The size is asserted first because front() needs an element.
  ASSERT_EQ(plan.criteria.size(), 1u);
  EXPECT_EQ(plan.criteria.front()->NameText(), "Apply_to");
  EXPECT_TRUE(plan.tested);
}

}  // namespace
}  // namespace qv::test
