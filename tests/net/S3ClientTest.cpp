// The S3 client against s3rver behind the signing front: every request the
// front lets through carried a signature botocore computes alike. Buckets,
// uploads of every part layout, listings of many pages, names that need
// escaping, moves, redirects, the service's errors and the ACL a new object
// takes over; then peers that misbehave.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "net/s3/S3Engine.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/S3TestServer.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestCertificates.h"

namespace qv {
namespace {

using test::S3TestServer;

// The expected host names and redirect texts below spell this name out, so they have to change
// with it.
constexpr const char* kBucket = "quelvar-test";

// The letters repeat every 26 bytes, and the i / 4096 term shifts the pattern at each 4096-byte
// block. Parts therefore differ: byte 0 is 'a', while byte 8388608, the first of a second part, is
// 'e' because (20 * 7 + 20) % 26 is 4. Swapped or repeated parts would not read back equal.
std::string Repeated(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
  return bytes;
}

// How many of the front's requests hold every part.
size_t CountRequests(const std::vector<std::string>& requests,
                     const std::vector<std::string>& parts) {
  size_t count = 0;
  for (const std::string& request : requests) {
    bool all = true;
    // Each part may stand anywhere in the request, in any order. Callers therefore keep the
    // closing quote in a path such as /sizes/8388608" so that a longer path does not match too.
    for (const std::string& part : parts) all = all && request.find(part) != std::string::npos;
    count += all ? 1 : 0;
  }
  return count;
}

// Each test gets a server and a scratch folder of its own, so recorded requests and planned faults
// do not carry over. Tests take a client from Client or Opened and go through Put, Get and List,
// which report a failure as a value to compare.
class S3Client : public ::testing::Test {
 protected:
  void SetUp() override {
    m_pServer = std::make_unique<S3TestServer>();
    // A skip in SetUp also keeps the test body from running, so the tests use m_pServer without
    // checking it again.
    if (!m_pServer->Started()) GTEST_SKIP() << m_pServer->SkipReason();
  }

  // A client of the bucket with the front's account.
  std::unique_ptr<CS3Engine> Client(const std::string& region = "",
                                    const std::string& secret = S3TestServer::kSecretKey,
                                    bool inheritAcl = false) {
    // The bucket is not created here, which leaves tests free to watch the creation itself fail.
    // The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
    auto client = std::make_unique<CS3Engine>();
    EXPECT_TRUE(client->SetParameters("", S3TestServer::kAccessKeyId, secret, kBucket, region, 1,
                                      inheritAcl, false, false));
    EXPECT_TRUE(client->OpenInternetSession());
    return client;
  }

  // The creation is itself a recorded request, so a test that counts PUTs has to tell it apart
  // from its own.
  std::unique_ptr<CS3Engine> Opened(const std::string& region = "", bool inheritAcl = false) {
    auto client = Client(region, S3TestServer::kSecretKey, inheritAcl);
    EXPECT_TRUE(client->CreateBucket(kBucket)) << client->GetLastErrorText();
    return client;
  }

  std::string Local(const std::string& name) { return m_Scratch.Path() + "/" + name; }

  // Uploads go through "up" and downloads through "down", so a read back can never be satisfied by
  // the file that was just uploaded. Both are overwritten by the next call.
  bool Put(CS3Engine& client, const std::string& key, const std::string& bytes) {
    test::WriteFile(Local("up"), bytes);
    return client.PutFile(Local("up"), key, nullptr, nullptr);
  }

  std::string Get(CS3Engine& client, const std::string& key) {
    // The marker keeps a failed download apart from an object that is empty, which reads back as
    // "".
    if (!client.GetFile(key, Local("down"), nullptr, nullptr)) return "(failed)";
    return test::ReadFile(Local("down"));
  }

  // The names of the folder's entries, "/" after a folder's.
  std::set<std::string> List(CS3Engine& client, const std::string& folder) {
    std::set<std::string> names;
    FindData found;
    std::unique_ptr<InternetListing> listing;
    if (client.FindFirst(folder, found, listing) != S_OK) return {"(failed)"};
    // An empty folder is a success without a listing object, so FindNext may be called only when
    // there is one. A failed listing gives the "(failed)" entry instead and cannot pass for an
    // empty folder.
    if (!listing) return names;
    do {
      names.insert(found.cFileName + (found.dwFileAttributes & kFileAttributeDirectory ? "/" : ""));
    } while (client.FindNext(*listing, found) == S_OK);
    return names;
  }

  test::ScratchFolder m_Scratch;
  std::unique_ptr<S3TestServer> m_pServer;
};

// Creating a bucket that the account already has must succeed as well. Each region gets two
// creations, so each host must show two PUT requests.
TEST_F(S3Client, BucketsAreCreatedWithAndWithoutARegionTwice) {
  for (const char* region : {"", "eu-west-1"}) {
    auto client = Client(region);
    EXPECT_TRUE(client->CreateBucket(kBucket)) << region << ": " << client->GetLastErrorText();
    EXPECT_TRUE(client->CreateBucket(kBucket)) << region << ": " << client->GetLastErrorText();
  }
  const auto requests = m_pServer->Requests();
  // Only the regional creation carries a location constraint.
  EXPECT_EQ(CountRequests(requests, {"\"PUT\"", "quelvar-test.s3.amazonaws.com",
                                     "\"content-length\": \"0\""}),
            2u);
  EXPECT_EQ(CountRequests(requests, {"\"PUT\"", "quelvar-test.s3.eu-west-1.amazonaws.com",
                                     "\"content-length\": \"105\""}),
            2u);
}

// Client is used rather than Opened because the creation is the call expected to fail. The
// service's code can be read alone, and the error text joins it with the message.
TEST_F(S3Client, AWrongSecretIsRefusedByTheSignatureCheck) {
  auto client = Client("", "not the secret");
  EXPECT_FALSE(client->CreateBucket(kBucket));
  EXPECT_EQ(client->StoreErrorCode(), "SignatureDoesNotMatch");
  EXPECT_EQ(client->GetLastErrorText(),
            "Code: SignatureDoesNotMatch Message: The request signature does not match");
}

// With parts of 8388608 bytes, a file of 8388609 goes up as two parts, the second of one byte, and
// a file of 16777216 as exactly two. An empty file still sends one part, since otherwise there
// would be nothing to complete the upload with.
TEST_F(S3Client, UploadsOfEveryPartLayoutReadBackEqual) {
  auto client = Opened();
  const size_t sizes[] = {0, 1, CS3Engine::kPartSize, CS3Engine::kPartSize + 1,
                          2 * CS3Engine::kPartSize};
  for (const size_t size : sizes) {
    const std::string key = "sizes/" + std::to_string(size);
    const std::string bytes = Repeated(size);
    ASSERT_TRUE(Put(*client, key, bytes)) << size << ": " << client->GetLastErrorText();
    EXPECT_EQ(Get(*client, key), bytes) << size;
    // The odd start value shows whether the call stored a size, which a start of 0 would hide for
    // the empty file.
    uint64_t stored = 99;
    EXPECT_TRUE(client->GetFileSize(key, stored));
    EXPECT_EQ(stored, size);
  }
  const auto requests = m_pServer->Requests();
  EXPECT_EQ(CountRequests(requests, {"/sizes/0\"", "partNumber=1&"}), 1u);
  EXPECT_EQ(CountRequests(requests, {"/sizes/8388608\"", "partNumber="}), 1u);
  EXPECT_EQ(CountRequests(requests, {"/sizes/8388609\"", "partNumber="}), 2u);
  EXPECT_EQ(
      CountRequests(requests, {"/sizes/8388609\"", "partNumber=2&", "\"content-length\": \"1\""}),
      1u);
  // A file of whole parts ends with its last full part, not an empty one.
  EXPECT_EQ(CountRequests(requests, {"/sizes/16777216\"", "partNumber="}), 2u);
}

TEST_F(S3Client, NamesThatNeedEscapingGoInListAndAreRemoved) {
  auto client = Opened();
  // Each name strains a different encoding: ?, % and blanks in the URL, & and < in the XML of
  // listings and delete requests, and multi-byte UTF-8 in both. The same set is compared with the
  // listing, so the names must also come back unescaped.
  const std::set<std::string> names = {
      "a&b",        "<tag>", "quote\"d", "it's",
      "with blank", "why?",  "100%",     "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80"};
  for (const std::string& name : names)
    ASSERT_TRUE(Put(*client, "/odd dir/" + name, "bytes of " + name))
        << name << ": " << client->GetLastErrorText();
  EXPECT_EQ(List(*client, "/odd dir"), names);
  // No CreateDir was called: the folder shows up only because keys share its prefix.
  EXPECT_EQ(List(*client, "/"), std::set<std::string>{"odd dir/"});
  for (const std::string& name : names)
    EXPECT_EQ(Get(*client, "/odd dir/" + name), "bytes of " + name);
  EXPECT_EQ(client->RemoveFile("/odd dir/a&b"), S_OK) << client->GetLastErrorText();
  EXPECT_EQ(client->RemoveFile("/odd dir/<tag>"), S_OK) << client->GetLastErrorText();
  EXPECT_EQ(List(*client, "/odd dir").size(), names.size() - 2);
  // Removing a folder removes the six objects still below it, after which the root lists nothing.
  EXPECT_EQ(client->RemoveFile("/odd dir"), S_OK) << client->GetLastErrorText();
  EXPECT_TRUE(List(*client, "/").empty());
}

TEST_F(S3Client, AFolderOfManyPagesIsListedWholeFirstAndRemovedWhole) {
  auto client = Opened();
  // Placed straight into s3rver's folder: only the listing and the removal
  // are under test.
  constexpr int kObjects = 2500;
  std::set<std::string> names;
  ASSERT_TRUE(client->CreateDir("/many"));
  for (int i = 0; i < kObjects; ++i) {
    names.insert("file " + std::to_string(i));
    m_pServer->PlaceObject(kBucket, "many/file " + std::to_string(i), "");
  }
  ASSERT_TRUE(client->CreateDir("/many/sub"));
  names.insert("sub/");
  // Taken after the setup, so the difference below counts only what FindFirst sends. At 1000 keys
  // a page, the 2500 files and the subfolder need three requests.
  const size_t before = m_pServer->Requests().size();
  FindData found;
  std::unique_ptr<InternetListing> listing;
  ASSERT_EQ(client->FindFirst("/many", found, listing), S_OK) << client->GetLastErrorText();
  EXPECT_EQ(m_pServer->Requests().size() - before, 3u) << "every page comes before the first entry";
  std::set<std::string> listed;
  ASSERT_TRUE(listing);
  do {
    listed.insert(found.cFileName + (found.dwFileAttributes & kFileAttributeDirectory ? "/" : ""));
  } while (client->FindNext(*listing, found) == S_OK);
  EXPECT_EQ(listed, names);
  // Asking again past the end must give the end answer once more, not restart or fail.
  EXPECT_EQ(client->FindNext(*listing, found), kInternetNoMoreFiles);

  EXPECT_EQ(client->RemoveFile("/many"), S_OK) << client->GetLastErrorText();
  EXPECT_TRUE(List(*client, "/").empty());
}

// The store has no rename to lean on here: a move is a copy to the new key followed by a removal
// of the old one, for a folder with everything nested below it.
TEST_F(S3Client, AMoveCopiesAndRemovesAndAFailedCopyRemovesNothing) {
  auto client = Opened();
  ASSERT_TRUE(Put(*client, "/from", "moved"));
  ASSERT_TRUE(client->MoveFile("/from", "/to"));
  EXPECT_EQ(List(*client, "/"), std::set<std::string>{"to"});
  EXPECT_EQ(Get(*client, "/to"), "moved");

  ASSERT_TRUE(Put(*client, "/dir/a", "a"));
  ASSERT_TRUE(Put(*client, "/dir/sub/b", "b"));
  ASSERT_TRUE(client->MoveFile("/dir", "/moved dir"));
  EXPECT_EQ(List(*client, "/moved dir"), (std::set<std::string>{"a", "sub/"}));
  EXPECT_EQ(Get(*client, "/moved dir/sub/b"), "b");
  EXPECT_EQ(List(*client, "/"), (std::set<std::string>{"to", "moved dir/"}));

  // The copy is a PUT on the target key, so this fault hits the copy alone. The source must then
  // still be readable, because removing it after a failed copy would lose the data.
  m_pServer->AddFault("^PUT /again", 500,
                      "<Error><Code>InternalError</Code><Message>Try again</Message></Error>");
  EXPECT_FALSE(client->MoveFile("/to", "/again"));
  EXPECT_EQ(client->GetLastErrorText(), "Code: InternalError Message: Try again");
  EXPECT_EQ(Get(*client, "/to"), "moved");
}

TEST_F(S3Client, AHeadOfAMissingKeyFailsAsNotFound) {
  auto client = Opened();
  FindData found;
  EXPECT_FALSE(client->GetFileCharacteristicsByPath("/missing", found));
  EXPECT_TRUE(client->IsNotFoundFailure());
  // A reply to HEAD has no body, so there is no service code or message to show. The text is the
  // client's own, and IsNotFoundFailure is what identifies a missing key.
  EXPECT_EQ(client->GetLastErrorText(), "s3::CheckServerReply::zero_response");
  ASSERT_TRUE(Put(*client, "/present", "12345"));
  ASSERT_TRUE(client->GetFileCharacteristicsByPath("/present", found));
  EXPECT_EQ(found.cFileName, "present");
  EXPECT_EQ(found.nFileSizeLow, 5u);
  EXPECT_NE(found.ftLastWriteTime, 0u);
}

TEST(S3ClientSettings, TheEndpointIsTheBucketsVirtualHost) {
  CS3Engine client;
  // An empty bucket name is refused at once, and the same client can then be given valid settings.
  EXPECT_FALSE(client.SetParameters("", "id", "secret", "", "", 1, false, false, false));
  const struct {
    const char* domain;
    const char* bucket;
    const char* region;
    const char* host;
  } cases[] = {
      {"", "photos", "", "photos.s3.amazonaws.com"},
      {"", "Photos-Of-2024", "eu-west-1", "photos-of-2024.s3.eu-west-1.amazonaws.com"},
      {"amazonaws.com.cn", "photos", "cn-north-1", "photos.s3.cn-north-1.amazonaws.com.cn"}};
  // The bucket is lowered in case for the host, and an empty domain means amazonaws.com. Without a
  // region the host has no region label, yet signing still needs one and uses us-east-1.
  for (const auto& sample : cases) {
    ASSERT_TRUE(client.SetParameters(sample.domain, "id", "secret", sample.bucket, sample.region, 1,
                                     false, false, false));
    EXPECT_EQ(client.Host(), sample.host);
    EXPECT_EQ(client.SigningRegion(), *sample.region ? sample.region : "us-east-1");
  }
}

// The long name has 64 characters, one more than S3 allows, and "ab" is one short of the minimum.
// Comparing the start of the text pins which rule refused a name, not merely that one did.
TEST(S3ClientSettings, BucketNamesFollowTheServicesRules) {
  const struct {
    const char* name;
    const char* refusal;  // the start of the text; null: the name passes
  } cases[] = {
      {"ab", "Invalid bucket name. Bucket names must be at least 3"},
      {"a123456789b123456789c123456789d123456789e123456789f123456789ghij",
       "Invalid bucket name. Bucket names must be at least 3"},
      {"with_underscore", "Invalid bucket name. Bucket names can contain only"},
      {"192.168.5.4", "Invalid bucket name. Bucket names must not be formatted as an IP"},
      {"CAPITALS", "Invalid bucket name. Bucket names must not be formatted as an IP"},
      {"-leading", "Invalid bucket name. Bucket names must be a series of one or more labels"},
      {"trailing.", nullptr},
      {"ends-", "Invalid bucket name. Bucket names must be a series of one or more labels"},
      {"Mixed-Case", nullptr},
      {"two..dots", nullptr},
      {"quelvar-test", nullptr}};
  for (const auto& sample : cases) {
    // A new client for each name keeps the error text of an earlier refusal out of the check.
    CS3Engine client;
    EXPECT_EQ(client.ValidateBucketName(sample.name), sample.refusal == nullptr) << sample.name;
    if (sample.refusal) {
      EXPECT_TRUE(client.GetLastErrorText().starts_with(sample.refusal)) << sample.name;
    }
  }
}

// Leading slashes are taken off, two as well as one, while those inside a key stay. The five
// characters special to XML are replaced, so a key cannot end its element early. The digest is the
// base64 of the raw MD5 bytes, as the Content-MD5 header wants it, not hexadecimal.
TEST(S3ClientSettings, DeleteDocumentsEscapeEveryKeyWhole) {
  EXPECT_EQ(CS3Engine::DeleteDocument({"/a&b <c> \"d\" 'e'", "//f/g"}),
            "<Delete><Object><Key>a&amp;b &lt;c&gt; &quot;d&quot; &apos;e&apos;</Key></Object>"
            "<Object><Key>f/g</Key></Object></Delete>");
  EXPECT_EQ(CS3Engine::ContentMd5(""), "1B2M2Y8AsgTpgAmY7PhCfg==");
}

// The reply names the bucket and the endpoint apart; the client joins them into the host it
// judges, as the refusal texts below show.
std::string RedirectTo(const std::string& code, const std::string& bucket,
                       const std::string& endpoint) {
  return "<Error><Code>" + code + "</Code><Message>Go there</Message><Bucket>" + bucket +
         "</Bucket><Endpoint>" + endpoint + "</Endpoint></Error>";
}

TEST_F(S3Client, RedirectsWithinTheDomainAreFollowedAndOthersRefused) {
  auto client = Opened("eu-west-1");
  // The followed request matches this pattern again, so the listing succeeds only because the
  // fault is used up by one reply.
  m_pServer->AddFault("^GET /\\?max-keys", 307,
                      RedirectTo("TemporaryRedirect", kBucket, "s3.us-west-2.amazonaws.com"));
  FindData found;
  std::unique_ptr<InternetListing> listing;
  EXPECT_EQ(client->FindFirst("/", found, listing), S_OK) << client->GetLastErrorText();
  EXPECT_EQ(client->Host(), "quelvar-test.s3.us-west-2.amazonaws.com");
  // A temporary redirect moves the host but leaves the configured region. The permanent one below
  // changes both: its endpoint names no region, so the region becomes empty.
  EXPECT_EQ(client->Region(), "eu-west-1");
  m_pServer->AddFault("^GET /\\?max-keys", 301,
                      RedirectTo("PermanentRedirect", kBucket, "s3.amazonaws.com"));
  EXPECT_EQ(client->FindFirst("/", found, listing), S_OK) << client->GetLastErrorText();
  EXPECT_EQ(client->Host(), "quelvar-test.s3.amazonaws.com");
  EXPECT_EQ(client->Region(), "") << "later requests sign for the default region";
  ASSERT_TRUE(Put(*client, "/after", "still signed right"));

  // The first two are refused at the first reply, for a foreign domain and for another bucket. The
  // third points back to the current host, so each redirect alone is allowed: five are followed
  // and the sixth reply goes over the limit.
  const struct {
    std::string body;
    int times;
    const char* text;
  } refused[] = {
      {RedirectTo("TemporaryRedirect", kBucket, "s3.evil.example"), 1,
       "The service redirected the request to quelvar-test.s3.evil.example, outside quelvar-test "
       "in amazonaws.com"},
      {RedirectTo("TemporaryRedirect", "other-bucket", "s3.amazonaws.com"), 1,
       "The service redirected the request to other-bucket.s3.amazonaws.com, outside "
       "quelvar-test in amazonaws.com"},
      {RedirectTo("TemporaryRedirect", kBucket, "s3.amazonaws.com"), 6,
       "The service redirected the request more than 5 times in a row"}};
  for (const auto& sample : refused) {
    m_pServer->AddFault("^GET /after$", 307, sample.body, "", sample.times);
    EXPECT_EQ(Get(*client, "/after"), "(failed)");
    EXPECT_EQ(client->GetLastErrorText(), sample.text);
    // A refused redirect must not stick, or later requests would go to the refused host.
    EXPECT_EQ(client->Host(), "quelvar-test.s3.amazonaws.com");
  }
}

TEST_F(S3Client, EveryNewObjectTakesTheBucketsAclReadOnce) {
  auto client = Opened("", true);
  ASSERT_TRUE(Put(*client, "/one", "1")) << client->GetLastErrorText();
  ASSERT_TRUE(Put(*client, "/two", "2")) << client->GetLastErrorText();
  ASSERT_TRUE(client->CreateDir("/folder")) << client->GetLastErrorText();
  const auto requests = m_pServer->Requests();
  // Three objects are made, but the bucket's ACL is fetched once and reused for all of them.
  EXPECT_EQ(CountRequests(requests, {"\"GET\"", "\"query\": \"acl\""}), 1u);
  // A folder is an object too, with a key ending in a slash, and gets its ACL like the files. The
  // length is matched by its first digit alone, so the quote after it is left open on purpose.
  for (const char* key : {"/one\"", "/two\"", "/folder/\""})
    EXPECT_EQ(
        CountRequests(requests, {"\"PUT\"", key, "\"query\": \"acl\"", "\"content-length\": \"4"}),
        1u)
        << key;
}

TEST_F(S3Client, TheServicesErrorIsItsCodeAndMessage) {
  auto client = Opened();
  m_pServer->AddFault("^GET /k$", 403,
                      "<Error><Code>AccessDenied</Code><Message>Access Denied</Message></Error>");
  EXPECT_EQ(Get(*client, "/k"), "(failed)");
  EXPECT_EQ(client->StoreErrorCode(), "AccessDenied");
  EXPECT_EQ(client->GetLastErrorText(), "Code: AccessDenied Message: Access Denied");
}

// A peer that misbehaves: each case fails with its text, leaves the local
// file empty and the remote objects as they were, and shows no secret.
struct BadPeer {
  // Also the name of the generated test, so it has to be unique and made of letters and digits
  // only.
  const char* name;
  // A pattern over the request's method, path and query. The test also reads its start to decide
  // which call to make, so a new case must begin like one of the known requests.
  const char* match;
  int status;
  std::string body;
  // How the reply misbehaves: "short" ends before its announced length, "stall" sends nothing
  // more, and an empty text sends the body as it is.
  const char* kind;
  const char* text;  // a part of the error text
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be shown as
// the raw bytes of the struct.
void PrintTo(const BadPeer& peer, std::ostream* out) { *out << peer.name; }

// Takes SetUp and its skip from S3Client and adds only GetParam.
class S3BadPeer : public S3Client, public testing::WithParamInterface<BadPeer> {};

TEST_P(S3BadPeer, FailsClearlyAndLosesNothing) {
  const BadPeer& sample = GetParam();
  // A short idle limit lets the stalled case end after a few seconds.
  test::ScopedEnvironment idle("QUELVAR_HTTP_IDLE_SECONDS", "2");
  auto client = Opened();
  ASSERT_TRUE(Put(*client, "/dir/kept", "kept bytes"));
  // Added only after the upload, so that the object is in place before the peer misbehaves.
  m_pServer->AddFault(sample.match, sample.status, sample.body, sample.kind);
  // Old contents make the later check for an empty file meaningful: the failed download has to
  // have cleared them, not just written nothing.
  test::WriteFile(Local("down"), "old local bytes");
  bool failed = false;
  if (std::string(sample.match).starts_with("^GET /dir/kept")) {
    failed = !client->GetFile("/dir/kept", Local("down"), nullptr, nullptr);
    EXPECT_EQ(test::ReadFile(Local("down")), "") << "nothing of a failed download stays";
  } else if (std::string(sample.match).starts_with("^POST")) {
    failed = Failed(client->RemoveFile("/dir"));
  } else {
    FindData found;
    std::unique_ptr<InternetListing> listing;
    failed = client->FindFirst("/dir", found, listing) != S_OK;
  }
  EXPECT_TRUE(failed);
  const std::string text = client->GetLastErrorText();
  EXPECT_NE(text.find(sample.text), std::string::npos) << text;
  EXPECT_EQ(text.find(S3TestServer::kSecretKey), std::string::npos);
  // The fault is spent by now, so this request reaches the real store and shows that the object
  // survived, even in the case where a folder removal was tried.
  EXPECT_EQ(Get(*client, "/dir/kept"), "kept bytes");
}

// Matches only the first page of the listing of /dir: the end anchor and the lack of a marker let
// the request for a following page through to s3rver. It repeats the client's query exactly,
// including the order of its parameters.
constexpr const char* kListingRequest = "^GET /\\?max-keys=1000&delimiter=%2F&prefix=dir%2F$";

// Several cases fail in spite of status 200: a page cut in mid document, a delete result that
// lists an error for one key, and a page that claims more to come but has neither a key nor a
// marker to go on from. The last would otherwise be requested for ever.
INSTANTIATE_TEST_SUITE_P(
    Peers, S3BadPeer,
    testing::Values(
        BadPeer{"PageCutMidDocument", kListingRequest, 200,
                "<ListBucketResult><IsTruncated>false</IsTruncated><Contents><Key>dir/a", "",
                "is no ListBucketResult document"},
        BadPeer{"BodyShortOfItsLength", "^GET /dir/kept$", 200, "kept", "short", "transfer closed"},
        BadPeer{"ServerError", "^GET /dir/kept$", 500,
                "<Error><Code>InternalError</Code><Message>Try again</Message></Error>", "",
                "Code: InternalError Message: Try again"},
        BadPeer{"Unavailable", kListingRequest, 503,
                "<Error><Code>SlowDown</Code><Message>Reduce your request rate</Message></Error>",
                "", "Code: SlowDown Message: Reduce your request rate"},
        BadPeer{"Stalled", "^GET /dir/kept$", 200, "", "stall", "Operation too slow"},
        BadPeer{"DeleteResultErrors", "^POST /\\?delete$", 200,
                "<DeleteResult><Error><Key>dir/kept</Key><Code>AccessDenied</Code>"
                "<Message>Access Denied</Message></Error></DeleteResult>",
                "", "dir/kept: Code: AccessDenied Message: Access Denied"},
        BadPeer{"RepeatedMarker", kListingRequest, 200,
                "<ListBucketResult><IsTruncated>true</IsTruncated></ListBucketResult>", "",
                "s3::findfirst::marker_does_not_advance"}),
    [](const testing::TestParamInfo<BadPeer>& sample) { return std::string(sample.param.name); });

TEST_F(S3Client, UnlistableNamesAreSkippedAndAPageWithoutMarkerGoesOnAfterItsLastKey) {
  auto client = Opened();
  ASSERT_TRUE(Put(*client, "/dir/b", "b"));
  ASSERT_TRUE(Put(*client, "/dir/c", "c"));
  // The tail of an entry; each Contents element is opened where its key is written below.
  const std::string entry =
      "<LastModified>2024-01-02T03:04:05.000Z</LastModified><Size>1</Size></Contents>";
  // The page is marked as truncated but names no next marker, so the client goes on after its last
  // key, dir/a. That second request has a marker, misses the fault and brings b and c from s3rver.
  // The key dir/.. would name the parent folder and is left out.
  m_pServer->AddFault(
      kListingRequest, 200,
      "<ListBucketResult><IsTruncated>true</IsTruncated><Contents><Key>dir/..</Key>" + entry +
          "<Contents><Key>dir/a</Key>" + entry + "</ListBucketResult>");
  EXPECT_EQ(List(*client, "/dir"), (std::set<std::string>{"a", "b", "c"}));
  EXPECT_EQ(CountRequests(m_pServer->Requests(), {"marker=dir%2Fa"}), 1u);
}

TEST_F(S3Client, CertificatesOfAnotherAuthorityOrHostAreRefused) {
  test::ScratchFolder other;
  test::TestCertificateAuthority stranger(other.Path());
  ASSERT_TRUE(stranger.Made());
  {
    // The client is made while the variable names the stranger's certificate, so the front's own
    // authority is unknown to it. The block ends the change before the second half, which is about
    // the host instead.
    test::ScopedEnvironment untrusted("QUELVAR_CA_FILE", stranger.CertificateFile());
    auto client = Client();
    EXPECT_FALSE(client->CreateBucket(kBucket));
    EXPECT_NE(client->GetLastErrorText().find("certificate"), std::string::npos)
        << client->GetLastErrorText();
  }
  // With another domain the client asks for a different host, and the failure has to name that
  // host so the user can see which one was meant.
  CS3Engine elsewhere;
  ASSERT_TRUE(elsewhere.SetParameters("example.test", S3TestServer::kAccessKeyId,
                                      S3TestServer::kSecretKey, kBucket, "", 1, false, false,
                                      false));
  ASSERT_TRUE(elsewhere.OpenInternetSession());
  EXPECT_FALSE(elsewhere.CreateBucket(kBucket));
  EXPECT_NE(elsewhere.GetLastErrorText().find("quelvar-test.s3.example.test"), std::string::npos)
      << elsewhere.GetLastErrorText();
}

}  // namespace
}  // namespace qv
