// Servers that tests start on this machine: a program that tells how to reach
// it in the first line it writes, ended when the test is done. The private
// message bus (dbus-daemon) and the virtual X display (Xvfb) are two.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"

namespace qv::test {

class ServerProcess {
 public:
  // The program writes its first line to standard output, or to the
  // descriptor whose number stands in place of an argument "{fd}". A program
  // that ends gives up the wait at once; one starting on a loaded machine
  // (node loading its modules among other builds) may take many seconds.
  explicit ServerProcess(std::vector<std::string> arguments,
                         std::chrono::milliseconds wait = std::chrono::seconds(60));
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  bool IsRunning() const { return pid_ > 0 && !firstLine_.empty(); }
  const std::string& FirstLine() const { return firstLine_; }
  int Pid() const { return pid_; }

 private:
  int pid_ = -1;
  std::string firstLine_;
};

// A session bus of the test's own on a scratch socket; while it lives,
// $DBUS_SESSION_BUS_ADDRESS (and, with `alsoSystem`, $DBUS_SYSTEM_BUS_ADDRESS)
// point to it.
class PrivateBus {
 public:
  explicit PrivateBus(bool alsoSystem = false);
  bool IsRunning() const { return daemon_ && daemon_->IsRunning(); }
  // Why the bus does not run; empty when it does.
  std::string SkipReason() const;
  const std::string& Address() const { return address_; }

 private:
  ScratchFolder scratch_;
  std::unique_ptr<ServerProcess> daemon_;
  std::string address_;
  std::vector<std::unique_ptr<ScopedEnvironment>> variables_;
};

// An X display of the test's own; while it lives, $DISPLAY names it.
class VirtualDisplay {
 public:
  VirtualDisplay();
  bool IsRunning() const { return server_ && server_->IsRunning(); }
  std::string SkipReason() const;
  const std::string& Name() const { return name_; }

 private:
  std::unique_ptr<ServerProcess> server_;
  std::string name_;
  std::unique_ptr<ScopedEnvironment> display_;
};

}  // namespace qv::test
