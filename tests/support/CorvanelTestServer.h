// The storage server of the tests (corvanel_test_server.py, in the binary's
// Python server host) on 127.0.0.1 at a free port, its files in a scratch
// folder; it stops with the test.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ScratchFolder.h"
#include "tests/support/ServerHost.h"

namespace qv::test {

struct CorvanelServerOptions {
  std::string tls = "none";  // "greeting", "verdict" or "none"
  int verdict = 1;
  std::optional<std::string> verdictMessage;
  int version = 2;
  std::optional<std::string> user;  // none: no challenges
  std::string password;
  bool together = false;               // the greeting and the first challenge in one write
  bool splitGreeting = false;          // the greeting in two writes, a moment apart
  std::optional<int> wrongSequenceOn;  // the kind whose replies carry another sequence
  std::optional<int> badChecksumOn;    // the kind whose replies fail their checksum
  bool closeMidTransfer = false;
  int itemsPerReply = 0;  // 0: all
  bool unknownMarker = false;
  bool listError = false;    // the last list reply says "access denied"
  bool denyFolders = false;  // creating a folder is refused with a message
  std::string refuseFolder;  // the items and files of folders of this name are refused
  bool oddNames = false;     // listings also name "", ".", "..", "a/b" and "x<NUL>y"
  std::string root;          // the folder of the files; empty: a scratch folder
  int bufferSize = 65536;
  bool silent = false;
  // An upload's second piece is never answered, once; the file is made then.
  std::string stallOnceMarker;
  bool record = true;  // off: nothing of the TCP traffic is kept (for benchmarks)
  // "piece-without-size", "empty-piece", "piece-past-size", "put-stuck" or
  // "oversized-reply" (item information longer than the buffer).
  std::string hostile;
  // The dispatcher: its address at the fixed port, one that answers first
  // from elsewhere, silence, and the account it knows.
  std::string dispatcher;
  std::string dispatcherDecoy;
  bool dispatcherSilent = false;
  std::string dispatcherId;
  std::string dispatcherPassword;
  // PEM files of the server's certificate and key.
  std::string certificate;
  std::string key;
};

class CorvanelTestServer {
 public:
  explicit CorvanelTestServer(const CorvanelServerOptions& options = {});

  bool Started() const { return port_ > 0; }
  std::string SkipReason() const;
  int Port() const { return port_; }
  // The folder that holds the server's files.
  const std::string& Root() const { return root_; }

  struct Recorded {
    char direction;  // '<' received, '>' sent, 'u' a dispatcher datagram
    std::string bytes;
  };
  std::vector<Recorded> Record() const;
  // The processor time the process the server runs in has used so far, user
  // and system: the server's own while no other server of the host is busy.
  double CpuSeconds() const;
  // Whether any byte run the server received (TCP or UDP) holds `text`.
  bool Received(const std::string& text) const;

 private:
  ScratchFolder scratch_;
  std::unique_ptr<HostedServer> server_;
  int port_ = 0;
  std::string root_;
};

// A self-signed certificate (its own CA) for `subjectAltName` ("IP:127.0.0.1",
// "DNS:other.test") in `folder`, as `name`.pem and `name`-key.pem.
bool MakeCorvanelCertificate(const std::string& folder, const std::string& name,
                             const std::string& subjectAltName);

// A loopback address of its own for a test's dispatcher (127.x.y.z), so
// that tests running at once never share the fixed port.
std::string RandomLoopbackAddress();

}  // namespace qv::test

#include "platform/ComPtr.h"
#include "storage/SyncPhysicalSystem.h"

namespace qv::test {

// The location settings of a storage-server location, as its leg holds them.
struct CorvanelLocation {
  uint64_t locationMethod = 0;
  std::string hostName = "127.0.0.1";
  uint64_t port = 0;
  uint64_t securityMode = 1;
  std::string loginName;
  std::string password;
  std::string dispatcherName;
  std::string dispatcherPassword;
};

// A backend of type 18 for the location: its device leg "cv:/" with the
// connection's members, then the folder `leg`; no session opened.
ComPtr<ISyncPhysicalSystem> MakeCorvanelBackend(const CorvanelLocation& location,
                                                const std::string& leg = "store");

// For the storage suite: a test server over `folder` (its files below
// "store") that misbehaves as the options say, and a backend on it (none
// when the server did not start).
struct CorvanelConformance {
  std::shared_ptr<CorvanelTestServer> server;
  ComPtr<ISyncPhysicalSystem> backend;
};
CorvanelConformance StartCorvanelConformance(const std::string& folder,
                                             CorvanelServerOptions options = {});
// Such a backend on a well-behaved server, which lives until the next call.
ComPtr<ISyncPhysicalSystem> CorvanelConformanceBackend(const std::string& folder);

}  // namespace qv::test
