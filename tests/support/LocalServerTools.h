// What the tests' own servers (vsftpd, sshd) need of the machine: a free
// loopback port, a test user of the system with a password (root only), a
// folder handed to that user, and the processes a server started.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace qv::test {

int FreeLoopbackPort();
bool AcceptsOnLoopback(int port);
// A socket that listens on 127.0.0.1 at a free port, which `port` gets; -1
// when none could be had.
int ListenOnLoopback(int& port);
// A socket connected to the port on 127.0.0.1; -1 when it cannot connect.
int ConnectToLoopback(int port);
// Makes the user once (home "/", a login shell of /etc/shells) and sets its
// password, once per binary run; empty when done, else why not.
std::string MakeTestUser(const std::string& user, const std::string& password);
// The user owns the folder and what is in it and reaches it from "/"; threads
// may hand folders over side by side.
void HandOverToUser(const std::string& user, const std::string& path);
// Starts the program in a process group of its own, its output to the file;
// -1 when it cannot start.
pid_t SpawnServer(std::vector<std::string> arguments, const std::string& output);
// Waits until the server listens on the port; false (with the reason) when
// it ended or did not listen in time.
bool WaitUntilListening(pid_t& pid, int port, const std::string& output, std::string& why);
// Sends the signal to every process below the server: its sessions, not itself.
void SignalSessions(pid_t pid, int signal);
// Ends the server and every process below it (sessions leave its group).
void StopServer(pid_t& pid);

}  // namespace qv::test
