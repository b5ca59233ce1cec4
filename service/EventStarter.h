// Starts the application's launcher as a fired event's user, with the
// event's jobs: "-e -m -l -s" and each job as a word of its own.
#pragma once

#include <string>

#include "service/CredentialStore.h"
#include "service/EventMonitors.h"
#include "service/PamLogon.h"
#include "service/ProcessTracker.h"

namespace qv {

class EventStarter final : public SynchronizerStarter {
 public:
  // The stored password is checked with `logon` again at each start.
  EventStarter(CredentialStore& credentials, LogonCheck logon, std::string launcher,
               ProcessTracker& tracker)
      : credentials_(credentials), logon_(std::move(logon)), launcher_(std::move(launcher)),
        tracker_(tracker) {}

  void StartSynchronizerForEvent(const ServiceEvent& event) override;

 private:
  CredentialStore& credentials_;
  LogonCheck logon_;
  const std::string launcher_;
  ProcessTracker& tracker_;
};

}  // namespace qv
