#include "service/EventStarter.h"

#include <cstring>

#include "platform/Text.h"
#include "service/Accounts.h"
#include "service/LocalFileTime.h"
#include "service/ServiceEvent.h"
#include "service/ServiceLog.h"
#include "service/UserStart.h"

namespace qv {

void EventStarter::StartSynchronizerForEvent(const ServiceEvent& event) {
  std::string account;
  if (SidToAccountName(event.User(), account) != 0) {
    WriteServiceLog(LogType::kError, "The user account isn't found for event %d", event.Id());
    return;
  }
  std::u16string password;
  if (credentials_.ReadStoredPassword(event.User(), password) != 0) {
    WriteServiceLog(LogType::kError, "The user credentials hadn't been taken for event %d",
                    event.Id());
    return;
  }
  // A password changed on the system since it was stored stops the start
  // here, until the user stores the new one.
  const uint32_t logon = logon_(account, password);
  explicit_bzero(password.data(), password.size() * sizeof(char16_t));
  if (logon != 0) {
    ReportServiceFailure("LogonUser", logon);
    return;
  }
  // Each job a word of its own: the launcher takes them as they are, and a
  // job text can hold no quote to break out of.
  std::vector<std::string> arguments = {"-e", "-m", "-l", "-s"};
  for (const std::u16string& job : event.Jobs()) arguments.push_back(Utf16ToUtf8(job));
  const LocalMoment now = SplitLocalFileTime(LocalFileTimeNow());
  WriteServiceLog(LogType::kInformation,
                  "%02d:%02d:%04d %02d:%02d - The synchronizer is being started for %d event",
                  now.day, now.month, now.year, now.hour, now.minute, event.Id());
  StartProgramAsUser(account, launcher_, arguments, tracker_);
}

}  // namespace qv
