// The trace log: entries of user messages and plain texts, the visible limit,
// the lines of the log file with their time stamps, where the file lives, and
// the trace options of the application settings.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/threads/Scheduler.h"
#include "framework/values/ShortDateTimeText.h"
#include "messages/MessageKeys.h"
#include "messages/TraceMessages.h"
#include "messages/UserMessage.h"
#include "platform/LocalTime.h"
#include "settings/model/AppSettings.h"
#include "tests/messages/UserMessageSupport.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/ErrorTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/LockingProcess.h"
#include "tests/support/ScratchHome.h"
#include "tests/support/TraceTestSupport.h"

namespace {

using qv::test::NewMessage;
using qv::test::ScopedTraceMessages;
using qv::test::StringValue;

// 2024-03-05 14:07:09 UTC as a file time.
constexpr int64_t kMarchFifth = 133541212290000000;

// A scratch user whose data folder exists, with times written in the C
// locale and in UTC.
class TraceLog : public ::testing::Test {
 protected:
  // The variables must be set before tzset, which reads TZ into the C library's time state. The C
  // locale fixes the date form to month/day/year with two digits each, which the expected texts
  // rely on.
  void SetUp() override {
    home_.Set("LC_ALL", "C");
    home_.Set("TZ", "UTC");
    tzset();
    std::filesystem::create_directories(DataFolder());
  }
  void TearDown() override { tzset(); }

  std::string DataFolder() const { return home_.ConfigFolder() + "/quelvar/_QUELVAR"; }
  std::string LogFile() const { return DataFolder() + "/default.log"; }

  qv::test::ScratchHome home_;
};

// The marker keeps a null answer apart from an empty text, which would otherwise look the same in
// a failed comparison.
std::string EntryText(const DaValue& entry, const CID& method) {
  const DaValue text = InvokeGet(entry.GetPtr(), method);
  return text.IsNotNull() ? TextOf(text) : "<none>";
}

// What the list tells its subscribers, in order: "new <text>" and "removed <left>".
struct EventJournal {
  // The handler captures this, so a journal must stay where it was built: a copy or move would
  // leave the probe writing into the old object's events.
  explicit EventJournal(CTraceMessages* list) {
    probe = MakeProbe([this](DaValueList& in, DaValueList&) {
      if (in.Last().IsKeyEqual(M_OnNewTraceItem))
        events.push_back("new " + EntryText(in.LookupByKey(PR_Def), M_GetMessageText));
      else if (in.Last().IsKeyEqual(M_OnRemoveTraceItem))
        events.push_back("removed " + std::to_string(in.LookupByKey(PR_Def).GetInt()));
    });
    // One probe serves both events, so the single vector also records their order relative to each
    // other. For a new entry PR_Def carries the entry itself, for a removal the number left as an
    // integer.
    AddEventHandler(list, M_OnNewTraceItem, probe.Peek());
    AddEventHandler(list, M_OnRemoveTraceItem, probe.Peek());
  }
  CTTPtr<CCallbackProbe> probe;
  std::vector<std::string> events;
};

TEST_F(TraceLog, EntriesAndLinesCarryTheMessagesTimeAndText) {
  ScopedErrorContext context;
  ScopedTraceMessages trace;
  // A limit above 0 turns the log file on; the next test leaves it unset and expects no file.
  trace->m_nFileSizeLimit = 1048576;
  // The stamp's nine seconds are dropped in the text, giving 14:07. The literal is split after
  // \x9F because a hex escape would otherwise take the following "e" as another digit.
  trace->AddMessage(DaValue(NewMessage(7000, {EATTR_TIMESTAMP, kMarchFifth, EATTR_MSG_TXT,
                                              StringValue("Gr\xC3\xBC\xC3\x9F"
                                                          "e")})));
  // Without a text the entry answers null, yet the file still gets a line with the stamp and
  // nothing after it.
  trace->AddMessage(DaValue(NewMessage(2000, {EATTR_TIMESTAMP, kMarchFifth})));
  // A plain text brings no time of its own and is stamped with the current one. The minute can
  // change during the call, so the stamp may match the time taken before or the one taken after.
  const uint64_t before = CScheduler::SystemFileTime();
  ASSERT_TRUE(trace->AddMessage(7000, "plain"));
  const uint64_t after = CScheduler::SystemFileTime();

  const std::vector<DaValue> entries = ItemsOf(trace.Get());
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(InvokeGet(entries[0].GetPtr(), M_GetSeverity).GetInt(), 7000);
  EXPECT_EQ(EntryText(entries[0], M_GetTimeStamp), "03/05/24 14:07");
  EXPECT_EQ(EntryText(entries[1], M_GetMessageText), "<none>");
  const std::string stamp = EntryText(entries[2], M_GetTimeStamp);
  EXPECT_TRUE(stamp == TimeStampText(before) || stamp == TimeStampText(after)) << stamp;

  EXPECT_EQ(qv::test::ReadFile(LogFile()),
            "[03/05/24 14:07] Gr\xC3\xBC\xC3\x9F"
            "e\r\n"
            "[03/05/24 14:07] \r\n"
            "[" +
                stamp + "] plain\r\n");
  EXPECT_FALSE(context.HasError());
}

TEST_F(TraceLog, OnlyMessagesWithAnErrorThatReachTheMinimumAreLogged) {
  ScopedErrorContext context;
  ScopedTraceMessages trace;
  // The minimum itself passes: 5000 is logged and 4999 is not, for messages and plain texts alike.
  trace->m_nSeverityThreshold = 5000;
  // This message has no error, so it stays out of the log although its severity of 9000 is well
  // above the minimum.
  CTTPtr<CUserMessage> bare = MakeNewObject<CUserMessage>();
  bare->m_Severity = 9000;
  trace->AddMessage(DaValue(bare));
  trace->AddMessage(DaValue(NewMessage(4999, {EATTR_MSG_TXT, StringValue("low")})));
  trace->AddMessage(DaValue(NewMessage(5000, {EATTR_MSG_TXT, StringValue("even")})));
  EXPECT_FALSE(trace->AddMessage(4999, "low"));
  EXPECT_TRUE(trace->AddMessage(5000, "even"));
  const std::vector<DaValue> entries = ItemsOf(trace.Get());
  ASSERT_EQ(entries.size(), 2u);
  for (const DaValue& entry : entries) EXPECT_EQ(EntryText(entry, M_GetMessageText), "even");
  // No file limit: no file.
  EXPECT_FALSE(std::filesystem::exists(LogFile()));
  EXPECT_FALSE(context.HasError());
}

TEST_F(TraceLog, TheVisibleLimitTrimsBeforeEachNewEntry) {
  // The results fit a trim to the limit less a fifth in whole numbers. With 100, the 101st entry
  // finds 100, cuts them to 100 - 20 = 80 and makes 81. With 4 the fifth is 0, so the list is cut
  // to 4 and ends with 5, one above the limit. With 0 it is emptied before each entry, and only
  // the newest remains.
  const struct {
    uint64_t limit;
    int added;
    size_t left;
    std::vector<std::string> lastEvents;
  } cases[] = {
      {100, 101, 81, {"removed 80", "new 101"}},
      {4, 7, 5, {"removed 4", "new 7"}},
      {0, 3, 1, {"removed 0", "new 3"}},
  };
  for (const auto& c : cases) {
    ScopedTraceMessages trace;
    trace->m_nVisibleLimit = c.limit;
    EventJournal journal(trace.Get());
    for (int n = 1; n <= c.added; ++n) trace->AddMessage(1000, std::to_string(n));
    const std::vector<DaValue> entries = ItemsOf(trace.Get());
    ASSERT_EQ(entries.size(), c.left) << c.limit;
    EXPECT_EQ(EntryText(entries.back(), M_GetMessageText), std::to_string(c.added));
    // The comparison below steps back two places from the end, which needs at least two events.
    ASSERT_GE(journal.events.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(journal.events.end() - 2, journal.events.end()),
              c.lastEvents)
        << c.limit;
  }
}

TEST_F(TraceLog, ClearingTellsOnlyWhenThereWasSomethingToClear) {
  ScopedTraceMessages trace;
  EventJournal journal(trace.Get());
  trace->Clear();
  EXPECT_TRUE(journal.events.empty());
  trace->AddMessage(1000, "one");
  trace->Clear();
  // Clearing sends one event with the number left, 0. The first Clear, on an empty list, sent
  // none.
  EXPECT_EQ(journal.events, (std::vector<std::string>{"new one", "removed 0"}));
  EXPECT_EQ(trace->GetCount(), 0);
}

TEST_F(TraceLog, TheFileIsTheDataFoldersOrOneInAFolderGiven) {
  ScopedTraceMessages trace;
  EXPECT_EQ(trace->LogFilePath(), LogFile());
  const std::string folder = home_ / "elsewhere";
  std::filesystem::create_directories(folder);
  trace->SetLogFilePath(&folder);
  EXPECT_EQ(trace->LogFilePath(), folder + "/default.log");
  const std::string file = folder + "/plain.txt";
  // The file has to exist, so that this case tests a path that is no folder; the path that does
  // not exist at all is tried separately below.
  qv::test::WriteFile(file, "");
  trace->SetLogFilePath(&file);  // not a folder: the path stays
  EXPECT_EQ(trace->LogFilePath(), folder + "/default.log");
  const std::string missing = home_ / "missing";
  trace->SetLogFilePath(&missing);
  EXPECT_EQ(trace->LogFilePath(), folder + "/default.log");
  // A null pointer drops the folder given before and returns to the one in the data folder.
  trace->SetLogFilePath(nullptr);
  EXPECT_EQ(trace->LogFilePath(), LogFile());
}

TEST_F(TraceLog, ALineMeetingAFileAnotherProcessHoldsIsDroppedButTheEntryStays) {
  ScopedTraceMessages trace;
  trace->m_nFileSizeLimit = 1048576;
  trace->AddMessage(1000, "first");
  const std::string before = qv::test::ReadFile(LogFile());
  // The journal subscribes after "first", so its only event is that of the entry added while the
  // file is held.
  EventJournal journal(trace.Get());
  {
    const qv::test::LockingProcess other(LogFile());
    // Without this check the test could pass its setup with the file free, and the dropped line
    // would then have another cause or none.
    ASSERT_TRUE(other.Holds());
    trace->AddMessage(1000, "dropped");
  }
  EXPECT_EQ(qv::test::ReadFile(LogFile()), before);
  EXPECT_EQ(trace->GetCount(), 2);
  EXPECT_EQ(journal.events, std::vector<std::string>{"new dropped"});
  // The other process ended its hold with the block above, so writing works again without any call
  // to reset the list.
  trace->AddMessage(1000, "third");
  EXPECT_NE(qv::test::ReadFile(LogFile()).find("] third\r\n"), std::string::npos);
}

TEST_F(TraceLog, SystemTextMessagesAreActivityLines) {
  ScopedErrorContext context;
  // With no trace list in place the call still returns true and the text is not kept: the list
  // made next holds only "job started".
  EXPECT_TRUE(CreateSystemTextMessage("without a list"));
  ScopedTraceMessages trace;
  EXPECT_TRUE(CreateSystemTextMessage("job started"));
  const std::vector<DaValue> entries = ItemsOf(trace.Get());
  ASSERT_EQ(entries.size(), 1u);
  // Severity 2000 just reaches the minimum of 2000 that the settings give by default, so these
  // lines are visible without any change to the options.
  EXPECT_EQ(InvokeGet(entries[0].GetPtr(), M_GetSeverity).GetInt(), 2000);
  EXPECT_EQ(EntryText(entries[0], M_GetMessageText), "job started");
  EXPECT_FALSE(context.HasError());
}

TEST_F(TraceLog, TheTraceOptionsSetTheLimits) {
  ScopedTraceMessages trace;
  CTTPtr<CAppSettings> settings = MakeNewObject<CAppSettings>();
  // Thirty entries lie below the default limit of 100, so the first call leaves them alone, and
  // above the later limit of 10, so the second has something to trim.
  for (int n = 0; n < 30; ++n) trace->AddMessage(1000, std::to_string(n));
  InitializeTraceMessage(*trace.Get(), *settings.Peek());
  EXPECT_EQ(trace->m_nSeverityThreshold, 2000u);
  EXPECT_EQ(trace->m_nVisibleLimit, 100u);
  EXPECT_EQ(trace->m_nFileSizeLimit, 0u);
  EXPECT_EQ(trace->GetCount(), 30);

  // The file limit stays 0 until saving is switched on. The size is given in units of 1048576
  // bytes, so 3 becomes 3145728.
  settings->SaveEventsInFile->SetIntValue(1);
  settings->FileSizeEvents->SetIntValue(3);
  // Applying the options trims without waiting for a new entry: 10 less a fifth leaves 8 of the
  // 30.
  settings->VisibleEventsCount->SetIntValue(10);
  InitializeTraceMessage(*trace.Get(), *settings.Peek());
  EXPECT_EQ(trace->m_nFileSizeLimit, 3u * 1048576);
  EXPECT_EQ(trace->GetCount(), 8);  // the smaller limit trimmed at once
}

}  // namespace
