/*
 * Answers one request at a time. Run reads a request into a single page-sized buffer,
 * DispatchRequest turns it into a reply in that same buffer, and Run writes it back and zeroes the
 * page. A request passes its checks in a fixed order: known code, caller, required options, stored
 * password. Only then does it reach the credential store or the event manager, and the SID found
 * by the password check decides which events it may touch.
 */
#include "service/RequestServer.h"

#include <algorithm>
#include <string>

#include "service/EventRecord.h"
#include "service/FieldRecord.h"
#include "service/ServicePaths.h"

namespace qv {
namespace {

constexpr uint32_t kUnknownRequest = 1;
constexpr uint32_t kNotTheCaller = 5;

// What a request may carry of an account; the passwords do not outlive it.
struct Login {
  StringOption login{u"-l"};
  StringOption password{u"-p"};
  StringOption oldPassword{u"-op"};
  Int64Option id{u"-id"};
  ~Login() {
    password.Wipe();
    oldPassword.Wipe();
  }
};

// Only the account's own user, or root, may speak for an account: a request
// naming another account learns nothing, not even whether it exists.
bool MaySpeakFor(UserCredentials& credentials, const Login& login, const PeerCredentials& caller) {
  // Root passes before the name is looked at, so a root request without a login is answered
  // kOptionMissing further on, not kNotTheCaller.
  if (caller.uid == 0) return true;
  if (!login.login.HasValue()) return false;
  std::string sid;
  // A name that cannot be resolved gives the same refusal as another user's name, which keeps the
  // two apart from no one's view but the service's.
  if (credentials.AccountNameToSid(login.login.Value(), sid) != 0) return false;
  // The SID is compared as the decimal text of a uid: caller 1000 matches only "1000".
  return sid == std::to_string(caller.uid);
}

// Takes the low 16 bits as a signed number, so -1 and 65535 both name event -1.
int16_t EventIdOf(const Int64Option& id) { return static_cast<int16_t>(id.Value() & 0xFFFF); }

}  // namespace

size_t SendResultReply(std::vector<uint8_t>& buffer, uint16_t code, uint32_t result) {
  Int64Option value{u"-res"};
  value.Set(result);
  return BuildFieldRecord(code, buffer.data(), buffer.size(), {&value});
}

RequestServer::RequestServer(IpcChannel& channel, EventManager& events,
                             UserCredentials& credentials)
    : channel_(channel), events_(events), credentials_(credentials) {}

void RequestServer::Run() {
  // Request and reply share this page, so whatever a reply still needs from the request must be
  // taken out before the reply is built.
  std::vector<uint8_t> buffer(GetSharedPageSize());
  while (!stopping_ && channel_.IsOpen()) {
    size_t received = 0;
    PeerCredentials caller;
    const uint32_t read = channel_.Read(buffer.data(), buffer.size(), received, kWaitForever, &caller);
    size_t reply = 0;
    if (read == kChannelTooLarge) {
      // Told at once, rather than left to wait for an answer that never comes.
      reply = SendResultReply(buffer, 0, kChannelTooLarge);
    } else if (read == kChannelDone) {
      reply = DispatchRequest(buffer, received, caller);
    } else {
      // No request arrived, so nothing is answered. Going back to the loop's condition is also how
      // a read ended by Stop leads out of Run.
      continue;
    }
    channel_.Write(buffer.data(), reply);
    // The request held passwords, and a shorter reply leaves the bytes behind it in place; the
    // whole page is cleared before the next read.
    std::fill(buffer.begin(), buffer.end(), uint8_t{0});
  }
}

void RequestServer::Stop() {
  // The flag is set before the read is cancelled: in the other order Run could wake, find it still
  // false and block in a new read.
  stopping_ = true;
  channel_.Cancel();
}

size_t RequestServer::DispatchRequest(std::vector<uint8_t>& buffer, size_t length,
                                      const PeerCredentials& caller) {
  const uint16_t code = GetFieldRecordCode(buffer.data(), length);
  const bool addsEvent = code == kDriveEvent || code == kTimerEvent || code == kFileEvent;
  const bool known = addsEvent || code == kAddUser || code == kDeleteUser ||
                     code == kChangePassword || code == kDeleteEvent || code == kEnumEvent ||
                     code == kEnumEventIds;
  // Answered under code 0, as the request's own code means nothing here.
  if (!known) return SendResultReply(buffer, 0, kUnknownRequest);

  Login login;
  // The parse result is not looked at; an option that did not arrive shows up as HasValue() false
  // in the checks below.
  ParseFieldRecord(buffer.data(), length, code,
                   {&login.login, &login.password, &login.oldPassword, &login.id});
  const auto result = [&](uint32_t value) { return SendResultReply(buffer, code, value); };
  if (!MaySpeakFor(credentials_, login, caller)) return result(kNotTheCaller);
  if (!login.login.HasValue() || !login.password.HasValue()) return result(kOptionMissing);
  const std::u16string& name = login.login.Value();

  // Handled before the stored password is checked, since a new account has none yet: the system's
  // own login vouches for the password instead.
  if (code == kAddUser) {
    if (const uint32_t refused = credentials_.VerifyLogon(name, login.password.Value()))
      return result(refused);
    return result(credentials_.StoreCredentials(name, login.password.Value(), false));
  }
  if (code == kChangePassword && !login.oldPassword.HasValue()) return result(kOptionMissing);
  if ((code == kDeleteEvent || code == kEnumEvent) && !login.id.HasValue())
    return result(kOptionMissing);

  std::string sid;
  // A password change proves itself with the old password; "-p" then carries the new one. Every
  // other request proves itself with "-p".
  const std::u16string& checked =
      code == kChangePassword ? login.oldPassword.Value() : login.password.Value();
  // Also fills sid, which the cases below use as the owner of events.
  if (const uint32_t refused = credentials_.CheckCredentials(name, checked, sid))
    return result(refused);

  switch (code) {
    case kDeleteUser:
      // The account's events go before its credentials; the reply reports only the removal of the
      // credentials.
      events_.DeleteUserEvents(sid);
      return result(credentials_.DeleteCredentials(name));
    case kChangePassword:
      return result(credentials_.StoreCredentials(name, login.password.Value(), true));
    case kDeleteEvent:
    case kEnumEvent: {
      const auto event = events_.FindEvent(EventIdOf(login.id));
      if (!event) return result(kEventNotFound);
      // Knowing an ID is not enough: the password proves the account, and this comparison ties the
      // event to it.
      if (event->User() != sid) return result(kNotTheCaller);
      if (code == kDeleteEvent) return result(events_.DeleteEventById(event->Id()));
      // On success the reply is the event's record itself, without a "-res". The page is cleared
      // first so that no part of the request stays behind a shorter record.
      std::fill(buffer.begin(), buffer.end(), uint8_t{0});
      return events_.WriteEventRecord(*event, buffer.data(), buffer.size());
    }
    case kEnumEventIds: {
      Int64Option res{u"-res"};
      res.Set(0);
      Int64ListOption ids{u"-id"};
      std::vector<int64_t> values;
      for (const int16_t id : events_.CollectUserEventIds(sid)) values.push_back(id);
      ids.Set(std::move(values));
      return BuildFieldRecord(code, buffer.data(), buffer.size(), {&res, &ids});
    }
    default: {
      // The request's own record: the event keeps only the fields it knows.
      std::vector<uint8_t> record(buffer.begin(), buffer.begin() + length);
      std::shared_ptr<ServiceEvent> event;
      const uint32_t added = events_.AddEvent(sid, record.data(), record.size(), code, event);
      // This copy holds the password too, so it is zeroed as soon as AddEvent has read it,
      // whatever the result.
      std::fill(record.begin(), record.end(), uint8_t{0});
      // The event is registered only when it was added; after a failure the reply carries just the
      // code.
      if (added == 0) events_.RegisterEvent(event);
      return result(added);
    }
  }
}

}  // namespace qv
