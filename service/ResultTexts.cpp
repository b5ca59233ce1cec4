/*
 * Turns numeric results into sentences for the user. The same number can mean different things, so
 * the text is chosen by the console word for a reply, or by the failed step for a broken exchange.
 * Reply codes without a sentence of their own fall through to the login texts, and an empty string
 * means that nothing better than the system's text is known.
 */
#include "service/ResultTexts.h"

#include "service/PamLogon.h"

namespace qv {
namespace {

// These two words look up a single event by ID, so their codes 2 and 5 can concern the event as
// well as the account.
bool NamesAnEvent(std::string_view word) { return word == "delete_event" || word == "enum_event"; }

}  // namespace

std::string ReplyResultText(std::string_view word, uint32_t code) {
  switch (code) {
    case 1:
      return "The service does not know this request";
    case 2:
      // The code alone does not tell a missing event from a missing account, so the text names
      // both.
      if (NamesAnEvent(word))
        return "No event of yours has that ID, or the account has not been added to the service "
               "(add_user adds it)";
      return "The account has not been added to the service (add_user adds it)";
    case 5:
      // add_user can also be refused over a password already kept, which the caller mends with
      // another command.
      if (word == "add_user")
        return "Refused: the account is another user's, or another password is kept for it "
               "(change_password changes it)";
      if (NamesAnEvent(word)) return "Refused: the account or the event is another user's";
      return "Refused: the account is another user's";
    case 8:
      return "The request is larger than the service takes";
    case 9:
      return "Every event ID is in use: delete an event first";
    case 10:
      return "The service's reply holds no result";
    case 13:
      return "The service refused the request's data: an option is missing, a job's name holds a "
             "double quote or a control character, or the password kept for the account is damaged";
    case 14:
      return "The service ran out of memory";
    case 86:
      if (word == "change_password")
        return "The old password (-op) is not the one the service keeps for the account";
      return "The password is not the one the service keeps for the account (change_password "
             "changes it)";
    case 87:
      return "The login names no person's account on this machine";
    default:
      // add_user passes on the code of a refused system login, which is explained here; a code
      // unknown there too comes back empty.
      return LogonResultText(code);
  }
}

std::string ChannelFailureText(ChannelStep step, uint32_t code, const std::string& socket) {
  switch (step) {
    case ChannelStep::kBuild:
      return "The request is larger than one page of the channel";
    case ChannelStep::kConnect:
      if (code == 2) return "The service is not running: nothing listens on " + socket;
      if (code == 5)
        return "The service's socket " + socket +
               " cannot be used: it is neither root's nor yours, or you may not open it";
      // Other connect errors are left to the system's own text.
      return {};
    case ChannelStep::kSend:
      return "The service ended the exchange before it took the request";
    case ChannelStep::kReply:
      // Here 8 is about the reply being too large; in ReplyResultText the same number is about the
      // request.
      if (code == 8) return "The service's reply is larger than a page";
      return "The service did not answer in time, or ended the exchange unanswered";
  }
  // Reached only by a value outside the enum, as each case above returns.
  return {};
}

std::string LogonResultText(uint32_t code) {
  switch (code) {
    case kLogonFailure:
      return "The login was refused: the account name or the password is wrong";
    case kLogonOther:
      return "The login was refused by the system's rules for the account";
    case kPasswordExpired:
      return "The login was refused: the account or its password has expired";
    case kPasswordMustChange:
      return "The login was refused: the password must be changed first";
    default:
      return {};
  }
}

}  // namespace qv
