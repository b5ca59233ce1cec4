#include "tests/support/ServerHost.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "tests/support/JsonFields.h"
#include "tests/support/Programs.h"

extern char** environ;

namespace qv::test {
namespace {

// The environment the binary started with. A host outlives the case that
// starts it, so it takes none of that case's variables: the HOME and TMPDIR
// of a scratch home go with the case.
const std::vector<std::string> kStartEnvironment = [] {
  std::vector<std::string> variables;
  for (char** variable = environ; *variable; ++variable) variables.emplace_back(*variable);
  return variables;
}();

constexpr int kControlDescriptor = 3;
constexpr auto kEndLimit = std::chrono::seconds(10);
// node loading its modules on a loaded machine has taken over ten seconds.
constexpr auto kAnswerLimit = std::chrono::seconds(60);

}  // namespace

std::string SupportFile(const std::string& name) {
  return std::string(QUELVAR_SOURCE_DIR) + "/tests/support/" + name;
}

ServerHost& ServerHost::Node() {
  // s3rver reads the request time of Signature Version 2 as local time.
  static ServerHost* const host =
      new ServerHost({"node", SupportFile("server_host.mjs")}, {"TZ=UTC"});
  return *host;
}

ServerHost& ServerHost::Python() {
  static ServerHost* const host = new ServerHost({kPython, SupportFile("server_host.py")}, {});
  return *host;
}

ServerHost::ServerHost(std::vector<std::string> program, std::vector<std::string> environment)
    : program_(std::move(program)), environment_(std::move(environment)) {}

bool ServerHost::Loads(const std::string& module) {
  const auto reply = Ask("\"loads\":" + JsonQuoted(module), kAnswerLimit);
  return reply && !JsonMember(*reply, "error");
}

std::optional<std::string> ServerHost::Answer(const std::string& module,
                                              const std::string& question) {
  const auto reply = Ask("\"answer\":" + JsonQuoted(module) + ",\"input\":" + JsonQuoted(question),
                         kAnswerLimit);
  if (!reply || !JsonMember(*reply, "output")) return std::nullopt;
  return JsonTextOf(*reply, "output");
}

std::unique_ptr<JsonValue> ServerHost::Ask(const std::string& fields,
                                           std::chrono::milliseconds wait, HostedServer* server) {
  const std::lock_guard lock(mutex_);
  // A child forked from the process that started the host starts its own.
  if (owner_ != getpid()) End();
  const std::string request = "{" + fields + "}\n";
  // A host that ended since its last request is started again, once.
  for (int attempt = 0;; ++attempt) {
    if (control_ < 0 && !Spawn()) return nullptr;
    if (send(control_, request.data(), request.size(), MSG_NOSIGNAL) ==
        static_cast<ssize_t>(request.size()))
      break;
    End();
    if (attempt == 1) return nullptr;
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::string line;
  for (char c = 0; line.empty() || line.back() != '\n'; line += c) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{control_, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0 ||
        recv(control_, &c, 1, 0) != 1) {
      // What the host does now is unknown: the next request gets a new one.
      End();
      return nullptr;
    }
  }
  if (server) {
    server->generation_ = generation_;
    server->hostPid_ = pid_;
  }
  return JsonParse(line);
}

void ServerHost::Stop(int generation, int id) {
  {
    const std::lock_guard lock(mutex_);
    if (generation != generation_ || control_ < 0 || owner_ != getpid()) return;
  }
  Ask("\"stop\":" + std::to_string(id), kAnswerLimit);
}

bool ServerHost::Spawn() {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  std::vector<std::string> variables;
  for (const std::string& variable : kStartEnvironment) {
    bool replaced = false;
    for (const std::string& own : environment_)
      replaced = replaced || variable.starts_with(own.substr(0, own.find('=') + 1));
    if (!replaced) variables.push_back(variable);
  }
  variables.insert(variables.end(), environment_.begin(), environment_.end());
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::vector<std::string> arguments = program_;
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The servers' own chatter is no part of the tests' output.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  // A descriptor duplicated onto itself loses its close-on-exec flag.
  posix_spawn_file_actions_adddup2(&actions, ends[1], kControlDescriptor);
  // The host outlives the case that starts it: a descriptor of that case it
  // kept (the write end of a pipe the case waits to see closed) would stay
  // open for the binary's whole run.
  posix_spawn_file_actions_addclosefrom_np(&actions, kControlDescriptor + 1);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  if (spawned != 0) {
    close(ends[0]);
    return false;
  }
  pid_ = pid;
  owner_ = getpid();
  control_ = ends[0];
  ++generation_;
  [[maybe_unused]] static const int endsAtExit = std::atexit(EndAll);
  return true;
}

void ServerHost::End() {
  if (control_ >= 0) close(control_);
  control_ = -1;
  if (owner_ == getpid() && pid_ > 0) {
    const auto deadline = std::chrono::steady_clock::now() + kEndLimit;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  pid_ = -1;
  owner_ = -1;
}

void ServerHost::EndAll() {
  for (ServerHost* host : {&Node(), &Python()}) {
    const std::lock_guard lock(host->mutex_);
    host->End();
  }
}

HostedServer::HostedServer(ServerHost& host, const std::string& module,
                           const std::vector<std::string>& arguments,
                           std::chrono::milliseconds wait)
    : host_(host) {
  std::string list;
  for (const std::string& argument : arguments)
    list += (list.empty() ? "" : ",") + JsonQuoted(argument);
  const auto reply =
      host.Ask("\"start\":" + JsonQuoted(module) + ",\"arguments\":[" + list + "]", wait, this);
  if (!reply) {
    failure_ = "its host did not answer";
    return;
  }
  if (JsonMember(*reply, "error")) {
    failure_ = JsonTextOf(*reply, "error");
    return;
  }
  const JsonValue* id = JsonMember(*reply, "id");
  firstLine_ = JsonTextOf(*reply, "line");
  if (!id || id->type != JsonType::Number || firstLine_.empty()) {
    failure_ = "its host's answer names no server";
    return;
  }
  id_ = static_cast<int>(id->number);
}

HostedServer::~HostedServer() {
  if (id_ > 0) host_.Stop(generation_, id_);
}

}  // namespace qv::test
