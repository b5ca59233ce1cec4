// The view switches over application settings of their own, the event-log
// entries over a trace list that writes a scratch log file, and the all-jobs
// and pause entries without a profile.
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/errors/ErrorReporting.h"
#include "settings/model/AdminSettings.h"
#include "settings/model/AppSettings.h"
#include "tests/support/FakeOpener.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/LockingProcess.h"
#include "tests/support/ScopedAppSettings.h"
#include "tests/support/ScopedGlobalObject.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TraceTestSupport.h"
#include "ui/menus/MenuAppend.h"
#include "ui/menus/ToolbarItems.h"
#include "ui/menus/ViewItems.h"

namespace qv::test {
namespace {

// Creates menu entries by class and checks their check mark, enabled state, caption and effect.
// Entry returns the common base type, so entries of different classes fit into one variable or
// loop. The event-log tests share a fixture whose trace list and log file both start out filled;
// each then takes away or locks one of them and reads the enabled states again from the same
// entries.
template <typename Item>
CTTPtr<CMenuItemDescrBase> Entry() {
  return CTTPtr<CMenuItemDescrBase>(menus::NewItem<Item>().Peek());
}

TEST(ViewItems, TheViewSwitchesAreCheckedAtOneAndFlipEveryOtherValueToZero) {
  const ScopedGlobalObject noAdministrator(CAdminSettings::ClassKey(), nullptr);
  const ScopedErrorContext errors;
  CTTPtr<CAppSettings> settings(CreateObjectByClassKey(CAppSettings::ClassKey()));
  const ScopedAppSettings installed(settings.Peek());
  // Only 1 counts as checked, and only 0 flips to 1. The value 2 is therefore shown unchecked and
  // still goes to 0, not to 1.
  const struct {
    int32_t value;
    int32_t checked;
    int64_t flipped;
  } cases[] = {{0, 0, 1}, {1, 1, 0}, {2, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    for (CIntOptionNode* option :
         {settings->ShowBanner.Peek(), settings->ShowEventsInProfile.Peek()}) {
      option->SetIntValue(c.value);
      // Created after the option is set, since the check mark is read from the entry before it is
      // executed.
      const CTTPtr<CMenuItemDescrBase> entry = option == settings->ShowBanner.Peek()
                                                   ? Entry<CMenuItemVisibleBanner>()
                                                   : Entry<CMenuItemVisibleEventLog>();
      EXPECT_EQ(entry->m_nCheckedMenuItem, c.checked) << option->NameText();
      entry->ExecuteWhenAllowed();
      EXPECT_EQ(option->IntValue(), c.flipped) << option->NameText();
    }
  }
  EXPECT_FALSE(errors.HasError());
}

class EventLogItemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string folder = logFolder.Path();
    trace->SetLogFilePath(&folder);
    // 1048576, far more than the few lines written here need, so the size limit plays no part in
    // the tests.
    trace->m_nFileSizeLimit = 1 << 20;
    // One message fills the list and creates the file, which is what makes all three entries
    // available at the start.
    ASSERT_TRUE(trace->AddMessage(5000, "a line"));
    ASSERT_TRUE(std::filesystem::exists(trace->LogFilePath()));
  }

  // In the order erase, clear, show. Erase and show follow the file and clear follows the list, so
  // {0, 1, 0} means lines in the list but no usable file.
  std::vector<int> States() { return {erase->IsEnabled(), clear->IsEnabled(), show->IsEnabled()}; }

  // Declared before the trace list and so destroyed after it: the folder is there for as long as
  // the list may write into it.
  ScratchFolder logFolder;
  ScopedTraceMessages trace;
  CTTPtr<CMenuItemDescrBase> erase = Entry<CMenuItemEraseEventLog>();
  CTTPtr<CMenuItemDescrBase> clear = Entry<CMenuItemClearEventLog>();
  CTTPtr<CMenuItemDescrBase> show = Entry<CMenuItemShowEventLog>();
};

TEST_F(EventLogItemsTest, ClearLeavesTheFileAndEraseLeavesTheList) {
  EXPECT_EQ(States(), (std::vector<int>{1, 1, 1}));
  clear->ExecuteWhenAllowed();
  EXPECT_EQ(trace->GetCount(), 0);
  EXPECT_TRUE(std::filesystem::exists(trace->LogFilePath()));
  EXPECT_EQ(States(), (std::vector<int>{1, 0, 1}));

  // Fills the list again after the clear, so the count of 1 further down shows that erasing the
  // file left the list alone.
  ASSERT_TRUE(trace->AddMessage(5000, "another line"));
  erase->ExecuteWhenAllowed();
  EXPECT_FALSE(std::filesystem::exists(trace->LogFilePath()));
  EXPECT_EQ(trace->GetCount(), 1);
  EXPECT_EQ(States(), (std::vector<int>{0, 1, 0})) << "no file to erase or show";
}

TEST_F(EventLogItemsTest, WhileAnotherProcessHoldsTheFileEraseAndShowAreGreyed) {
  {
    // The other process is limited to this block. The same entries are asked again after it, so
    // their state has to be worked out anew at each call.
    const LockingProcess writer(trace->LogFilePath());
    ASSERT_TRUE(writer.Holds());
    EXPECT_EQ(States(), (std::vector<int>{0, 1, 0}));
  }
  EXPECT_EQ(States(), (std::vector<int>{1, 1, 1}));
}

TEST_F(EventLogItemsTest, ShowHandsTheFileToTheDesktopOpener) {
  // Has to be in place before the entry runs, to receive the request.
  FakeOpener opener;
  show->ExecuteWhenAllowed();
  EXPECT_EQ(opener.Received(), "1|file://" + trace->LogFilePath());
}

TEST(ViewItems, WithoutAProfileTheAllJobsEntriesAndThePauseAreGreyed) {
  const ScopedShippedTexts texts;
  const ScopedErrorContext errors;
  for (const CTTPtr<CMenuItemDescrBase>& entry :
       {Entry<CMenuItemAnalyzeAll>(), Entry<CMenuItemSynchronizeAll>(),
        Entry<CMenuItemStopAll>()}) {
    EXPECT_EQ(entry->IsEnabled(), 0) << entry->Caption();
    EXPECT_EQ(entry->m_UserCommandID, entry->GetClassKey());
    // Called directly and not through ExecuteWhenAllowed, so the work itself has to cope with a
    // missing profile; the error check at the end covers this.
    entry->ExecuteImpl();
  }
  const CTTPtr<CMenuItemDescrBase> pause = Entry<CMenuItemPauseThreads>();
  EXPECT_EQ(pause->IsEnabled(), 0);
  EXPECT_EQ(pause->Caption(), "Pause background work");
  EXPECT_FALSE(errors.HasError());
}

}  // namespace
}  // namespace qv::test
