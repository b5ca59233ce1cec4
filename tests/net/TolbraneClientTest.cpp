// The online backup service's client: its messages byte for byte, the reply
// check and the service's error codes, the user's folder, and whole sessions
// against the test service, whose storage is s3rver checking each request's
// Signature Version 2 for real.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/tolbrane/TolbraneEngine.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TolbraneTestServer.h"

namespace qv {
namespace {

using test::S3TestServer;
using test::TolbraneTestServer;

constexpr const char* kUser = "0f8fad5b-d9cb-469f-a165-70867728950e";

// The error record's parts that the backend reads, and the user a login
// would name.
class OpenClient final : public CTolbraneEngine {
 public:
  using CTolbraneEngine::m_bError;
  using CTolbraneEngine::m_bErrorText;
  using CTolbraneEngine::m_strUserId;
};

// Whole documents are compared, so field order, escaping and stray white space all count. Fields
// go out in the order given, and an empty value still gets its opening and closing tag, as p does
// in SignScanFolder.
TEST(TolbraneMessages, EveryFieldIsWrittenInOrderAndEscaped) {
  struct Case {
    TolbraneMessage message;
    std::string bytes;
  };
  // The first password would close its own element and add a second v if written raw; escaped it
  // stays text, and the service sees one v, 3.0.0.0. The five XML special characters are replaced,
  // while é and the double blank in the time pass unchanged.
  const Case cases[] = {
      {{"OpenSession", {{"lg", "a&b"}, {"ps", "x</ps><v>9</v>"}, {"v", "3.0.0.0"}}},
       "<m s=\"OpenSession\"><d><lg>a&amp;b</lg><ps>x&lt;/ps&gt;&lt;v&gt;9&lt;/v&gt;</ps>"
       "<v>3.0.0.0</v></d></m>"},
      {{"RenameFile", {{"u", "U"}, {"s", "S"}, {"p", "/a\"b'c"}, {"n", "/<&>"}}},
       "<m s=\"RenameFile\"><d><u>U</u><s>S</s><p>/a&quot;b&apos;c</p><n>/&lt;&amp;&gt;</n>"
       "</d></m>"},
      {{"SignScanFolder", {{"u", "U"}, {"s", "S"}, {"p", ""}, {"t", "Wed Dec  2 09:05:01 2026"}}},
       "<m s=\"SignScanFolder\"><d><u>U</u><s>S</s><p></p><t>Wed Dec  2 09:05:01 2026</t></d></m>"},
      {{"CreateAccount", {{"lg", "é"}, {"ps", "'"}, {"ref", "Q&V"}}},
       "<m s=\"CreateAccount\"><d><lg>é</lg><ps>&apos;</ps><ref>Q&amp;V</ref></d></m>"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.message.Document(), c.bytes) << c.message.name;
}

// Only the status ok passes. A missing or empty status gives the fixed unrecognized text even when
// an e field is present, which is why the second case does not report "no". An error with neither
// text nor code ends the same way.
TEST(TolbraneReplies, StatusErrorTextAndCodes) {
  struct Case {
    std::string reply;
    bool passes;
    bool coded;
    uint32_t code;
    std::string key;   // of a coded error; empty for the null key
    std::string text;  // of a text error
  };
  const std::string unrecognized(CTolbraneEngine::kUnrecognizedReply);
  // Codes fall into three groups: 256 and 525 have a key, 263 is recorded as a code with the null
  // key, and 777 is unknown, so it becomes a text ending in the number while HasErrorCode() stays
  // false.
  const Case cases[] = {
      {"<m s=\"ok\"><d/></m>", true, false, 0, "", ""},
      {"<m><d><e>no</e></d></m>", false, false, 0, "", unrecognized},
      {"<m s=\"\"><d/></m>", false, false, 0, "", unrecognized},
      {"cut <m s=", false, false, 0, "", unrecognized},
      {"<m s=\"error\"><d><e>Disk &amp; quota</e></d></m>", false, false, 0, "", "Disk & quota"},
      {"<m s=\"error\"><d><c>256</c></d></m>", false, true, 256, "TBX_AccessDenied", ""},
      {"<m s=\"error\"><d><c>525</c></d></m>", false, true, 525, "TBX_TooMuchDownloadBytes", ""},
      {"<m s=\"error\"><d><c>263</c></d></m>", false, true, 263, "", ""},
      {"<m s=\"error\"><d><c>777</c></d></m>", false, false, 0, "",
       "The error was not localized: 777"},
      {"<m s=\"error\"><d><x/></d></m>", false, false, 0, "", unrecognized},
  };
  for (const Case& c : cases) {
    // The error record lives in the client, so each case gets a new one; otherwise a record left
    // by an earlier case could satisfy a later check.
    OpenClient client;
    EXPECT_EQ(client.CheckServiceReply(c.reply), c.passes) << c.reply;
    EXPECT_EQ(client.m_bError, c.passes ? 0 : 1) << c.reply;
    EXPECT_EQ(client.HasErrorCode(), c.coded) << c.reply;
    if (c.coded) {
      EXPECT_EQ(client.ErrorCode(), c.code) << c.reply;
      EXPECT_EQ(client.ErrorKey(), c.key.empty() ? CID() : CID(c.key)) << c.reply;
    } else if (!c.passes) {
      EXPECT_EQ(client.GetLastErrorText(), c.text) << c.reply;
    }
  }
}

// Without a user ID there is no folder to map into, so mapping must fail and clear its output,
// lest a caller go on with an old path. The x put in beforehand proves the clearing.
TEST(TolbranePaths, EverythingLiesBelowTheUsersFolder) {
  OpenClient client;
  std::string mapped = "x";
  EXPECT_FALSE(client.MapToUserPath("/dir/a.txt", mapped));
  EXPECT_EQ(mapped, "");
  client.m_strUserId = kUser;
  const std::string user = std::string("/") + kUser;
  // Mapping must not nest a path that already lies in the user's folder, so that one stays as it
  // is. The prefix counts only as a whole path part. A missing leading slash is added: dir/a.txt
  // and /dir/a.txt map alike.
  const std::pair<std::string, std::string> cases[] = {
      {"/dir/a.txt", user + "/dir/a.txt"},
      {"dir/a.txt", user + "/dir/a.txt"},
      {user + "/dir", user + "/dir"},
      // A name that only begins like the user ID is one of the user's items.
      {user + "x/dir", user + user + "x/dir"},
      {"/", user + "/"},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_TRUE(client.MapToUserPath(path, mapped));
    EXPECT_EQ(mapped, expected) << path;
  }
}

// Letters, digits and the listed marks, square brackets included, stay bare. The rest is encoded
// byte by byte in UTF-8: é is two bytes and becomes %C3%A9, a blank becomes %20 and not a plus,
// and a slash becomes %2F.
TEST(TolbranePaths, StorageUrlsKeepTheirOwnCharacters) {
  CTolbraneEngine client;
  EXPECT_EQ(client.UrlEncode("a-z_A.Z!~*'()[]09", true), "a-z_A.Z!~*'()[]09");
  EXPECT_EQ(client.UrlEncode("a b/&é?%", true), "a%20b%2F%26%C3%A9%3F%25");
}

// A blank pads the day to two characters, which keeps the length fixed: 3+1+3+1+2+1+8+1+4 = 24.
// The expected texts are in UTC, so a result in local time would fail in another zone.
TEST(TolbraneSigning, RequestTimeHasTwentyFourCharacters) {
  CTolbraneEngine client;
  // 2026-12-02 09:05:01 UTC, then 2026-11-30 23:59:59 UTC.
  client.SetClock([] { return std::chrono::system_clock::from_time_t(1796202301); });
  EXPECT_EQ(client.RequestTime(), "Wed Dec  2 09:05:01 2026");
  client.SetClock([] { return std::chrono::system_clock::from_time_t(1796083199); });
  EXPECT_EQ(client.RequestTime(), "Mon Nov 30 23:59:59 2026");
}

// Each test gets its own service and scratch folder. Client() gives a configured client without a
// session, for tests of the login itself, and Opened() one that has logged in. A reply queued with
// AddReply() replaces the service's own answer to that message.
class TolbraneSession : public ::testing::Test {
 protected:
  // A skip here keeps the test body from running, but TearDown() still runs, hence its check that
  // the server exists and has started.
  void SetUp() override {
    m_pServer = std::make_unique<TolbraneTestServer>(StorageId());
    if (!m_pServer->Started()) GTEST_SKIP() << m_pServer->SkipReason();
  }
  // Called from SetUp() and not from a constructor, so an override in a derived fixture takes
  // effect.
  virtual std::string StorageId() const { return "1"; }

  std::unique_ptr<OpenClient> Client() {
    auto client = std::make_unique<OpenClient>();
    TolbraneSettings settings;
    settings.serviceHost = TolbraneTestServer::kServiceHost;
    // A wrong bucket on purpose: the session's storage ID is 1, and a client that ignored it and
    // took the first entry would fail its transfers.
    settings.storages[0] = {S3TestServer::kStoreAccessKeyId, "not-this-bucket"};
    settings.storages[1] = {S3TestServer::kStoreAccessKeyId, TolbraneTestServer::kBucket};
    client->SetServiceSettings(settings);
    return client;
  }
  std::unique_ptr<OpenClient> Opened() {
    auto client = Client();
    // ASSERT macros cannot stand in a function that returns a value. A failed login is therefore
    // reported here while the calling test goes on.
    EXPECT_TRUE(client->SetParameters(TolbraneTestServer::kLogin, TolbraneTestServer::kPassword));
    EXPECT_TRUE(client->OpenInternetSession()) << client->GetLastErrorText();
    return client;
  }
  std::string Local(const std::string& name) { return m_Scratch.Path() + "/" + name; }
  // No message the client sent differed from its one form.
  void TearDown() override {
    if (m_pServer && m_pServer->Started()) {
      EXPECT_EQ(m_pServer->Faults(), "");
    }
  }
  void ExpectWellFormedMessages() {
    for (const std::string& line : m_pServer->Messages())
      EXPECT_NE(line.find("\"problem\": null"), std::string::npos) << line;
  }

  test::ScratchFolder m_Scratch;
  std::unique_ptr<TolbraneTestServer> m_pServer;
};

// Takes three files through signing, transfer and receipt, then reads each back. The contents end
// in the file's own name, so a mix-up between files shows, and the empty file covers a transfer of
// zero bytes.
TEST_F(TolbraneSession, FilesGoUpAndDownSignedByTheService) {
  auto client = Opened();
  EXPECT_EQ(client->UserId().size(), 36u);
  EXPECT_FALSE(client->HasErrorCode());
  const std::string bytes(100000, 'q');
  // size() counts UTF-8 bytes, not characters. The second name has 35, with ü taking two and the
  // emoji four, so its file holds 100000 + 35 = 100035 bytes, the number expected in the upload's
  // b field.
  const std::string names[] = {"/dir/a.txt", "/dir/it's & <odd> \"name\" ü😀.bin", "/empty"};
  for (const std::string& name : names) {
    test::WriteFile(Local("up"), name == "/empty" ? "" : bytes + name);
    ASSERT_TRUE(client->PutFile(Local("up"), name, nullptr, nullptr))
        << name << ": " << client->GetLastErrorText();
    ASSERT_TRUE(client->GetFile(name, Local("down"), nullptr, nullptr)) << name;
    EXPECT_EQ(test::ReadFile(Local("down")), name == "/empty" ? "" : bytes + name);
    uint64_t size = 0;
    ASSERT_TRUE(client->GetFileSize(name, size)) << client->GetLastErrorText();
    EXPECT_EQ(size, name == "/empty" ? 0u : bytes.size() + name.size());
    FindData found;
    ASSERT_TRUE(client->GetFileCharacteristicsByPath(name, found)) << client->GetLastErrorText();
    // A lookup by path returns the full path in cFileName, whereas the entries of the listing
    // below carry the bare name.
    EXPECT_EQ(found.cFileName, name);
    EXPECT_NE(found.ftLastWriteTime, 0u);
  }
  FindData found;
  std::unique_ptr<InternetListing> listing;
  ASSERT_EQ(client->FindFirst("/dir", found, listing), S_OK) << client->GetLastErrorText();
  // FindFirst() already delivers an entry, so it goes in before FindNext() is asked. Sorting
  // afterwards keeps the check independent of the listing's order.
  std::vector<std::string> listed{found.cFileName};
  while (listing && client->FindNext(*listing, found) == S_OK) listed.push_back(found.cFileName);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"a.txt", "it's & <odd> \"name\" ü😀.bin"}));

  // Each storage request asked the service for its signature once.
  EXPECT_EQ(m_pServer->Bodies("SignUploadFile").size(), 3u);
  EXPECT_EQ(m_pServer->Bodies("ReceiptUploadFile").size(), 3u);
  EXPECT_EQ(m_pServer->Bodies("SignDownloadFile").size(), 3u);
  // This one belongs to FindFirst(); the size and characteristics queries in the loop needed no
  // signed scan.
  EXPECT_EQ(m_pServer->Bodies("SignScanFolder").size(), 1u);
  const std::string upload = m_pServer->Bodies("SignUploadFile")[1];
  EXPECT_NE(upload.find("<p>/dir/it&apos;s &amp; &lt;odd&gt; &quot;name&quot; ü😀.bin</p>"),
            std::string::npos)
      << upload;
  EXPECT_NE(upload.find("<b>" + std::to_string(bytes.size() + names[1].size()) + "</b>"),
            std::string::npos);
  EXPECT_NE(m_pServer->Bodies("SignScanFolder")[0].find("<p></p>"), std::string::npos);
  ExpectWellFormedMessages();
}

// GetFileSize() serves as the test for existence: it fails for the name moved away and gives 8,
// the length of the text written, under the new one.
TEST_F(TolbraneSession, ServiceOperationsActOnTheStorage) {
  auto client = Opened();
  ASSERT_TRUE(client->CreateDir("/made"));
  test::WriteFile(Local("up"), "contents");
  ASSERT_TRUE(client->PutFile(Local("up"), "/made/a.txt", nullptr, nullptr));
  ASSERT_TRUE(client->MoveFile("/made/a.txt", "/made/b.txt")) << client->GetLastErrorText();
  uint64_t size = 0;
  EXPECT_FALSE(client->GetFileSize("/made/a.txt", size));
  EXPECT_EQ(client->GetLastErrorText(), "The item does not exist");
  ASSERT_TRUE(client->GetFileSize("/made/b.txt", size));
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(client->RemoveFile("/made/b.txt"), S_OK);
  EXPECT_FALSE(client->GetFileSize("/made/b.txt", size));
  // b.txt is gone by now, so another file goes in to show that removing the folder takes its
  // contents along.
  ASSERT_TRUE(client->PutFile(Local("up"), "/made/c.txt", nullptr, nullptr));
  EXPECT_TRUE(client->RemoveDirectory("/made"));
  EXPECT_FALSE(client->GetFileSize("/made/c.txt", size));

  // GetFileSize sends the path behind the user's folder.
  client->GetFileSize(client->UserId() + "/x", size);
  // The last body belongs to the call just above, whose leading user ID was dropped to leave /x.
  // Only the message matters, so that call's result is not looked at.
  const auto sizes = m_pServer->Bodies("GetFileSize");
  EXPECT_NE(sizes.back().find("<p>/x</p>"), std::string::npos) << sizes.back();
  ExpectWellFormedMessages();
}

TEST_F(TolbraneSession, ThePasswordArrivesIntactAndTheSessionCloses) {
  auto client = Opened();
  const auto logins = m_pServer->Bodies("OpenSession");
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0],
            std::string("<m s=\"OpenSession\"><d><lg>alice@example.test</lg>") +
                "<ps>pa&amp;ss&lt;/ps&gt;&lt;x&gt;&quot;&apos;</ps><v>3.0.0.0</v></d></m>");
  // Copied before the close, so the expected message does not depend on what the client still
  // holds afterwards.
  const std::string user = client->UserId(), session = client->SessionId();
  EXPECT_TRUE(client->CloseInternetSession());
  EXPECT_EQ(m_pServer->Bodies("CloseSession"),
            (std::vector<std::string>{"<m s=\"CloseSession\"><d><u>" + user + "</u><s>" + session +
                                      "</s></d></m>"}));
  // A wrong password is the service's coded refusal.
  auto refused = Client();
  // This is the real password up to its first less-than sign, all that would remain if the text
  // were cut at the closing tag it contains.
  ASSERT_TRUE(refused->SetParameters(TolbraneTestServer::kLogin, "pa&ss"));
  EXPECT_FALSE(refused->OpenInternetSession());
  EXPECT_TRUE(refused->HasErrorCode());
  EXPECT_EQ(refused->ErrorKey(), CID("TBX_InvalidAuthentification"));
}

// An i field beside the status ok is a notice, not a refusal: the login returns true although a
// code is recorded. Callers must judge a login by its return value and not by HasErrorCode().
TEST_F(TolbraneSession, AnInformationCodeLogsInAndStaysRecorded) {
  m_pServer->AddReply("OpenSession", std::string("<m s=\"ok\"><d><u>") + kUser +
                                         "</u><s>S1</s><si>1</si><i>516</i></d></m>");
  auto client = Client();
  ASSERT_TRUE(client->SetParameters(TolbraneTestServer::kLogin, TolbraneTestServer::kPassword));
  EXPECT_TRUE(client->OpenInternetSession()) << client->GetLastErrorText();
  EXPECT_TRUE(client->HasErrorCode());
  EXPECT_EQ(client->ErrorCode(), 516u);
  EXPECT_EQ(client->ErrorKey(), CID("TBX_PaymentExpired"));
}

TEST_F(TolbraneSession, BadRepliesFailWithAClearText) {
  struct Case {
    std::string reply;
    bool noLength;
    std::string text;
  };
  // Storage ID 2 fails because Client() fills in only entries 0 and 1. The unknown code 9999 turns
  // into text, as 777 does above. With noLength set, even a reply with status ok fails the login
  // and leaves the text empty.
  const Case cases[] = {
      {std::string("<m s=\"ok\"><d><u>") + kUser + "</u><s>S</s><si>2</si></d></m>", false,
       "box::incorrect_aws_storage_id"},
      {"<m s=\"error\"><d><c>9999</c></d></m>", false, "The error was not localized: 9999"},
      {"<m s=\"ok\"><d><u>U</u><s>S</s><si>1</si></d></m>", true, ""},
  };
  for (const Case& c : cases) {
    m_pServer->AddReply("OpenSession", c.reply, c.noLength);
    auto client = Client();
    ASSERT_TRUE(client->SetParameters(TolbraneTestServer::kLogin, TolbraneTestServer::kPassword));
    EXPECT_FALSE(client->OpenInternetSession()) << c.reply;
    EXPECT_EQ(client->GetLastErrorText(), c.text) << c.reply;
  }
}

// An upload that was signed but then refused still needs its receipt: r is false and o repeats the
// object from the signing reply, so the service learns that obj1 was not stored.
TEST_F(TolbraneSession, ARefusedUploadIsReceiptedFalse) {
  auto client = Opened();
  // A signature the storage refuses.
  m_pServer->AddReply("SignUploadFile", "<m s=\"ok\"><d><h>AAAA</h><o>obj1</o></d></m>");
  m_pServer->AddReply("ReceiptUploadFile", "<m s=\"ok\"><d/></m>");
  test::WriteFile(Local("up"), "contents");
  EXPECT_FALSE(client->PutFile(Local("up"), "/refused.txt", nullptr, nullptr));
  const auto receipts = m_pServer->Bodies("ReceiptUploadFile");
  ASSERT_EQ(receipts.size(), 1u);
  EXPECT_EQ(receipts[0], "<m s=\"ReceiptUploadFile\"><d><u>" + client->UserId() + "</u><s>" +
                             client->SessionId() + "</s><o>obj1</o><r>false</r></d></m>");
  // The storage's refusal names neither the session nor the password.
  const std::string text = client->GetLastErrorText();
  EXPECT_NE(text, "");
  EXPECT_EQ(text.find(client->SessionId()), std::string::npos) << text;
  EXPECT_EQ(text.find(TolbraneTestServer::kPassword), std::string::npos) << text;
  uint64_t size = 0;
  EXPECT_FALSE(client->GetFileSize("/refused.txt", size));
}

// CreateAccount() also opens a session, since SetEmail must carry the new session and user IDs.
// The client stays logged in afterwards.
TEST_F(TolbraneSession, SignUpAndAccountCheck) {
  auto client = Client();
  EXPECT_TRUE(client->IsUserExist(TolbraneTestServer::kLogin));
  EXPECT_FALSE(client->IsUserExist("bob<&>@example.test"));
  ASSERT_TRUE(client->CreateAccount("bob<&>@example.test", "s3cret</ps>", "bob&co@example.test"))
      << client->GetLastErrorText();
  EXPECT_TRUE(client->IsUserExist("bob<&>@example.test"));
  const auto emails = m_pServer->Bodies("SetEmail");
  ASSERT_EQ(emails.size(), 1u);
  // The session comes before the user here, the reverse of CloseSession, and the password is sent
  // once more, escaped.
  EXPECT_EQ(emails[0],
            "<m s=\"SetEmail\"><d><m>bob&amp;co@example.test</m><ps>s3cret&lt;/ps&gt;"
            "</ps><s>" +
                client->SessionId() + "</s><u>" + client->UserId() + "</u></d></m>");
  // A second sign-up of the same login is refused before any log-in.
  auto again = Client();
  EXPECT_FALSE(again->CreateAccount("bob<&>@example.test", "other", "b@example.test"));
  EXPECT_EQ(again->ErrorKey(), CID("TBX_LoginAlreadyExists"));
  EXPECT_EQ(m_pServer->Bodies("SetEmail").size(), 1u);
  // Only the exact text "true" means the account exists.
  m_pServer->AddReply("AccountExists", "<m s=\"ok\"><d>True</d></m>");
  // This login does exist, so the capital T in the queued reply is what makes the answer false.
  EXPECT_FALSE(client->IsUserExist(TolbraneTestServer::kLogin));
  ExpectWellFormedMessages();
}

}  // namespace
}  // namespace qv
