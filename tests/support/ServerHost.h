// The test servers written for node and for Python run in one process of
// each per test binary (tests/support/server_host.mjs and server_host.py):
// starting node or Python and loading a server's packages costs more than
// most cases spend on their server. A host starts with its first server and
// ends with the binary, however the binary ends. Each server in it is still a
// world of its own, on its own port with its own files and switches, and its
// listener and connections close when its handle goes, as an ended
// process's would.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "settings/documents/Json.h"

namespace qv::test {

class HostedServer;

// A file of the folder of the servers and their packages (tests/support).
std::string SupportFile(const std::string& name);

class ServerHost {
 public:
  static ServerHost& Node();
  static ServerHost& Python();

  // Whether the host loads the module: the packages it needs are there.
  bool Loads(const std::string& module);
  // The module's answer to the question, asked in the host; none when it fails.
  std::optional<std::string> Answer(const std::string& module, const std::string& question);

 private:
  friend class HostedServer;
  ServerHost(std::vector<std::string> program, std::vector<std::string> environment);

  // The host's reply to one request, the request's own fields (without
  // braces) given; null when the host does not answer in time or has ended.
  // The server is told which host answered: its generation and process.
  std::unique_ptr<JsonValue> Ask(const std::string& fields, std::chrono::milliseconds wait,
                                 HostedServer* server = nullptr);
  // Stops the server of that generation's host, if that host still runs.
  void Stop(int generation, int id);
  bool Spawn();
  // Closes the host's requests (it then stops its servers and ends) and
  // waits for it; a host that does not end is killed.
  void End();
  static void EndAll();

  std::mutex mutex_;
  const std::vector<std::string> program_;
  const std::vector<std::string> environment_;
  pid_t pid_ = -1;
  // The process that started the host: a child forked since has none.
  pid_t owner_ = -1;
  int control_ = -1;
  int generation_ = 0;
};

// One server in a host, stopped when this goes.
class HostedServer {
 public:
  // The module's start takes the arguments of its command line.
  HostedServer(ServerHost& host, const std::string& module,
               const std::vector<std::string>& arguments,
               std::chrono::milliseconds wait = std::chrono::seconds(60));
  ~HostedServer();
  HostedServer(const HostedServer&) = delete;
  HostedServer& operator=(const HostedServer&) = delete;

  bool IsRunning() const { return id_ > 0; }
  // What the server tells first: its port.
  const std::string& FirstLine() const { return firstLine_; }
  // Why it did not start; empty when it runs.
  const std::string& Failure() const { return failure_; }
  // The process the server runs in.
  pid_t HostPid() const { return hostPid_; }

 private:
  friend class ServerHost;
  ServerHost& host_;
  int generation_ = 0;
  pid_t hostPid_ = -1;
  int id_ = 0;
  std::string firstLine_;
  std::string failure_;
};

}  // namespace qv::test
