/*
 * Installs the handlers for an uncaught exception and for failed allocation. The first writes a
 * crash report and aborts; the second frees reserved memory, informs the user and posts the quit
 * message before it throws.
 */
#include "app/ProcessHandlers.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "framework/core/Globals.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorBox.h"
#include "framework/threads/MessageLoop.h"
#include "platform/CrashReport.h"

namespace {

std::atomic<bool> g_outOfMemoryShown{false};

// The report names what was thrown; the signal handler then stands aside, so
// the abort writes no second report.
[[noreturn]] void OnTerminate() {
  // Stays as it is when terminate was called with no exception in flight; an exception whose
  // what() is "x" gives "terminate: x".
  std::string reason = "terminate";
  if (const std::exception_ptr thrown = std::current_exception()) {
    try {
      std::rethrow_exception(thrown);
    } catch (const std::exception& exception) {
      reason += std::string(": ") + exception.what();
    } catch (...) {
      reason += ": unknown exception";
    }
  }
  qv::ReportCrash(reason.c_str());
  qv::RemoveFatalSignalHandler();
  std::abort();
}

}  // namespace

void OnAllocationFailure() {
  CThreadGlobals& globals = CThreadGlobals::Instance();
  // Freed first, so that the message box and the posting below have memory to work with.
  globals.FreeMemoryReserve();
  // The exchange lets just one caller see false, so repeated failures, also on several threads,
  // show a single box.
  if (!g_outOfMemoryShown.exchange(true)) {
    qv::ErrorBoxRequest box;
    box.caption = globals.ProductTitle();
    box.text = kOutOfMemoryText;
    box.systemModal = true;
    qv::ShowErrorBox(box);
  }
  DebugBreakIfEnabled();
  CMessageLoop::Instance().Queue().PostQuit(-1);
  // operator new keeps calling its handler for as long as the handler returns; throwing is what
  // ends that loop.
  throw std::bad_alloc();
}

void InstallProcessHandlers() {
  std::set_terminate(OnTerminate);
  std::set_new_handler(OnAllocationFailure);
}
