// The planner books the conversion of a copy that its storage flagged with a
// special state through the class factory, as the run does, and the booked
// operation converts the copy when the item's actions run.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/decisions/DecisionKeys.h"
#include "engine/decisions/SlnItemActions.h"
#include "engine/decisions/Warnings.h"
#include "engine/operations/ConversionOperation.h"
#include "framework/containers/UnivMap.h"
#include "framework/errors/ErrorReporting.h"
#include "messages/UserMessages.h"
#include "tests/engine/ItemOperationTestSupport.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/LoopRunner.h"
#include "tests/support/TraceTestSupport.h"

namespace qv::test {
namespace {

// Sets up one 300-byte plain file in a single per-item folder, plans its item, then runs the plan.
// The copy's special state and the job's folder-to-tree map are in place before
// RecalculateItemActions, whose plan is then looked up by that same folder. Booking is checked
// before anything runs, and the converted file only after the plan reports done.
TEST(PlannedConversion, APlainFileWhereItsArchiveBelongsIsBookedAndConverted) {
  EnglishTexts texts;
  ScopedTraceMessages trace;
  ScopedErrorContext errors;
  ItemJob job;
  job.job->m_UserMessagesPtr = MakeNewObject<CUserMessages>();
  const size_t side = job.AddPerItemSide("store");
  WriteFile(job.Path(side, "notes.txt"), std::string(300, 'p'));
  CSlnConcreteItem* copy = job.Described("notes.txt", side);
  int32_t special = 0;
  // Checks the premise first: without a nonzero state from storage, a missing conversion below
  // would say nothing about the planner.
  ASSERT_TRUE(copy->m_SyncItemCharacteristicsPtr->GetStorageSpecialState(special));
  ASSERT_NE(special, 0);
  CSyncSuperTreeDoc* folder = job.sides[side].folder.Peek();
  CTTPtr<CUnivMap> runTrees = MakeNewObject<CUnivMap>();
  runTrees->LSet(DaValue::Weak(folder), DaValue(CSPtr(job.sides[side].tree.Peek())));
  job.job->m_RunTreesMapPtr = CSPtr(runTrees.Peek());

  CSlnDoItemSync* item = job.Item("notes.txt");
  item->m_DaWinner = DaValue(WIN_NO_SYNC);
  // Taken before planning, so the later difference holds only what planning added to the job's
  // total.
  const uint64_t bytesBefore = job.job->m_nTotalBytes;
  RecalculateItemActions(*item);
  ASSERT_FALSE(errors.HasError()) << testing::PrintToString(errors.ErrorTexts());
  CSlnItemActions* plan = item->m_spSlnItemActions.Peek();
  ASSERT_NE(plan, nullptr);
  // The cast gives null both when no action is booked for the folder and when one of another type
  // is, so the next check covers both.
  auto* conversion = dynamic_cast<CSlnResolveConflictItem*>(plan->ActionFor(folder));
  ASSERT_NE(conversion, nullptr);
  EXPECT_EQ(conversion->m_spConcreteItem.Peek(), copy);
  // 300 bytes in the file times ten gives 3000.
  EXPECT_EQ(job.job->m_nTotalBytes - bytesBefore, 3000u) << "ten times the item's size";

  plan->SetTargetState(CSlnBase::kOperationDone);
  // Setting the target state does not itself wait for the work; the loop is pumped until the
  // plan's current state catches up.
  EXPECT_TRUE(PumpUntil([&] { return plan->CurrentState() == CSlnBase::kOperationDone; }));
  EXPECT_EQ(conversion->m_StdErrorPtr.Peek(), nullptr);
  // The suffix follows the whole name, extension included: notes.txt becomes notes.txt._sa.zip.
  EXPECT_TRUE(std::filesystem::exists(job.Path(side, "notes.txt._sa.zip")));
  EXPECT_FALSE(errors.HasError()) << testing::PrintToString(errors.ErrorTexts());
}

}  // namespace
}  // namespace qv::test
