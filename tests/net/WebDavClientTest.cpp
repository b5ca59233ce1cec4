/*
 * Runs the WebDAV client against a scripted server on the loopback address and checks both sides:
 * the result or error text the client reports, and the request lines and headers the server
 * recorded. Small helpers build the XML of a PROPFIND reply, from the properties through the
 * response to the enclosing multistatus. A test hands its script to Serve(), which starts the
 * server and connects the client, so it has to come before any client call. List() then walks a
 * folder and turns the outcome into names that can be compared in one step.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "net/WebDavEngine.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"

namespace qv {
namespace {

using test::HttpAnswer;
using test::LoopbackHttpServer;

std::string RequestLine(const std::string& request) { return request.substr(0, request.find("\r\n")); }

// Gives one response with a single propstat. The href goes in as it stands, so callers must
// percent-encode it themselves, and an empty prefix yields plain element names without a colon.
std::string Response(const std::string& prefix, const std::string& href, const std::string& props,
                     const std::string& status = "HTTP/1.1 200 OK") {
  const std::string p = prefix.empty() ? "" : prefix + ":";
  return "<" + p + "response><" + p + "href>" + href + "</" + p + "href><" + p + "propstat><" + p +
         "prop>" + props + "</" + p + "prop><" + p + "status>" + status + "</" + p + "status></" +
         p + "propstat></" + p + "response>";
}

// An empty resourcetype marks a file. The size is a signed int so that a test can also send a
// negative length. Unlike Response(), this needs a prefix that is not empty, since the colon is
// added regardless.
std::string FileProps(const std::string& prefix, int size) {
  const std::string p = prefix + ":";
  return "<" + p + "resourcetype/><" + p + "getcontentlength>" + std::to_string(size) + "</" + p +
         "getcontentlength><" + p + "getlastmodified>Mon, 05 Oct 2015 18:20:12 GMT</" + p +
         "getlastmodified>";
}

// The collection element inside resourcetype is what makes the entry a folder; no length is given.
std::string FolderProps(const std::string& prefix) {
  const std::string p = prefix + ":";
  return "<" + p + "resourcetype><" + p + "collection/></" + p + "resourcetype><" + p +
         "getlastmodified>Mon, 05 Oct 2015 18:20:12 GMT</" + p + "getlastmodified>";
}

// Binds the prefix to the DAV: namespace, so the responses inside must be built with the same
// prefix.
std::string Multistatus(const std::string& prefix, const std::string& responses) {
  return "<?xml version=\"1.0\"?><" + prefix + ":multistatus xmlns:" + prefix + "=\"DAV:\">" +
         responses + "</" + prefix + ":multistatus>";
}

LoopbackHttpServer::Answer Listing(const std::string& body) {
  return {HttpAnswer(207, "Content-Type: text/xml\r\n", body)};
}

class WebDavClient : public ::testing::Test {
 protected:
  // May be called again within one test: the new server replaces the old one together with its
  // request log, so counts start from zero, and the client is connected to the new port.
  void Serve(LoopbackHttpServer::Script script) {
    server = std::make_unique<LoopbackHttpServer>(std::move(script));
    if (!server->Started()) GTEST_SKIP() << "no loopback socket could be had";
    client.SetServer(test::LoopbackServer(server->Port()), "/dav");
    ASSERT_TRUE(client.Connect(test::LoopbackServer(server->Port())));
  }

  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    for (const std::string& request : server->Requests()) lines.push_back(RequestLine(request));
    return lines;
  }

  // The names FindFirst and FindNext give, or "<failed>".
  std::vector<std::string> List(const std::string& folder) {
    // A failure at the start gives a single marker, missing for E_PATH_NOT_FOUND and failed for
    // the rest. A failure later on keeps the names read so far and puts the marker after them.
    std::vector<std::string> names;
    FindData found;
    std::unique_ptr<InternetListing> listing;
    if (const HRESULT listed = client.FindFirst(folder, found, listing); listed != S_OK)
      return {listed == E_PATH_NOT_FOUND ? "<missing>" : "<failed>"};
    // S_OK without a listing means the folder is empty, so there is nothing to walk or close.
    if (!listing) return names;
    HRESULT next = S_OK;
    // FindFirst() has already filled found, so the loop starts at S_OK and stores that name before
    // it asks for the next. Only kInternetNoMoreFiles counts as a regular end.
    for (; next == S_OK; next = client.FindNext(*listing, found)) names.push_back(found.cFileName);
    if (next != kInternetNoMoreFiles) names.push_back("<failed>");
    client.FindClose(listing);
    return names;
  }

  std::unique_ptr<LoopbackHttpServer> server;
  CWebDavEngine client;
};

// The folder is recognized by its whole path and not by its last part: /dav/f/ is left out, but
// its subfolder /dav/f/f/ stays as f. Names are percent-decoded, and a propstat with status 404
// must not stop the search for the one with 200.
TEST_F(WebDavClient, ListingsReadAnyPrefixAndLeaveTheFolderItselfOut) {
  const std::string body = Multistatus(
      "lp1", Response("lp1", "/dav/f/", FolderProps("lp1")) +
                 Response("lp1", "/dav/f/a%20b.txt", FileProps("lp1", 3)) +
                 Response("lp1", "/dav/f/f/", FolderProps("lp1")) +
                 // a 404 propstat comes first, the 200 one holds the properties
                 "<lp1:response><lp1:href>/dav/f/late</lp1:href><lp1:propstat><lp1:prop>"
                 "<lp1:owner/></lp1:prop><lp1:status>HTTP/1.1 404 Not Found</lp1:status>"
                 "</lp1:propstat><lp1:propstat><lp1:prop>" +
                 FileProps("lp1", 7) +
                 "</lp1:prop><lp1:status>HTTP/1.1 200 OK</lp1:status></lp1:propstat>"
                 "</lp1:response>");
  Serve([&](const std::string&) { return Listing(body); });
  EXPECT_EQ(List("/dav/f"), (std::vector<std::string>{"a b.txt", "f", "late"}));
  // The folder was asked for without a trailing slash, and the client added it. Depth 1 requests
  // the folder and its direct children.
  const std::string request = server->Requests().at(0);
  EXPECT_EQ(RequestLine(request), "PROPFIND /dav/f/ HTTP/1.1");
  EXPECT_NE(request.find("Depth: 1\r\n"), std::string::npos);
  EXPECT_NE(request.find("Translate: F\r\n"), std::string::npos);
}

// Names are judged after decoding: %2F hides a slash, %FF%FE is not UTF-8 and %00 is a null
// character. The length limit lies between 258, which is kept, and 259, which is dropped. A
// question mark is allowed. Bad names are skipped without failing the listing.
TEST_F(WebDavClient, NamesNoFolderCouldHoldAreLeftOut) {
  const std::string body = Multistatus(
      "D", Response("D", "/dav/", FolderProps("D")) + Response("D", "/dav/x%2Fy", FileProps("D", 1)) +
               Response("D", "/dav/..", FileProps("D", 1)) +
               Response("D", "/dav/%FF%FE", FileProps("D", 1)) +
               Response("D", "/dav/nul%00", FileProps("D", 1)) +
               Response("D", "/dav/" + std::string(259, 'n'), FileProps("D", 1)) +
               Response("D", "/dav/" + std::string(258, 'k'), FileProps("D", 1)) +
               Response("D", "/dav/why%3F", FileProps("D", 1)));
  Serve([&](const std::string&) { return Listing(body); });
  EXPECT_EQ(List("/dav"), (std::vector<std::string>{std::string(258, 'k'), "why?"}));
}

// Unlike a bad name, a size of -5 ends the walk with an error, but the entry before it has already
// been delivered.
TEST_F(WebDavClient, ANegativeSizeFailsTheEntry) {
  const std::string body = Multistatus(
      "D", Response("D", "/dav/", FolderProps("D")) + Response("D", "/dav/ok", FileProps("D", 1)) +
               Response("D", "/dav/bad", FileProps("D", -5)));
  Serve([&](const std::string&) { return Listing(body); });
  EXPECT_EQ(List("/dav"), (std::vector<std::string>{"ok", "<failed>"}));
}

TEST_F(WebDavClient, OnlyAMultistatusIsAListingAndOnly404IsMissing) {
  struct Case {
    const char* what;
    std::string answer;
    std::vector<std::string> listed;
  };
  // A 207 without a single response fails rather than passing for an empty folder, and a web page
  // sent with 200 is no listing either. Of these answers only 404 may be reported as missing; a
  // caller must be able to tell an absent folder from a server in trouble.
  const std::vector<Case> cases = {
      {"html", HttpAnswer(200, "Content-Type: text/html\r\n", "<html><p>hello</p></html>"),
       {"<failed>"}},
      {"302", HttpAnswer(302, "Location: /login\r\n"), {"<failed>"}},
      {"default namespace",
       HttpAnswer(207, {},
                  "<multistatus xmlns=\"DAV:\"><response><href>/dav/a</href></response>"
                  "</multistatus>"),
       {"<failed>"}},
      {"no response", HttpAnswer(207, {}, "<D:multistatus xmlns:D=\"DAV:\"/>"), {"<failed>"}},
      {"404", HttpAnswer(404), {"<missing>"}},
      {"500", HttpAnswer(500), {"<failed>"}},
  };
  for (const Case& c : cases) {
    Serve([&](const std::string&) { return LoopbackHttpServer::Answer{c.answer}; });
    EXPECT_EQ(List("/dav/f"), c.listed) << c.what;
  }
}

TEST_F(WebDavClient, AMoveToThisServerIsFollowedAtMostFiveTimes) {
  Serve([&](const std::string& request) {
    const std::string line = RequestLine(request);
    // The blank after the path makes the match cover the whole path, since it is followed by the
    // HTTP version in the request line.
    if (line.starts_with("PROPFIND /dav/old/ "))
      return LoopbackHttpServer::Answer{HttpAnswer(
          301, "Location: http://127.0.0.1:" + std::to_string(server->Port()) + "/dav/new/\r\n")};
    if (line.starts_with("PROPFIND /dav/new/ "))
      return Listing(Multistatus("D", Response("D", "/dav/new/", FolderProps("D")) +
                                           Response("D", "/dav/new/x", FileProps("D", 1))));
    // Every other request moves on and on.
    return LoopbackHttpServer::Answer{HttpAnswer(301, "Location: /dav/loop/\r\n")};
  });
  // The folder's own entry carries the new name: it is listed like any other.
  EXPECT_EQ(List("/dav/old"), (std::vector<std::string>{"new", "x"}));
  EXPECT_EQ(List("/dav/elsewhere"), (std::vector<std::string>{"<failed>"}));
  EXPECT_EQ(client.GetLastErrorText(), "HTTP_STATUS_MOVED");
  // The first listing takes two requests, the old address and the new one. The endless move stops
  // after five, its first request included.
  EXPECT_EQ(Lines().size(), 2u + 5u);
}

// The three locations differ from the connected server in port, in scheme and port, and in host.
// Each must end the request with the status name as the error, after exactly one request to the
// first server.
TEST_F(WebDavClient, AMoveToAnotherServerSendsNothingThere) {
  LoopbackHttpServer other(200);
  if (!other.Started()) GTEST_SKIP() << "no loopback socket could be had";
  for (const std::string& location :
       {other.Address() + "/dav/", "https://127.0.0.1:" + std::to_string(other.Port()) + "/dav/",
        std::string("http://127.0.0.2/dav/")}) {
    Serve([&](const std::string&) {
      return LoopbackHttpServer::Answer{HttpAnswer(301, "Location: " + location + "\r\n")};
    });
    EXPECT_EQ(List("/dav/f"), (std::vector<std::string>{"<failed>"})) << location;
    EXPECT_EQ(client.GetLastErrorText(), "HTTP_STATUS_MOVED");
    EXPECT_EQ(server->Requests().size(), 1u);
  }
  EXPECT_TRUE(other.Requests().empty());
}

// The header value is percent-decoded before it becomes the error text: %3B turns into a semicolon
// and %20 into a blank.
TEST_F(WebDavClient, TheServersOwnErrorDetailReplacesTheStatusName) {
  Serve([](const std::string&) {
    return LoopbackHttpServer::Answer{
        HttpAnswer(409, "X-MSDAVEXT_Error: 589838%3B%20The%20folder%20is%20locked\r\n")};
  });
  EXPECT_FALSE(client.SendRequest("MKCOL", "/dav/x/", -1, nullptr));
  EXPECT_EQ(client.GetLastErrorText(), "589838; The folder is locked");
}

TEST_F(WebDavClient, AWrongLoginFailsAtOnce) {
  Serve([](const std::string&) {
    return LoopbackHttpServer::Answer{HttpAnswer(401, "WWW-Authenticate: Basic realm=\"x\"\r\n")};
  });
  HttpServer login = test::LoopbackServer(server->Port());
  login.user = "user";
  login.password = "wrong-password";
  // Connects again to the same server, this time with a login; Serve() had connected without one.
  ASSERT_TRUE(client.Connect(login));
  std::string name;
  EXPECT_FALSE(client.Probe(name));
  EXPECT_EQ(client.GetLastErrorText(), "HTTP_STATUS_DENIED");
  // Leaves room for one repeat after the 401, but not for trying the same wrong password over and
  // over.
  EXPECT_LE(server->Requests().size(), 2u);
}

// The OPTIONS request succeeds with 200, but the reply has no DAV header, by which a server
// declares its WebDAV support. The status alone must not be enough.
TEST_F(WebDavClient, AFolderWithoutDavIsRefused) {
  Serve([](const std::string&) {
    return LoopbackHttpServer::Answer{HttpAnswer(200, "Allow: GET, HEAD, OPTIONS\r\n")};
  });
  std::string name;
  EXPECT_FALSE(client.Probe(name));
  EXPECT_EQ(client.GetLastErrorText(), "WebDav is not supported for this folder");
  EXPECT_EQ(Lines().at(0), "OPTIONS /dav/ HTTP/1.1");
}

// Both paths are encoded, since a bare question mark would start a query and cut the name. The
// destination is an absolute URL and needs the port, because the loopback server does not listen
// on the default one. Overwrite T lets the move replace an existing target.
TEST_F(WebDavClient, AMoveNamesTheDestinationWithThisServersPort) {
  Serve([](const std::string&) { return LoopbackHttpServer::Answer{HttpAnswer(201)}; });
  ASSERT_TRUE(client.MoveFile("/dav/a b", "/dav/c?d"));
  const std::string request = server->Requests().at(0);
  EXPECT_EQ(RequestLine(request), "MOVE /dav/a%20b HTTP/1.1");
  EXPECT_NE(request.find("Destination: http://127.0.0.1:" + std::to_string(server->Port()) +
                         "/dav/c%3Fd\r\n"),
            std::string::npos)
      << request;
  EXPECT_NE(request.find("Overwrite: T\r\n"), std::string::npos);
}

// Removing a file that answers 404 is a success, as the wanted state is already reached. A 500
// says nothing about the file, so it must come back as E_FAIL.
TEST_F(WebDavClient, OnlyWhatTheServerSaysIsGoneIsGone) {
  std::map<std::string, int> statuses = {{"/dav/missing", 404}, {"/dav/broken", 500}};
  Serve([&](const std::string& request) {
    const std::string line = RequestLine(request);
    // The blanks around the path make it match as a whole, whatever the method, so the script does
    // not depend on which request the client sends first.
    for (const auto& [path, status] : statuses)
      if (line.find(" " + path + " ") != std::string::npos)
        return LoopbackHttpServer::Answer{HttpAnswer(status)};
    if (line.starts_with("PROPFIND"))
      return Listing(Multistatus("D", Response("D", "/dav/there", FileProps("D", 1))));
    return LoopbackHttpServer::Answer{HttpAnswer(204)};
  });
  EXPECT_EQ(client.RemoveFile("/dav/missing"), S_OK);
  EXPECT_EQ(client.RemoveFile("/dav/broken"), E_FAIL);
  EXPECT_EQ(client.GetLastErrorText(), "HTTP_STATUS_SERVER_ERROR");
  EXPECT_EQ(client.RemoveFile("/dav/there"), S_OK);
  EXPECT_EQ(Lines().back(), "DELETE /dav/there HTTP/1.1");
  FindData found;
  EXPECT_TRUE(client.GetFileCharacteristicsByPath("/dav/there", found));
  EXPECT_EQ(found.nFileSizeLow, 1u);
}

// The full path is asked for first, then the levels from /dav downward. Once /dav/a is found
// missing, b below it is created without another query. The 405 for the last MKCOL counts as
// success, being the answer for a folder that already exists.
TEST_F(WebDavClient, FoldersAreMadeLevelByLevel) {
  Serve([&](const std::string& request) {
    const std::string line = RequestLine(request);
    if (line == "PROPFIND /dav HTTP/1.1")
      return Listing(Multistatus("D", Response("D", "/dav/", FolderProps("D"))));
    if (line.starts_with("PROPFIND")) return LoopbackHttpServer::Answer{HttpAnswer(404)};
    if (line == "MKCOL /dav/a/b/ HTTP/1.1") return LoopbackHttpServer::Answer{HttpAnswer(405)};
    return LoopbackHttpServer::Answer{HttpAnswer(201)};
  });
  ASSERT_TRUE(client.CreateDir("/dav/a/b"));
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "PROPFIND /dav/a/b HTTP/1.1", "PROPFIND /dav HTTP/1.1",
                         "PROPFIND /dav/a HTTP/1.1", "MKCOL /dav/a/ HTTP/1.1",
                         "MKCOL /dav/a/b/ HTTP/1.1"}));
}

}  // namespace
}  // namespace qv
