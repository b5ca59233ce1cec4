/*
 * Sends JSON requests to the page interface of a small world holding the jobs Alpha and Beta and
 * the group Team, and compares the replies character by character. Most tests are tables of
 * request and reply run in order against the same world, so a row often depends on what the rows
 * before it changed. Replies contain placeholders in braces that are replaced by the ids and paths
 * of this run. Failures come in two forms: an "err" text for a request that cannot be accepted,
 * and "res":false for one that was understood but not carried out.
 */
#include <gtest/gtest.h>

#include <regex>

#include "engine/documents/SyncGroupDoc.h"
#include "engine/profile/ProfileKeys.h"
#include "framework/values/StringObjects.h"
#include "messages/TraceMessages.h"
#include "settings/model/AdminSettings.h"
#include "storage/StorageKinds.h"
#include "storage/locations/LocationKeys.h"
#include "tests/ui/rest/RestTestWorld.h"
#include "ui/rest/JsonJobObjects.h"

namespace qv::test {
namespace {

// The names in braces are placeholders filled in when the reply is compared, since ids and folders
// are not fixed in this text.
constexpr char kLocalFolder[] = R"({"deviceID":3,"rootID":"{R1}","url":"{LOCAL}"})";
// The slashes are escaped because that is how the replies write them.
constexpr char kFtpFolder[] = R"({"deviceID":4,"rootID":"{R2}","url":"ftp:\/\/127.0.0.1\/backup"})";
constexpr char kEmptyFolders[] =
    R"([{"deviceID":0,"rootID":"{Q1}","url":"{EMPTY}"},{"deviceID":0,"rootID":"{Q2}","url":"{EMPTY}"}])";

// The name is inserted as it stands, so a caller passes it already escaped for JSON.
std::string Alpha(const std::string& name = "Alpha") {
  return R"({"jobID":"{A}","name":")" + name + R"(","status":8,"folders":[)" + kLocalFolder + "," +
         kFtpFolder + "]}";
}
std::string Beta(const std::string& name = "Beta") {
  return R"({"jobID":"{B}","name":")" + name + R"(","status":8,"folders":)" + kEmptyFolders + "}";
}

struct Exchange {
  const char* request;
  std::string reply;
};

class RestRequestTest : public RestTestWorld {
 protected:
  // Sends the requests one by one and goes on after a mismatch, so a single wrong row can make
  // later rows fail as well. The request is printed to tell them apart.
  void Run(const std::vector<Exchange>& exchanges) {
    for (const Exchange& exchange : exchanges)
      EXPECT_EQ(Ask(exchange.request), Expand(exchange.reply)) << exchange.request;
  }
};

// Three stages can refuse a text. What does not parse as exactly one object, including "[]" and an
// object with something after it, is invalid_format. An object without a text in "m" is
// unspec_func_name. A name that differs in case or by a trailing space is unknown_function.
TEST_F(RestRequestTest, TextsThatAreNoRequest) {
  Run({
      {"", R"({"err":"invalid_format"})"},
      {"  \n ", R"({"err":"invalid_format"})"},
      {"[]", R"({"err":"invalid_format"})"},
      {R"({"m":"GetJobs")", R"({"err":"invalid_format"})"},
      {R"({"m":"GetJobs"} {})", R"({"err":"invalid_format"})"},
      {"{}", R"({"err":"unspec_func_name"})"},
      {R"({"m":5})", R"({"err":"unspec_func_name"})"},
      {R"({"m":null})", R"({"err":"unspec_func_name"})"},
      {R"({"m":"getjobs"})", R"({"err":"unknown_function"})"},
      {R"({"m":"GetJobs "})", R"({"err":"unknown_function"})"},
  });
}

// GetJobInfo without an id, or with an empty one, means the active job, but DeleteJob and
// RenameJob insist on an id. A job is found by its id, even with spaces around it, or by its name
// in any case.
TEST_F(RestRequestTest, JobsAreListedFoundRenamedAndReordered) {
  // Renaming to a taken name gives false, not an error. Activating Beta within Team succeeds but
  // reports no group, because only Alpha belongs to Team. A job reordered without jobIDBefore goes
  // to the front; with it, the job goes directly before the one named.
  Run({
      {R"({"m":"GetJobs"})", "[" + Alpha() + "," + Beta() + "]"},
      {R"({"m":"GetJobInfo"})", Alpha()},
      {R"({"m":"GetJobInfo","jobID":""})", Alpha()},
      {R"({"m":"GetJobInfo","jobID":"bEtA"})", Beta()},
      {R"({"m":"GetJobInfo","jobID":" {B} "})", Beta()},
      {R"({"m":"GetJobInfo","jobID":"Gamma"})", R"({"err":"invalid_args"})"},
      {R"({"m":"DeleteJob","jobID":12})", R"({"err":"invalid_args"})"},
      {R"({"m":"DeleteJob"})", R"({"err":"invalid_args"})"},
      {R"({"m":"RenameJob","jobID":"{B}"})", R"({"err":"invalid_args"})"},
      {R"({"m":"RenameJob","jobID":"{B}","newJobName":"Alpha"})", R"({"res":false})"},
      {R"({"m":"RenameJob","jobID":"Nobody","newJobName":"Gamma"})", R"({"err":"invalid_args"})"},
      {R"({"m":"RenameJob","jobID":"{B}","newJobName":"Line\nTab\t\"q\" \/\\ \u00e9"})",
       R"({"res":true})"},
      {R"({"m":"GetJobInfo","jobID":"{B}"})", Beta(R"(Line\nTab\t\"q\" \/\\ é)")},
      {R"({"m":"GetActiveJob"})", R"({"jobID":"{A}","groupID":""})"},
      {R"({"m":"SetActiveJob","jobID":"Nobody"})", R"({"err":"invalid_args"})"},
      {R"({"m":"SetActiveJob","groupID":"Team"})", R"({"err":"invalid_args"})"},
      {R"({"m":"SetActiveJob","jobID":"{B}","groupID":"Team"})", R"({"res":true})"},
      {R"({"m":"GetActiveJob"})", R"({"jobID":"{B}","groupID":""})"},
      {R"({"m":"GetJobInfo"})", Beta(R"(Line\nTab\t\"q\" \/\\ é)")},
      {R"({"m":"SetActiveJob","jobID":"alpha","groupID":"Team"})", R"({"res":true})"},
      {R"({"m":"GetActiveJob"})", R"({"jobID":"{A}","groupID":"Team"})"},
      {R"({"m":"ReorderJob"})", R"({"err":"invalid_args"})"},
      {R"({"m":"ReorderJob","jobID":"{B}","jobIDBefore":"Nobody"})", R"({"res":false})"},
      {R"({"m":"ReorderJob","jobID":"{B}"})", R"({"res":true})"},
      {R"({"m":"GetJobs"})", "[" + Beta(R"(Line\nTab\t\"q\" \/\\ é)") + "," + Alpha() + "]"},
      {R"({"m":"ReorderJob","jobID":"{B}","jobIDBefore":"alpha"})", R"({"res":true})"},
      {R"({"m":"GetJobs"})", "[" + Beta(R"(Line\nTab\t\"q\" \/\\ é)") + "," + Alpha() + "]"},
      {R"({"m":"ReorderJob","jobID":"{A}","jobIDBefore":"{B}"})", R"({"res":true})"},
      {R"({"m":"GetJobs"})", "[" + Alpha() + "," + Beta(R"(Line\nTab\t\"q\" \/\\ é)") + "]"},
  });
  // One announcement for each reorder that answered true, including the one that put Beta before
  // Alpha where it already was. The request naming an unknown job announced nothing.
  EXPECT_EQ(recorder->Of(M_OnJobsReordered), 3u);
}

TEST_F(RestRequestTest, ANewJobIsMadeAndDeleted) {
  // Taken as a starting point, so the check below does not depend on what was announced before.
  const size_t announced = recorder->Of(M_OnNewJobCreated);
  const std::string made = Ask(R"({"m":"AddNewJob"})");
  std::smatch id;
  // The test stops here on a mismatch, because the requests below need the id captured by the
  // pattern.
  ASSERT_TRUE(std::regex_match(
      made, id,
      std::regex(
          R"re(\{"jobID":"([0-9A-F]{32})","name":"[^"]+","status":\d+,"folders":\[.*\]\})re")))
      << made;
  EXPECT_EQ(recorder->Of(M_OnNewJobCreated), announced + 1);
  EXPECT_EQ(JobNames().size(), 3u);
  EXPECT_EQ(Ask(R"({"m":"DeleteJob","jobID":")" + id[1].str() + "\"}"), R"({"res":true})");
  // The id no longer leads to a job, so deleting it again is a wrong argument and not a false
  // result.
  EXPECT_EQ(Ask(R"({"m":"DeleteJob","jobID":")" + id[1].str() + "\"}"),
            R"({"err":"invalid_args"})");
  EXPECT_EQ(JobNames(), (std::vector<std::string>{"Alpha", "Beta"}));
}

// The default name of a new group, which the language files give.
std::string NewGroupName(const std::string& reply) {
  std::smatch name;
  // A reply that does not match gives "?", which then stands in for the group name in the expected
  // texts.
  return std::regex_match(reply, name, std::regex(R"re(\{"groupID":"([^"]+)".*)re")) ? name[1].str()
                                                                                     : "?";
}

// Unlike job names, group names are matched in their exact case: "team" is not found although
// "beta" finds Beta.
TEST_F(RestRequestTest, GroupsAndTheirJobs) {
  // The default name depends on the language texts, so it is learned by making a group once and
  // reading its name from the reply.
  placeholders.emplace_back("{G}", NewGroupName(Ask(R"({"m":"AddNewJobGroup"})")));
  // Deleting the group frees the name, so the table can make the group again and expect the same
  // one. The placeholder has to be registered first, since this request already uses it.
  Ask(R"({"m":"DeleteJobGroup","groupID":"{G}"})");
  // Fields come back in a fixed order whatever order was asked, and unknown ones such as
  // "Collapsed" are ignored. Adding a job twice or removing one that is not there still answers
  // true and changes nothing. The collapse flag takes numbers by their whole part: 2 and -1
  // collapse, 0.5 becomes 0 and expands, while the text "true" is refused. A group moved without
  // groupIDBefore ends up last, where a job would go first.
  Run({
      {R"({"m":"GetJobGroupsInfo"})", R"([{"groupID":"Team"}])"},
      {R"({"m":"GetJobGroupInfo","groupID":"Team"})", R"({"groupID":"Team"})"},
      {R"({"m":"GetJobGroupInfo","groupID":"Team","fields":"jobIDs,status"})",
       R"({"groupID":"Team","status":0,"jobIDs":["{A}"]})"},
      {R"({"m":"GetJobGroupInfo","groupID":"Team","fields":" status ,,jobIDs Collapsed"})",
       R"({"groupID":"Team","status":0,"jobIDs":["{A}"]})"},
      {R"({"m":"GetJobGroupInfo","groupID":"team"})", R"({"err":"invalid_args"})"},
      {R"({"m":"GetJobGroupInfo"})", R"({"err":"invalid_args"})"},
      {R"({"m":"AddNewJobGroup"})",
       R"({"groupID":"{G}","collapsed":false,"status":0,"jobIDs":[]})"},
      {R"({"m":"AddJobToGroup","groupID":"Team","jobID":"beta"})", R"({"res":true})"},
      {R"({"m":"AddJobToGroup","groupID":"Team","jobID":"{B}"})", R"({"res":true})"},
      {R"({"m":"AddJobToGroup","groupID":"Nothing","jobID":"{B}"})", R"({"err":"invalid_args"})"},
      {R"({"m":"AddJobToGroup","groupID":"Team","jobID":"Nobody"})", R"({"err":"invalid_args"})"},
      {R"({"m":"AddJobToGroup","groupID":"Team"})", R"({"err":"invalid_args"})"},
      {R"({"m":"GetJobGroupInfo","groupID":"Team","fields":"jobIDs"})",
       R"({"groupID":"Team","jobIDs":["{A}","{B}"]})"},
      {R"({"m":"ReorderJobInGroup","groupID":"Team","jobID":"{B}","jobIDBefore":"ALPHA"})",
       R"({"res":true})"},
      {R"({"m":"GetJobGroupInfo","groupID":"Team","fields":"jobIDs"})",
       R"({"groupID":"Team","jobIDs":["{B}","{A}"]})"},
      {R"({"m":"ReorderJobInGroup","groupID":"Team","jobID":"{A}","jobIDBefore":"Nobody"})",
       R"({"res":false})"},
      {R"({"m":"DeleteJobFromGroup","groupID":"Team","jobID":"{B}"})", R"({"res":true})"},
      {R"({"m":"DeleteJobFromGroup","groupID":"Team","jobID":"{B}"})", R"({"res":true})"},
      {R"({"m":"GetJobGroupInfo","groupID":"Team","fields":"jobIDs"})",
       R"({"groupID":"Team","jobIDs":["{A}"]})"},
      {R"({"m":"SetJobGroupCollapse","groupID":"Team","collapsed":"true"})",
       R"({"err":"invalid_args"})"},
      {R"({"m":"SetJobGroupCollapse","groupID":"Team"})", R"({"err":"invalid_args"})"},
      {R"({"m":"SetJobGroupCollapse","groupID":"Nothing","collapsed":true})",
       R"({"err":"invalid_args"})"},
      {R"({"m":"SetJobGroupCollapse","groupID":"Team","collapsed":2})", R"({"res":true})"},
      {R"({"m":"GetJobGroupInfo","groupID":"Team","fields":"collapsed"})",
       R"({"groupID":"Team","collapsed":true})"},
      {R"({"m":"SetJobGroupCollapse","groupID":"Team","collapsed":0.5})", R"({"res":true})"},
      {R"({"m":"GetJobGroupInfo","groupID":"Team","fields":"collapsed"})",
       R"({"groupID":"Team","collapsed":false})"},
      {R"({"m":"SetJobGroupCollapse","groupID":"Team","collapsed":-1})", R"({"res":true})"},
      {R"({"m":"GetJobGroupInfo","groupID":"Team","fields":"collapsed"})",
       R"({"groupID":"Team","collapsed":true})"},
      {R"({"m":"RenameJobGroup","groupID":"Team","newGroupName":"{G}"})", R"({"res":false})"},
      {R"({"m":"RenameJobGroup","groupID":"Team","newGroupName":"Crew"})", R"({"res":true})"},
      {R"({"m":"RenameJobGroup","groupID":"Team","newGroupName":"Crew2"})", R"({"res":false})"},
      {R"({"m":"ReorderJobGroup","groupID":"{G}"})", R"({"res":true})"},
      {R"({"m":"GetJobGroupsInfo","fields":"x"})", R"([{"groupID":"Crew"},{"groupID":"{G}"}])"},
      {R"({"m":"ReorderJobGroup","groupID":"Crew","groupIDBefore":"{G}"})", R"({"res":true})"},
      {R"({"m":"GetJobGroupsInfo"})", R"([{"groupID":"Crew"},{"groupID":"{G}"}])"},
      {R"({"m":"DeleteJobGroup","groupID":"Crew"})", R"({"res":true})"},
      {R"({"m":"DeleteJobGroup","groupID":"Crew"})", R"({"res":false})"},
      {R"({"m":"GetJobGroupsInfo"})", R"([{"groupID":"{G}"}])"},
  });
}

// Checks which attributes each kind of folder lists, how new values are converted, and that a
// password can be set but is never listed.
TEST_F(RestRequestTest, FolderAttributesShowNoSecretAndAreSetByKind) {
  const std::string ftpAttributes =
      R"({"deviceID":4,"rootID":"{R2}","url":"ftp:\/\/127.0.0.1\/backup","esl_mode":0,"esl_method":0,"login":"me","port":2121,"ftp_passive_mode":1,"ftp_utf8_mode":0})";
  // Values are converted to the kind of the attribute: "12ab" gives port 12, "abc" gives 0, true
  // gives 1, and 3.9 becomes the login "3". A list cannot be converted, so it answers false and
  // leaves the login alone. Attribute names count in their exact case. An id with 31 digits, or
  // one that belongs to the other job, is a wrong argument, and a folder with no storage chosen
  // gives an empty reply.
  Run({
      {R"({"m":"GetJobPathAttributes","jobID":"Alpha","rootID":"{R2}"})", ftpAttributes},
      {R"({"m":"GetJobPathAttributes","jobID":"Alpha","rootID":" {R1} "})",
       R"({"deviceID":3,"rootID":"{R1}","url":"{LOCAL}","bind_drive":0,"esl_mode":0,"esl_method":0})"},
      {R"({"m":"GetJobPathAttributes","jobID":"Alpha","rootID":"0123456789ABCDEF0123456789ABCDE"})",
       R"({"err":"invalid_args"})"},
      {R"({"m":"GetJobPathAttributes","jobID":"Beta","rootID":"{R2}"})",
       R"({"err":"invalid_args"})"},
      {R"({"m":"GetJobPathAttributes","jobID":"Alpha"})", R"({"err":"invalid_args"})"},
      {R"({"m":"GetJobPathAttributes","jobID":"Beta","rootID":"{Q1}"})", ""},
      {R"({"m":"SetJobPathAttribute","jobID":"Alpha","rootID":"{R2}","attribID":"port"})",
       R"({"err":"invalid_args"})"},
      {R"({"m":"SetJobPathAttribute","jobID":"Alpha","rootID":"{R2}","attribID":"Port","value":1})",
       R"({"err":"invalid_args"})"},
      {R"({"m":"SetJobPathAttribute","jobID":"Alpha","rootID":"{R2}","attribID":"port","value":"12ab"})",
       R"({"res":true})"},
      {R"({"m":"GetJobPathAttributes","jobID":"Alpha","rootID":"{R2}"})",
       R"({"deviceID":4,"rootID":"{R2}","url":"ftp:\/\/127.0.0.1\/backup","esl_mode":0,"esl_method":0,"login":"me","port":12,"ftp_passive_mode":1,"ftp_utf8_mode":0})"},
      {R"({"m":"SetJobPathAttribute","jobID":"Alpha","rootID":"{R2}","attribID":"port","value":"abc"})",
       R"({"res":true})"},
      {R"({"m":"SetJobPathAttribute","jobID":"Alpha","rootID":"{R2}","attribID":"ftp_utf8_mode","value":true})",
       R"({"res":true})"},
      {R"({"m":"SetJobPathAttribute","jobID":"Alpha","rootID":"{R2}","attribID":"login","value":3.9})",
       R"({"res":true})"},
      {R"({"m":"SetJobPathAttribute","jobID":"Alpha","rootID":"{R2}","attribID":"login","value":[1]})",
       R"({"res":false})"},
      {R"({"m":"SetJobPathAttribute","jobID":"Alpha","rootID":"{R2}","attribID":"password","value":"n3w-Pass"})",
       R"({"res":true})"},
      {R"({"m":"GetJobPathAttributes","jobID":"Alpha","rootID":"{R2}"})",
       R"({"deviceID":4,"rootID":"{R2}","url":"ftp:\/\/127.0.0.1\/backup","esl_mode":0,"esl_method":0,"login":"3","port":0,"ftp_passive_mode":1,"ftp_utf8_mode":1})"},
  });
  std::string password;
  // Read from the folder's own object, because no reply would show whether the value arrived.
  GetStringObjectText(FolderDeviceLeg(*alphaFtp)->GetMember(DaValue(Password)), password);
  EXPECT_EQ(password, "n3w-Pass");
  // Searches for the beginning of the password only, so a shortened or partly escaped form would
  // be found too.
  for (const char* request : {R"({"m":"GetJobs"})", R"({"m":"GetJobInfo","jobID":"Alpha"})",
                              R"({"m":"GetJobPathAttributes","jobID":"Alpha","rootID":"{R2}"})"})
    EXPECT_EQ(Ask(request).find("n3w"), std::string::npos) << request;
}

TEST_F(RestRequestTest, TheEventLog) {
  // Removes what the setup may have logged, so the first request can expect an empty list.
  trace->Clear();
  trace->m_nSeverityThreshold = 2000;
  // The severity has to match in its case: "ERR" answers false and adds nothing. A missing message
  // is an error, while an empty one is accepted.
  Run({
      {R"({"m":"GetEventLogMsgs"})", "[]"},
      {R"({"m":"AddEventLogMsg","severity":"warn"})", R"({"err":"invalid_args"})"},
      {R"({"m":"AddEventLogMsg","severity":"ERR","msg":"capitals"})", R"({"res":false})"},
      {R"({"m":"AddEventLogMsg","severity":"warn","msg":"a \"quoted\"\nline"})", R"({"res":true})"},
      {R"({"m":"AddEventLogMsg","severity":"err","msg":""})", R"({"res":true})"},
  });
  const std::string entries = Ask(R"({"m":"GetEventLogMsgs"})");
  // The time changes from run to run, so a pattern stands in for the exact text. It has to match
  // the whole reply, which also proves that the entries come in the order they were added and that
  // the refused one is not among them.
  EXPECT_TRUE(std::regex_match(
      entries,
      std::regex(R"re(\[\{"severity":"warn","time":"[^"]+","msg":"a \\"quoted\\"\\nline"\},)re"
                 R"re(\{"severity":"err","time":"[^"]+","msg":""\}\])re")))
      << entries;
}

TEST_F(RestRequestTest, StorageKindsFollowTheAdministratorsMask) {
  // Turns the reply into texts such as "4 normal", in the order of the list, so that a test can
  // compare an entry by its position.
  const auto statuses = [&] {
    // Kept in a variable because the iterator and its matches point into this text; a temporary
    // would be gone before the loop reads them.
    std::string reply = Ask(R"({"m":"GetDevices"})");
    std::vector<std::string> found;
    const std::regex device(R"re(\{"deviceID":(\d+),"status":"(\w+)"\})re");
    for (auto it = std::sregex_iterator(reply.begin(), reply.end(), device);
         it != std::sregex_iterator(); ++it)
      found.push_back((*it)[1].str() + " " + (*it)[2].str());
    return found;
  };
  // Taken while no administrator's settings are registered by this test, to compare with the lists
  // after they are.
  std::vector<std::string> none = statuses();
  // The test stops if the count is wrong, since the lines below index into the list.
  ASSERT_EQ(none.size(), 18u);
  EXPECT_EQ(none[0], "2 blocked");
  EXPECT_EQ(none[7], "9 deprecated");
  CSPtr admin = CreateObjectByClassKey(CAdminSettings::ClassKey());
  // Registers the settings for the rest of the test; the entry is undone when it goes out of
  // scope.
  ScopedGlobalObject entry(CAdminSettings::ClassKey(), admin.Get());
  std::vector<std::string> all = statuses();
  EXPECT_EQ(all[2], "4 normal");
  EXPECT_EQ(all[12], "14 deprecated");
  // Clears the single bit that belongs to device 4 and keeps the others. The 1 is a 64-bit value,
  // so the shift is not limited to 32 bits.
  static_cast<CAdminSettings*>(admin.Get())->m_nAllowedDeviceKinds &=
      ~(int64_t{1} << DeviceKindToExplicitType(4));
  EXPECT_EQ(statuses()[2], "4 blocked");
  // The neighbouring entry has to stay as it was, which shows that only one bit counted.
  EXPECT_EQ(statuses()[3], all[3]);
}

TEST_F(RestRequestTest, AdministeredSettingsDenyChangesOnly) {
  // The name has to be learned before the settings become administered, because deleting the trial
  // group would be denied afterwards.
  placeholders.emplace_back("{G}", NewGroupName(Ask(R"({"m":"AddNewJobGroup"})")));
  Ask(R"({"m":"DeleteJobGroup","groupID":"{G}"})");
  // The denied requests below must leave the job list exactly like this.
  const std::string before = Ask(R"({"m":"GetJobs"})");
  // In force from here to the end of the test.
  Administered administered;
  // The denial comes before the arguments are looked at: DeleteJob without an id answers
  // access_denied here, but invalid_args elsewhere. Making a group, choosing the active job,
  // collapsing a group and writing to the log stay allowed, as does reading.
  Run({
      {R"({"m":"AddNewJob"})", R"({"err":"access_denied"})"},
      {R"({"m":"DeleteJob","jobID":"{A}"})", R"({"err":"access_denied"})"},
      {R"({"m":"DeleteJob"})", R"({"err":"access_denied"})"},
      {R"({"m":"RenameJob","jobID":"{A}","newJobName":"X"})", R"({"err":"access_denied"})"},
      {R"({"m":"ReorderJob","jobID":"{B}"})", R"({"err":"access_denied"})"},
      {R"({"m":"DeleteJobGroup","groupID":"Team"})", R"({"err":"access_denied"})"},
      {R"({"m":"RenameJobGroup","groupID":"Team","newGroupName":"X"})",
       R"({"err":"access_denied"})"},
      {R"({"m":"ReorderJobGroup","groupID":"Team"})", R"({"err":"access_denied"})"},
      {R"({"m":"AddJobToGroup","groupID":"Team","jobID":"{B}"})", R"({"err":"access_denied"})"},
      {R"({"m":"DeleteJobFromGroup","groupID":"Team","jobID":"{A}"})",
       R"({"err":"access_denied"})"},
      {R"({"m":"ReorderJobInGroup","groupID":"Team","jobID":"{A}"})", R"({"err":"access_denied"})"},
      {R"({"m":"SetJobPathAttribute","jobID":"Alpha","rootID":"{R2}","attribID":"port","value":1})",
       R"({"err":"access_denied"})"},
      {R"({"m":"GetJobs"})", before},
      {R"({"m":"GetJobGroupInfo","groupID":"Team","fields":"jobIDs"})",
       R"({"groupID":"Team","jobIDs":["{A}"]})"},
      {R"({"m":"AddNewJobGroup"})",
       R"({"groupID":"{G}","collapsed":false,"status":0,"jobIDs":[]})"},
      {R"({"m":"SetActiveJob","jobID":"{B}"})", R"({"res":true})"},
      {R"({"m":"SetJobGroupCollapse","groupID":"Team","collapsed":true})", R"({"res":true})"},
      {R"({"m":"AddEventLogMsg","severity":"info","msg":"still"})", R"({"res":true})"},
  });
}

TEST_F(RestRequestTest, WithoutTheRunnerOrTheTraceListTheReplyIsInvalidFormat) {
  {
    // Hides the root object inside these braces only; the entry is put back at their end.
    ScopedGlobalObject noRoot(CSlnRoot::ClassKey(), nullptr);
    // DeleteJob without an id still answers invalid_args, so its arguments are checked before the
    // root is needed. With an id it gets further and fails like the others.
    Run({
        {R"({"m":"GetJobs"})", R"({"err":"invalid_format"})"},
        {R"({"m":"AddNewJobGroup"})", R"({"err":"invalid_format"})"},
        {R"({"m":"DeleteJob","jobID":"{A}"})", R"({"err":"invalid_format"})"},
        {R"({"m":"DeleteJob"})", R"({"err":"invalid_args"})"},
    });
    // The failed requests leave an error pending. It is released so that it does not carry over
    // into the next block.
    EXPECT_TRUE(HasPendingError());
    context.ReleaseError();
  }
  {
    // The log requests depend on the trace list and not on the root, so they need a block of their
    // own.
    ScopedGlobalObject noTrace(CTraceMessages::ClassKey(), nullptr);
    Run({
        {R"({"m":"GetEventLogMsgs"})", R"({"err":"invalid_format"})"},
        {R"({"m":"AddEventLogMsg","severity":"info","msg":"x"})", R"({"err":"invalid_format"})"},
    });
    context.ReleaseError();
  }
  // The list of devices still answers once both objects are back; only its beginning is compared,
  // as its entries are tested above.
  EXPECT_EQ(Ask(R"({"m":"GetDevices"})").substr(0, 2), "[{");
}

}  // namespace
}  // namespace qv::test
