/*
 * Turns SIGTERM, SIGHUP and SIGINT into data to be read from a descriptor. It should be
 * constructed before other threads start: they inherit the blocked mask, whereas a thread without
 * it would still take these signals the default way.
 */
#include "platform/TerminationSignals.h"

#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace qv {
namespace {

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

TerminationSignals::TerminationSignals() {
  const sigset_t set = EndingSignals();
  if (const int failed = pthread_sigmask(SIG_BLOCK, &set, nullptr))
    throw std::system_error(failed, std::system_category(), "pthread_sigmask");
  // Non-blocking, so ClaimSignal answers false when no signal is waiting.
  fd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd_ < 0) throw std::system_error(errno, std::system_category(), "signalfd");
}

TerminationSignals::~TerminationSignals() {
  close(fd_);
  // Signals that arrive from now on end the process the default way again.
  const sigset_t set = EndingSignals();
  // A blocked signal that was never claimed is delivered at this point.
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

bool TerminationSignals::ClaimSignal() {
  signalfd_siginfo info{};
  if (read(fd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return false;
  last_ = static_cast<int>(info.ssi_signo);
  return true;
}

}  // namespace qv
