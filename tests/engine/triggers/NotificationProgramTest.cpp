// The notification programs of a job: which command line runs when, how the
// placeholders are filled, and that every value reaches the program as one
// unchanged argument with no shell in between.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/decisions/DecisionKeys.h"
#include "engine/job/TriggerKeys.h"
#include "engine/triggers/NotificationCommand.h"
#include "framework/containers/CollectionWalks.h"
#include "framework/core/Invoke.h"
#include "framework/core/MemberKinds.h"
#include "framework/system/SystemTexts.h"
#include "framework/values/KeyConversions.h"
#include "framework/values/ShortDateTimeText.h"
#include "framework/values/StringObjects.h"
#include "messages/MessageKeys.h"
#include "messages/UserMessage.h"
#include "platform/FileTime.h"
#include "settings/localisation/LocText.h"
#include "tests/support/ErrorTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/JobTriggerFixture.h"
#include "tests/support/ScratchFolder.h"

namespace {

// What a run counted, as the run keeps it.
class CRunStatistics : public CStdFunc {
  QV_DECLARE_CLASS(CRunStatistics, CStdFunc)
 public:
  DaValue m_DaFilesProcessed, m_DaFilesCopied, m_DaBytesProcessed, m_DaBytesCopied;
};

}  // namespace

// The class is local to this file, so the code that fills the placeholders cannot name its type
// and can reach the counts only through these registrations. The member names are therefore part
// of what is tested.
QV_REGISTER_CLASS(CRunStatistics)
QV_REGISTER_MEMBER(CRunStatistics, m_DaFilesProcessed, CValueMember, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CRunStatistics, m_DaFilesCopied, CValueMember, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CRunStatistics, m_DaBytesProcessed, CValueMember, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CRunStatistics, m_DaBytesCopied, CValueMember, MEMBER_NOT_STORED)

namespace {

using qv::MakeNotificationCommand;
using qv::test::TriggerFixture;

// The arguments the recorder wrote; empty when it did not run.
std::vector<std::string> Recorded(const std::string& record) {
  std::vector<std::string> arguments;
  // A run that never happened gives an empty list rather than an error, so a test that expects
  // arguments fails in its own comparison.
  if (!std::filesystem::exists(record)) return arguments;
  const std::string bytes = qv::test::ReadFile(record);
  // Each argument ends with a zero byte, the last one included, and the loop relies on that. The
  // bytes "a", 0, "b", "c", 0 give "a" from 0 to 1, then "bc" from 2 to 4, and start becomes 5,
  // the size, which ends the loop. Two zero bytes in a row give an empty argument.
  for (size_t start = 0; start < bytes.size();) {
    const size_t end = bytes.find('\0', start);
    arguments.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

std::vector<std::string> MessageTexts(CSlnDoAssocSync& job) {
  std::vector<std::string> texts;
  for (const DaValue& item : ItemsOf(job.m_UserMessagesPtr.Peek()))
    texts.push_back(TextOf(InvokeGet(item.GetPtr(), M_GetMessageText)));
  return texts;
}

void SetOption(CBaseSettings& settings, const char* name, const std::string& text) {
  settings.OptionNode(name)->SetValue(text);
}

// The build supplies the path. The program takes the record file as its first argument and records
// only those after it, which is why the expected lists hold neither the program nor the record.
std::string Recorder() { return QUELVAR_ARGV_RECORDER; }

TEST(NotificationCommand, EachValueFillsItsFirstPlaceInItsWordAsPlainData) {
  // Each case checks two results of one template: the arguments the program gets and the text
  // shown to the user. They are built by different rules, so both are spelled out.
  const struct {
    const char* name;
    std::string pattern;
    std::vector<qv::Placeholder> values;
    std::vector<std::string> arguments;
    // The text gets a blank and double quotes around a value with blanks unless the template
    // already quotes it, so "prog %js%" shows two blanks before "my job". It is also filled one
    // placeholder after another: with %js% set to "%errs%", "prog %js% %errs%" becomes "prog
    // %errs% %errs%", and the value e then lands in the first of them. The arguments keep "%errs%"
    // as data and put e in the last word.
    std::string text;
  } cases[] = {
      {"a blank", "prog %js%", {{"%js%", "my job"}}, {"prog", "my job"}, "prog  \"my job\""},
      {"already quoted",
       "prog \"%js%\"",
       {{"%js%", "my job"}},
       {"prog", "my job"},
       "prog \"my job\""},
      {"twice, first only",
       "prog %js% %js%",
       {{"%js%", "a"}},
       {"prog", "a", "%js%"},
       "prog a %js%"},
      {"a quote",
       "prog %js%",
       {{"%js%", "say \"hi\""}},
       {"prog", "say 'hi'"},
       "prog  \"say 'hi'\""},
      {"trailing blanks", "prog %errs%", {{"%errs%", "gone \n\t "}}, {"prog", "gone"}, "prog gone"},
      {"inside a word",
       "prog --job=%js%.",
       {{"%js%", "x y"}},
       {"prog", "--job=x y."},
       "prog --job= \"x y\"."},
      {"a value naming a placeholder",
       "prog %js% %errs%",
       {{"%js%", "%errs%"}, {"%errs%", "e"}},
       {"prog", "%errs%", "e"},
       "prog e %errs%"},
      {"a quoted blank in the template",
       "\"my prog\" %ver%",
       {{"%ver%", "20-0-3"}},
       {"my prog", "20-0-3"},
       "\"my prog\" 20-0-3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const qv::NotificationCommand command = MakeNotificationCommand(c.pattern, c.values);
    EXPECT_EQ(command.arguments, c.arguments);
    EXPECT_EQ(command.text, c.text);
    // None of these patterns holds %wait%, so filling values must not switch waiting on.
    EXPECT_FALSE(command.wait);
  }
}

TEST(NotificationCommand, TheFirstWaitIsRemovedAndAsksToWait) {
  // Removing %wait% leaves both blanks around it in the text, but its emptied word does not become
  // an empty argument. The second %wait% stays as an ordinary word.
  const qv::NotificationCommand alone = MakeNotificationCommand("prog %wait% a %wait%", {});
  EXPECT_TRUE(alone.wait);
  EXPECT_EQ(alone.arguments, (std::vector<std::string>{"prog", "a", "%wait%"}));
  EXPECT_EQ(alone.text, "prog  a %wait%");
  // Inside a word only the placeholder goes; the rest of the word stays an argument.
  const qv::NotificationCommand inWord = MakeNotificationCommand("prog x%wait%", {});
  EXPECT_EQ(inWord.arguments, (std::vector<std::string>{"prog", "x"}));
  // A value that reads "%wait%" is data, and asks for nothing.
  EXPECT_FALSE(MakeNotificationCommand("prog %js%", {{"%js%", "%wait%"}}).wait);
}

TEST(NotificationProgram, OutsideValuesArriveAsOneUnchangedArgumentEach) {
  qv::test::ScratchFolder scratch;
  // The command substitution and backtick cases would create this file if a shell ever evaluated
  // the value.
  const std::string marker = scratch / "shell-ran";
  const std::string longName(300, 'n');
  const struct {
    const char* name;
    std::string value;
    // This differs from the value only for double quotes, which arrive as single quotes. Blanks,
    // line breaks and shell signs must come through as they are.
    std::string arrives;
  } cases[] = {
      {"blanks", "two  words", "two  words"},
      {"double quote", "a \"quoted\" name", "a 'quoted' name"},
      {"command substitution", "$(touch " + marker + ")", "$(touch " + marker + ")"},
      {"backticks", "`touch " + marker + "`", "`touch " + marker + "`"},
      {"separators", "a;b&c|d<e>f", "a;b&c|d<e>f"},
      {"percent", "100% %PATH% done", "100% %PATH% done"},
      {"line break", "first\nsecond", "first\nsecond"},
      {"single quote", "it's", "it's"},
      {"over 260 characters", longName, longName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh job for each case keeps the message count below at one.
    TriggerFixture fixture;
    const std::string record = scratch / "record";
    // A record left by the case before could otherwise pass for this one's.
    std::filesystem::remove(record);
    fixture.job->SetAssocName("job");
    fixture.job->m_sRunErrorText = c.value;
    // The two paths are quoted so that blanks in them do not split the words, while %errs% is left
    // bare to show that its value stays one argument without help from the template. %wait% holds
    // the call until the program has ended, so the record can be read straight afterwards.
    SetOption(fixture.Settings(), "BeforeSync_man",
              "\"" + Recorder() + "\" \"" + record + "\" %wait% %errs% %ver%");
    ScopedErrorContext context;
    fixture.job->CreateExternalNotification(DaValue(ACTION_STATE_INIT));
    EXPECT_FALSE(context.HasError()) << testing::PrintToString(context.ErrorTexts());
    // The second argument comes from %ver%. It shows that the value before it neither swallowed
    // the next word nor spilled into it.
    EXPECT_EQ(Recorded(record), (std::vector<std::string>{c.arrives, "20-0-3"}));
    EXPECT_FALSE(std::filesystem::exists(marker));
    const std::vector<std::string> messages = MessageTexts(*fixture.job.Peek());
    ASSERT_EQ(messages.size(), 1u);
    // Only the beginning is compared: the message with an empty insert must be a prefix of the
    // real one, whatever command text follows.
    EXPECT_EQ(messages[0].rfind(GetLocText1(CID("msg_startProcessNotification"), ""), 0), 0u)
        << messages[0];
  }
}

TEST(NotificationProgram, WithoutWaitTheProgramRunsOnItsOwn) {
  qv::test::ScratchFolder scratch;
  TriggerFixture fixture;
  const std::string record = scratch / "record";
  SetOption(fixture.Settings(), "AfterSync_man", Recorder() + " " + record + " %ets%");
  fixture.job->CreateExternalNotification(DaValue(ACTION_STATE_DONE));
  // Nothing waits for the program here, so the test polls for its record for up to 1000 times 10
  // ms, about ten seconds. If it never appears, the size check below fails.
  for (int i = 0; i < 1000 && !std::filesystem::exists(record); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::vector<std::string> arguments = Recorded(record);
  ASSERT_EQ(arguments.size(), 1u);
  EXPECT_FALSE(arguments[0].empty());
  // The value itself is not compared. It has only to be filled in, since an unknown placeholder
  // would arrive as its own name.
  EXPECT_NE(arguments[0], "%ets%");
}

TEST(NotificationProgram, AMissingProgramGivesTheStartAndTheErrorMessage) {
  qv::test::ScratchFolder scratch;
  TriggerFixture fixture;
  const std::string missing = scratch / "no-such-program";
  SetOption(fixture.Settings(), "ErrorSync_man", missing + " %js%");
  fixture.job->SetAssocName("J");
  CTTPtr<CUserMessage> message = MakeNewObject<CUserMessage>();
  ScopedErrorContext context;
  // A message object in place of a state number is what selects the ErrorSync command line.
  fixture.job->CreateExternalNotification(DaValue(CSPtr(message.Peek())));
  // The failed start is reported as a message of the job and must not also be left behind as an
  // error in the context.
  EXPECT_FALSE(context.HasError()) << testing::PrintToString(context.ErrorTexts());
  // The name J has no blanks, so the text shows it without quotes.
  const std::string text = missing + " J";
  // The start message comes first even though the start then fails. The number 2 is the system's
  // code for a file that does not exist.
  EXPECT_EQ(MessageTexts(*fixture.job.Peek()),
            (std::vector<std::string>{GetLocText1(CID("msg_startProcessNotification"), text),
                                      GetLocText2(CID("msg_errorProcessNotification"), text,
                                                  FormatSystemErrorText(2, false))}));
}

TEST(NotificationProgram, TheMomentAndTheRunKindChooseTheCommandLines) {
  qv::test::ScratchFolder scratch;
  const struct {
    const char* name;
    // The moment picks BeforeSync or AfterSync, and a number that is neither picks nothing, as the
    // case with 7 shows.
    DaValue moment;
    // This picks the ending of the option name: 0 for _man, 1 for _aut.
    int automatic;
    // With 1 the application's own command line runs as well as the job's; with 0 only the job's
    // does.
    int useGlobal;
    std::vector<std::string> records;  // in the order they ran
  } cases[] = {
      {"manual start",
       DaValue(ACTION_STATE_INIT),
       0,
       1,
       {"job-BeforeSync_man", "app-BeforeSync_man"}},
      {"automatic end",
       DaValue(ACTION_STATE_DONE),
       1,
       1,
       {"job-AfterSync_aut", "app-AfterSync_aut"}},
      {"without the application's", DaValue(ACTION_STATE_INIT), 1, 0, {"job-BeforeSync_aut"}},
      {"something else", DaValue(7), 0, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TriggerFixture fixture;
    const std::string record = scratch / "order";
    std::filesystem::remove(record);
    // All eight command lines are set, each with its own record name, such as
    // "order-job-BeforeSync_man", so the files left in the folder tell which of them ran. Each one
    // waits, so the files are complete when the folder is listed.
    for (const char* option :
         {"BeforeSync_man", "BeforeSync_aut", "AfterSync_man", "AfterSync_aut"}) {
      SetOption(fixture.Settings(), option,
                "%wait% " + Recorder() + " " + record + "-job-" + option + " x");
      SetOption(*fixture.appSettings.Peek(), option,
                "%wait% " + Recorder() + " " + record + "-app-" + option + " x");
    }
    fixture.Settings().Use_global_action->SetIntValue(c.useGlobal);
    fixture.job->m_DaDoingAutoSync = DaValue(c.automatic);
    fixture.job->CreateExternalNotification(c.moment);
    std::vector<std::string> ran;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.Path())) {
      const std::string name = entry.path().filename().string();
      // Cutting the six characters of "order-" turns "order-job-AfterSync_aut" into
      // "job-AfterSync_aut", the form the cases use.
      if (name.rfind("order-", 0) == 0) ran.push_back(name.substr(6));
      // The folder is shared by the cases, so each leaves it empty for the next.
      std::filesystem::remove(entry.path());
    }
    // A directory is listed in no fixed order, so both sides are sorted. The comparison covers
    // which command lines ran, not their sequence.
    std::sort(ran.begin(), ran.end());
    std::vector<std::string> expected = c.records;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ran, expected);
  }
}

TEST(NotificationProgram, PlaceholdersOfTheRunEnd) {
  qv::test::ScratchFolder scratch;
  const std::string record = scratch / "record";
  // The expected lists below follow the order of these placeholders, so a change here must be made
  // in both of them.
  const std::string pattern = "%wait% " + Recorder() + " " + record +
                              " %ps% %jn% %js% %errs% %ipn% %icn% %bpn% %mbpn% %gbpn% %bcn% "
                              "%mbcn% %gbcn%";
  {
    SCOPED_TRACE("without run statistics");
    TriggerFixture fixture;
    fixture.job->SetAssocName("Photos");
    SetOption(fixture.Settings(), "AfterSync_man", pattern);
    fixture.job->CreateExternalNotification(DaValue(ACTION_STATE_DONE));
    // Without statistics the eight count placeholders stay as they were written instead of
    // becoming 0 or empty. An unset error text gives "No error", and "default profile" stays one
    // argument despite its blank.
    EXPECT_EQ(Recorded(record),
              (std::vector<std::string>{"default profile", qv::IDToHexText(fixture.job->m_AssocID),
                                        "Photos", "No error", "%ipn%", "%icn%", "%bpn%", "%mbpn%",
                                        "%gbpn%", "%bcn%", "%mbcn%", "%gbcn%"}));
  }
  // The second part uses the same record name and must not read the first part's file.
  std::filesystem::remove(record);
  {
    SCOPED_TRACE("with run statistics");
    TriggerFixture fixture;
    fixture.job->SetAssocName("Photos");
    fixture.job->m_sRunErrorText = "disk full";
    CTTPtr<CRunStatistics> statistics = MakeNewObject<CRunStatistics>();
    statistics->m_DaFilesProcessed = DaValue(12);
    statistics->m_DaFilesCopied = DaValue(3);
    // The shift is done in 64 bits because 5 << 30 does not fit in an int. It is 5368709120 bytes,
    // which gives 5120 for %mbpn% and 5 for %gbpn%.
    statistics->m_DaBytesProcessed = DaValue(int64_t{5} << 30);
    // These 3145728 bytes give 3 for %mbcn% and 0 for %gbcn%, being far less than one unit of the
    // larger size.
    statistics->m_DaBytesCopied = DaValue(int64_t{3} << 20);
    fixture.job->m_SessionStatisticsPtr = CSPtr(statistics.Peek());
    SetOption(fixture.Settings(), "AfterSync_man", pattern);
    fixture.job->CreateExternalNotification(DaValue(ACTION_STATE_DONE));
    EXPECT_EQ(Recorded(record),
              (std::vector<std::string>{"default profile", qv::IDToHexText(fixture.job->m_AssocID),
                                        "Photos", "disk full", "12", "3",
                                        std::to_string(int64_t{5} << 30), "5120", "5",
                                        std::to_string(int64_t{3} << 20), "3", "0"}));
  }
}

}  // namespace
