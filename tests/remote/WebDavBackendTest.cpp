// The WebDAV backend against Apache on loopback: names that need encoding,
// the login, a folder without WebDAV, the port a location implies, what
// counts as gone, the headers the requests carry, and downloads held to the
// size the server gave a file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "RemoteBackendSupport.h"
#include "WebDavTestSupport.h"
#include "remote/webdav/WebDavBackend.h"
#include "tests/support/ApacheDavServer.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ServerHost.h"
#include "tests/support/StorageTestSupport.h"
#include "tests/support/SyncBufferSupport.h"

namespace qv::test {
namespace {

// Serve has to run before Open, as it fills in the port and the scheme. The served folder is
// declared before the server, so the server is destroyed first and never outlives its files.
class WebDavBackend : public ::testing::Test {
 protected:
  void Serve(const ApacheDavServer::Options& options = {}) {
    std::filesystem::create_directories(m_Served / "dav");
    m_pApache = std::make_unique<ApacheDavServer>(m_Served / "dav", options);
    if (!m_pApache->Started()) GTEST_SKIP() << m_pApache->SkipReason();
    m_Location.port = m_pApache->Port();
    // The test server speaks plain HTTP. The default of -1 would leave the security mode out, and
    // a location without one is taken as HTTPS.
    m_Location.secure = 0;
  }

  // A list given here replaces "dav" instead of going below it.
  ComPtr<ISyncPhysicalSystem> Open(std::initializer_list<const char*> folders = {"dav"}) {
    return Opened(NewWebDavBackend(m_Location, folders));
  }

  ScratchFolder m_Served;
  std::unique_ptr<ApacheDavServer> m_pApache;
  WebDavLocation m_Location;
};

TEST_F(WebDavBackend, NamesThatNeedEncodingRoundTrip) {
  Serve();
  const auto system = Open();
  // Each name breaks a different shortcut: "%" starts an escape itself, "#" and "?" would end the
  // path of a URL, and the last two lines hold UTF-8 characters of two, three and four bytes.
  const std::set<std::string> names = {"with blank", "a+b",       "100%",
                                       "#hash",      "why?",      "\xC3\x84rger \xE2\x82\xAC",
                                       "\xF0\x9F\x98\x80 smile", "semi;colon&amp"};
  for (const std::string& name : names)
    ASSERT_EQ(system->WriteItem(Path(system.Get(), {"sub dir?", name}).Get(),
                                BufferOf("contents of " + name).Get()),
              S_OK)
        << name << ": " << PublishedDescription();
  // The test never makes "sub dir?" itself, so the first write had to create it, and its own name
  // needs encoding as well.
  EXPECT_EQ(List(system.Get(), Path(system.Get(), {"sub dir?"}).Get()), names);
  for (const std::string& name : names) {
    const auto buffer = NewBuffer();
    ASSERT_EQ(system->ReadItem(Path(system.Get(), {"sub dir?", name}).Get(), buffer.Get()), S_OK);
    EXPECT_EQ(Contents(buffer.Get()), "contents of " + name);
    // The file is also looked up on the disk. A backend that encoded and decoded with the same
    // mistake would pass the round trip but leave a wrong name on the server.
    EXPECT_EQ(ReadFile(m_Served / ("dav/sub dir?/" + name)), "contents of " + name);
  }
}

TEST_F(WebDavBackend, AFolderWithoutWebDavIsRefused) {
  Serve();
  const auto system = NewWebDavBackend(m_Location, {"plain"});
  ASSERT_TRUE(system);
  // "plain" lies outside the folder served by WebDAV. The opening itself must fail, so that no
  // file operation is tried on a plain web folder.
  EXPECT_EQ(system->OpenSession(nullptr, nullptr), E_UNEXP_NET_ERR);
  const PublishedError error = TakePublishedError();
  EXPECT_EQ(error.description, "WebDav is not supported for this folder");
  EXPECT_EQ(error.label, "dav::OpenSession::Start");
}

TEST_F(WebDavBackend, TheLoginIsCheckedAndNeverShown) {
  ApacheDavServer::Options options;
  options.user = "syncer";
  options.password = "correct horse";
  // The server takes its options when it is constructed, so the user and password have to be set
  // before this call.
  Serve(options);
  m_Location.login = "syncer";
  m_Location.password = "wrong battery";
  auto refused = NewWebDavBackend(m_Location, {"dav"});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->OpenSession(nullptr, nullptr), E_UNEXP_NET_ERR);
  const PublishedError error = TakePublishedError();
  EXPECT_EQ(error.label, "dav::OpenSession::Start");
  EXPECT_EQ(error.description, "HTTP_STATUS_DENIED");
  m_Location.password = "correct horse";
  // A backend keeps the members it was made with, so the corrected password needs a new one; the
  // refused backend is not opened again.
  const auto system = Open();
  ASSERT_EQ(system->WriteItem(Path(system.Get(), {"in"}).Get(), BufferOf("x").Get()), S_OK)
      << PublishedDescription();
  // The blank at the end closes the path, so a name that merely begins with "in" does not match.
  const std::string log = m_pApache->AccessLogHolding("PUT /dav/in ");
  // One word of each password is searched for, not the whole: "correct horse" written as
  // "correct%20horse" would still be found by "horse".
  EXPECT_EQ(log.find("horse"), std::string::npos);
  EXPECT_EQ(log.find("battery"), std::string::npos);
}

TEST_F(WebDavBackend, ALocationWithoutPortTakesTheSchemesPort) {
  // Each pair is the security mode and the port expected. With -1 the mode is left out and the
  // location counts as secure, so it gives 443 just as 1 does.
  const std::pair<int, int> cases[] = {{1, 443}, {0, 80}, {-1, 443}};
  for (const auto& [secure, port] : cases) {
    WebDavLocation location;
    location.secure = secure;
    auto system = NewWebDavBackend(location, {"dav"});
    ASSERT_TRUE(system);
    // Nothing serves there; only where the client went is looked at.
    system->OpenSession(nullptr, nullptr);
    SetErrorInfo(nullptr);
    // The cast is valid because NewWebDavBackend makes its systems as storage_type::kWebDAV.
    auto& backend = *static_cast<CSyncWebDAVPhysicalSystem*>(system.Get());
    EXPECT_EQ(backend.m_Client.Server().port, port) << secure;
    EXPECT_EQ(backend.m_Client.Server().secure ? 1 : 0, secure == 0 ? 0 : 1);
  }
}

TEST_F(WebDavBackend, OnlyWhatIsNotThereIsReportedAsMissing) {
  Serve();
  const auto system = Open();
  ComPtr<ISyncItemCharacteristics> item;
  // Cleared first, since the empty label expected below means that the next call published
  // nothing.
  SetErrorInfo(nullptr);
  EXPECT_EQ(system->GetItemCharacteristics(Path(system.Get(), {"nothing"}).Get(), item.Out()),
            static_cast<HRESULT>(0x80070003));
  EXPECT_EQ(TakePublishedError().label, "");
  // A deletion that finds nothing has reached its aim and succeeds.
  EXPECT_EQ(system->DeleteItem(Path(system.Get(), {"nothing"}).Get(), nullptr), S_OK);
  // With the server gone the item is not "missing": the failure says why.
  m_pApache.reset();
  EXPECT_EQ(system->GetItemCharacteristics(Path(system.Get(), {"nothing"}).Get(), item.Out()),
            E_UNEXP_NET_ERR);
  EXPECT_EQ(TakePublishedError().label, "dav::getitemchar");
  EXPECT_EQ(system->DeleteItem(Path(system.Get(), {"nothing"}).Get(), nullptr), E_UNEXP_NET_ERR);
}

TEST_F(WebDavBackend, RequestsCarryTheirWebDavHeaders) {
  Serve();
  const auto system = Open();
  ASSERT_EQ(system->WriteItem(Path(system.Get(), {"a"}).Get(), BufferOf("x").Get()), S_OK);
  // The target's name holds a blank so that the log can show how the request encoded it.
  ASSERT_EQ(system->MoveItem(Path(system.Get(), {"a"}).Get(), Path(system.Get(), {"b c"}).Get()),
            S_OK);
  ComPtr<ISyncPathAttribute> root;
  ASSERT_EQ(system->GetSpecialPath(0, root.Out()), S_OK);
  // Listing the root makes the PROPFIND request that the log is searched for next. The set also
  // shows that "a" is gone after the move.
  EXPECT_EQ(List(system.Get(), root.Get()), std::set<std::string>{"b c"});
  const std::string log = m_pApache->AccessLogHolding("PROPFIND /dav/ ");
  const std::string port = std::to_string(m_pApache->Port());
  EXPECT_NE(log.find("OPTIONS /dav/ HTTP/1.1 200"), std::string::npos) << log;
  EXPECT_NE(log.find("PROPFIND /dav/ HTTP/1.1 207 1 - F"), std::string::npos) << log;
  EXPECT_NE(log.find("PUT /dav/a HTTP/1.1 201 - - F"), std::string::npos) << log;
  // A MOVE names its target in a header, as a full URL. It has to carry the server's port and the
  // encoded name: "b c" becomes b%20c.
  EXPECT_NE(log.find("MOVE /dav/a HTTP/1.1 201 - http://127.0.0.1:" + port + "/dav/b%20c"),
            std::string::npos)
      << log;
}

// A server whose download of a file never ends: the state a backend reads
// into memory and a copy's download are each held to the size the server
// gave the file, and fail at once past it.
TEST(WebDavOversized, ReadsAndCopiesAreHeldToTheFilesListedSize) {
  ScratchFolder served, local;
  // "sixsix" is six bytes long, which is where the 6 in the message and in the GetListedItem call
  // comes from.
  WriteFile(served / "endless.txt", "sixsix");
  HostedServer server(ServerHost::Python(), "oversized_dav", {served.Path(), "chunked"});
  if (!server.IsRunning()) GTEST_SKIP() << "the WebDAV server did not start: " << server.Failure();
  WebDavLocation location;
  // The server's first line of output is its port.
  location.port = std::atoi(server.FirstLine().c_str());
  location.secure = 0;
  const auto system = Opened(NewWebDavBackend(location, {}));
  ASSERT_TRUE(system);
  const auto buffer = NewBuffer();
  EXPECT_EQ(system->ReadItem(Path(system.Get(), {"endless.txt"}).Get(), buffer.Get()),
            E_UNEXP_NET_ERR);
  const std::string past = "The server sent more than the 6 bytes it announced";
  EXPECT_NE(PublishedDescription().find(past), std::string::npos);
  const ComPtr<ISyncListedItemSource> listed = QueryAs<ISyncListedItemSource>(system);
  ASSERT_TRUE(listed);
  // Here the caller passes the size it knows from a listing, 6, and the download is held to it in
  // the same way as the read above.
  EXPECT_EQ(listed->GetListedItem(Path(system.Get(), {"endless.txt"}).Get(),
                                  (local / "got").c_str(), 6),
            E_UNEXP_NET_ERR);
  EXPECT_NE(PublishedDescription().find(past), std::string::npos);
  // Nothing of the oversized download may be left under the local name, where it could pass for a
  // finished copy.
  EXPECT_EQ(ReadFile(local / "got"), "");
}

}  // namespace
}  // namespace qv::test
