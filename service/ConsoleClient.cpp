/*
 * Runs one console command against the service from its words to its exit code. A table row gives
 * the command's request code, its options, the checks made before sending and the form of the
 * reply. The options are parsed and checked first, then passwords are read from standard input
 * where asked, then the request goes out as one field record and the reply is printed. Refusals
 * made here, channel failures and results from the service are printed through the same function,
 * which hands the code back as the exit code.
 */
#include "service/ConsoleClient.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

#include "platform/ErrorCodes.h"
#include "platform/Format.h"
#include "platform/SecretInput.h"
#include "platform/Text.h"
#include "service/EventRecord.h"
#include "service/LocalFileTime.h"
#include "service/ResultTexts.h"
#include "service/ServicePaths.h"

namespace qv {
namespace {

// Every option a console command may send.
struct RequestOptions {
  StringOption login{u"-l"};
  StringOption password{u"-p"};
  StringOption oldPassword{u"-op"};
  StringListOption jobs{u"-j"};
  StringOption label{u"-label"};
  Int64Option size{u"-size"};
  // In drive_event this is one of the drive's characteristics, beside label and size; in
  // delete_event and enum_event it is the required event ID.
  Int64Option id{u"-id"};
  StringOption path{u"-path"};
  PeriodOption period{u"-period"};
  DateOption date{u"-d"};
  TimeOption time{u"-t"};
};

// The test made after the required options are found: none, at least one drive characteristic, or
// a readable schedule.
enum class Check { kNone, kAnyDriveCharacteristic, kValidSchedule };
// How the reply is read: a bare result, an event record that may be a bare result instead, or a
// result with a list of IDs.
enum class Reply { kResult, kEvent, kIdList };

// One row of the command table. The option lists are functions because they hold pointers into the
// RequestOptions of the current run, which does not exist when the table is built.
struct ConsoleCommand {
  std::string_view word;
  uint16_t code;
  // The options in the order parsed and sent, and those required of them.
  std::function<OptionList(RequestOptions&)> sent;
  std::function<OptionList(RequestOptions&)> required;
  Check check;
  Reply reply;
};

OptionList LoginAndPassword(RequestOptions& o) { return {&o.login, &o.password}; }
OptionList WithEventId(RequestOptions& o) { return {&o.login, &o.password, &o.id}; }

// The codes 130 and 131 are written again in PrintEventReply and PrintIdList, which parse replies
// under them, so a change here must be made there too.
const ConsoleCommand kCommands[] = {
    {"add_user", 10, LoginAndPassword, LoginAndPassword, Check::kNone, Reply::kResult},
    {"delete_user", 11, LoginAndPassword, LoginAndPassword, Check::kNone, Reply::kResult},
    {"change_password", 12,
     [](RequestOptions& o) { return OptionList{&o.login, &o.oldPassword, &o.password}; },
     [](RequestOptions& o) { return OptionList{&o.login, &o.oldPassword, &o.password}; },
     Check::kNone, Reply::kResult},
    {"drive_event", 100,
     [](RequestOptions& o) {
       return OptionList{&o.login, &o.password, &o.jobs, &o.label, &o.size, &o.id};
     },
     [](RequestOptions& o) { return OptionList{&o.login, &o.password, &o.jobs}; },
     Check::kAnyDriveCharacteristic, Reply::kResult},
    {"timer_event", 101,
     [](RequestOptions& o) {
       return OptionList{&o.login, &o.password, &o.jobs, &o.period, &o.date, &o.time};
     },
     [](RequestOptions& o) { return OptionList{&o.login, &o.password, &o.jobs, &o.period}; },
     Check::kValidSchedule, Reply::kResult},
    {"file_event", 102,
     [](RequestOptions& o) {
       // The date and time are sent but not required; CheckOptions still refuses them when they
       // are given and unreadable.
       return OptionList{&o.login, &o.password, &o.jobs, &o.path, &o.period, &o.date, &o.time};
     },
     [](RequestOptions& o) {
       return OptionList{&o.login, &o.password, &o.jobs, &o.path, &o.period};
     },
     Check::kValidSchedule, Reply::kResult},
    {"delete_event", 120, WithEventId, WithEventId, Check::kNone, Reply::kResult},
    {"enum_event", 130, WithEventId, WithEventId, Check::kNone, Reply::kEvent},
    {"enum_events_id", 131, LoginAndPassword, LoginAndPassword, Check::kNone, Reply::kIdList},
};

// A refusal of the command's options, in the words printed after its code.
struct Refusal {
  uint32_t code;
  std::string why;
};

// What follows the option's name on the command line, as written (a
// period's day after "weekly" or "monthly" with it); nothing when the name
// is not there, an empty text when nothing follows it.
std::optional<std::string> GivenText(std::span<const std::u16string> arguments,
                                     const FieldOption& option) {
  // Only the first place where the name stands counts, and the word after it is taken even if it
  // is itself an option name: "-l -p x" gives "-p" for the login.
  const auto name = std::find(arguments.begin(), arguments.end(), option.Name());
  if (name == arguments.end()) return std::nullopt;
  if (name + 1 == arguments.end()) return std::string();
  std::string text = Utf16ToUtf8(name[1]);
  // The day is a word of its own, so "-period weekly 9" gives "weekly 9" and the refusal can show
  // the whole period.
  if ((text == "weekly" || text == "monthly") && name + 2 != arguments.end())
    text += " " + Utf16ToUtf8(name[2]);
  return text;
}

// The field an option fills, in words, and what it takes.
struct FieldWords {
  std::u16string_view name;
  const char* field;
  const char* takes;  // nullptr: any text
};
constexpr FieldWords kFieldWords[] = {
    {u"-l", "login", nullptr},
    {u"-p", "password", nullptr},
    {u"-op", "old password", nullptr},
    {u"-j", "job list", nullptr},
    {u"-path", "folder", nullptr},
    {u"-id", "event ID", nullptr},
    {u"-period", "period",
     "Nm, Nh or Nd with N from 1 to 65535, daily, weekly <1..7> or monthly <1..31 | last>"},
    {u"-d", "begin date", "a date dd.mm.yyyy from 1970 to 2100"},
    {u"-t", "begin time", "a time hh:mm from 00:00 to 23:59"},
};

// Gives "The login (-l)" for an option in the table and "The option -size" for one that is not in
// it.
std::string Described(const FieldOption& option) {
  for (const FieldWords& words : kFieldWords)
    if (words.name == option.Name())
      return std::string("The ") + words.field + " (" + Utf16ToUtf8(option.Name()) + ")";
  return "The option " + Utf16ToUtf8(option.Name());
}

// Why the option, given on the command line as `given`, was refused.
std::string WhyRefused(const FieldOption& option, const std::string& given) {
  // Three cases: no text after the name, a text that breaks a known form, and a text that yields
  // no value for an option without one. A begin date "31.13.2024" gives: The begin date (-d)
  // "31.13.2024" is not a date dd.mm.yyyy from 1970 to 2100.
  if (given.empty()) return Described(option) + " is given without a value";
  for (const FieldWords& words : kFieldWords)
    if (words.name == option.Name() && words.takes)
      return Described(option) + " \"" + given + "\" is not " + words.takes;
  return Described(option) + " names nothing";
}

// Returns the first refusal, or nothing when the command may be sent. It needs the arguments as
// well as the parsed options, since an option without a value may be absent or unreadable, and
// only the command line tells which.
std::optional<Refusal> CheckOptions(const ConsoleCommand& command, RequestOptions& o,
                                    std::span<const std::u16string> arguments) {
  // Required options are tested in the order of the list, so with both login and password missing
  // the login is the one named.
  for (const FieldOption* option : command.required(o)) {
    if (option->HasValue()) continue;
    if (const auto given = GivenText(arguments, *option))
      return Refusal{kOptionMissing, WhyRefused(*option, *given)};
    return Refusal{kOptionMissing, Described(*option) + " is missing"};
  }
  switch (command.check) {
    case Check::kNone:
      return std::nullopt;
    case Check::kAnyDriveCharacteristic:
      // One characteristic is enough, and those not given are simply not asked for.
      if (o.label.HasValue() || o.size.HasValue() || o.id.HasValue()) return std::nullopt;
      return Refusal{kCheckFailed, "A drive event needs one of -label, -size and -id at least"};
    case Check::kValidSchedule: {
      const OptionList schedule{&o.period, &o.date, &o.time};
      // A date or time given but unreadable is refused too: taken as absent,
      // it would become today's date or the time now.
      const auto unreadable = [&](const FieldOption* option) {
        // Having no value while the name stands among the arguments means that the text after it
        // could not be read.
        return !option->HasValue() && GivenText(arguments, *option).has_value();
      };
      if (ValidateOptions(schedule) && std::none_of(schedule.begin(), schedule.end(), unreadable))
        return std::nullopt;
      // Finds the option to blame, in the order period, date, time, so one refusal names one
      // option.
      for (const FieldOption* option : schedule)
        if (!option->IsValid() || unreadable(option))
          return Refusal{kCheckFailed,
                         WhyRefused(*option, GivenText(arguments, *option).value_or(""))};
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// "-p -" and "-op -" read the password from standard input, the old one first.
void ReadSecretsFromInput(RequestOptions& o) {
  // Any other password stays as parsed. An option the command does not take has no value here, so
  // add_user asks for one password at most, while change_password may ask for two.
  if (o.oldPassword.HasValue() && o.oldPassword.Value() == kSecretFromInput)
    o.oldPassword.Set(ReadSecretLine("Old password: "));
  if (o.password.HasValue() && o.password.Value() == kSecretFromInput)
    o.password.Set(ReadSecretLine("Password: "));
}

std::string Narrow(std::u16string_view text) { return Utf16ToUtf8(text); }

void PrintLocalTime(const char* head, const Int64Option& time) {
  // An absent or zero time prints nothing, not even the head. Day, month, hour and minute are
  // padded to two digits, as in "05.03.2024 07:04".
  if (!time.HasValue() || time.Value() == 0) return;
  const LocalMoment moment = SplitLocalFileTime(time.Value());
  std::printf("%s%.2d.%.2d.%d %.2d:%.2d\n", head, moment.day, moment.month, moment.year,
              moment.hour, moment.minute);
}

void PrintPeriod(const PeriodOption& option) {
  if (!option.HasValue()) return;
  const PeriodValue period = option.Value();
  std::printf("\tperiod of run: ");
  // The kind decides what the count means: a number of minutes, hours or days, or the day within
  // the week or month. Daily does not use it.
  switch (period.kind) {
    case kEveryMinutes:
      std::printf("%d minutes\n", period.count);
      break;
    case kEveryHours:
      std::printf("%d hours\n", period.count);
      break;
    case kEveryDays:
      std::printf("%d days\n", period.count);
      break;
    case kDaily:
      std::printf("daily\n");
      break;
    case kWeekly:
      std::printf("%d day of each week\n", period.count);
      break;
    case kMonthly:
      // The last day has a count value of its own, which must be caught before the count is
      // printed as a day number.
      if (period.count == kLastDayOfMonth)
        std::printf("the last day of each month\n");
      else
        std::printf("%d day of each month\n", period.count);
      break;
    default:
      std::printf("unspecified case \n");
  }
}

void PrintJobs(const StringListOption& jobs) {
  std::printf("\tfor next jobs:\n");
  for (const auto& job : jobs.Values()) std::printf("\t\t%s\n", Narrow(job).c_str());
}

uint32_t PrintReplyResult(std::string_view word, uint32_t code) {
  return PrintRequestResult(code, ReplyResultText(word, code));
}

// A found event comes back as its own record, under the code of its kind, and gives exit code 0.
// Any other code is read as a plain result under 130, and a reply that does not parse as that
// gives 10.
uint32_t PrintEventReply(std::string_view word, const std::vector<uint8_t>& reply) {
  const uint16_t code = GetFieldRecordCode(reply.data(), reply.size());
  if (code == kDriveEvent || code == kTimerEvent || code == kFileEvent) {
    PrintEventRecord(reply);
    return 0;
  }
  return PrintReplyResult(word, GetReplyResult(reply, 130));
}

uint32_t PrintIdList(std::string_view word, const std::vector<uint8_t>& reply) {
  Int64Option result{u"-res"};
  Int64ListOption ids{u"-id"};
  // The IDs mean something only after the result: a reply without one gives 10, and a nonzero
  // result is printed in place of the list. A result of 0 with no IDs prints nothing and still
  // returns 0.
  if (!ParseFieldRecord(reply.data(), reply.size(), 131, {&result, &ids}) || !result.HasValue())
    return PrintReplyResult(word, kNoOptionGiven);
  const auto code = static_cast<uint32_t>(result.Value());
  if (code != 0) return PrintReplyResult(word, code);
  for (const int64_t id : ids.Values()) std::printf("id: %lld\n", static_cast<long long>(id));
  return 0;
}

// Takes the command through its steps and stops at the first that fails, each with its own text
// and exit code.
uint32_t RunCommand(const ConsoleCommand& command, std::span<const std::u16string> arguments,
                    std::chrono::milliseconds replyWait) {
  RequestOptions options;
  // The list points into options, so parsing fills the same objects that are later sent, and
  // options must outlive the list.
  const OptionList sent = command.sent(options);
  if (ParseCommandLineOptions(arguments, sent) == 0)
    return PrintRequestResult(kNoOptionGiven,
                              "None of the options of " + std::string(command.word) +
                                  " was given; " + GetProgramName() + " alone lists them");
  if (const auto refused = CheckOptions(command, options, arguments))
    return PrintRequestResult(refused->code, refused->why);
  // Comes after the checks, so a refused command does not prompt for a password, and before the
  // send, so the marker is replaced by what was typed.
  ReadSecretsFromInput(options);

  std::vector<uint8_t> reply;
  ChannelStep failedAt = ChannelStep::kBuild;
  const uint32_t sentResult = SendServiceRequest(command.code, sent, reply, replyWait, &failedAt);
  if (sentResult != 0)
    return PrintRequestResult(sentResult,
                              ChannelFailureText(failedAt, sentResult, ServiceSocketPath()));
  // A plain result leaves the switch and is read below, under the same code that the request was
  // sent with.
  switch (command.reply) {
    case Reply::kResult:
      break;
    case Reply::kEvent:
      return PrintEventReply(command.word, reply);
    case Reply::kIdList:
      return PrintIdList(command.word, reply);
  }
  return PrintReplyResult(command.word, GetReplyResult(reply, command.code));
}

}  // namespace

// The views point at the string literals of the table, so they stay valid after the call.
std::vector<std::string_view> ConsoleCommandWords() {
  std::vector<std::string_view> words;
  for (const auto& command : kCommands) words.push_back(command.word);
  return words;
}

std::optional<uint32_t> ConsoleMain(std::span<const std::u16string> words,
                                    std::chrono::milliseconds replyWait) {
  // No words, or a first word that is no command, gives nothing rather than a code, so the caller
  // can tell this from a command that ran and failed.
  if (words.empty()) return std::nullopt;
  const std::string word = Utf16ToUtf8(words[0]);
  for (const auto& command : kCommands) {
    if (command.word != word) continue;
    const uint32_t result = RunCommand(command, words.subspan(1), replyWait);
    // Pushes the printed text out before the exit code goes back to the caller.
    std::fflush(stdout);
    return result;
  }
  return std::nullopt;
}

uint32_t SendServiceRequest(uint16_t code, const OptionList& options, std::vector<uint8_t>& reply,
                            std::chrono::milliseconds replyWait, ChannelStep* failedAt) {
  ChannelStep step = ChannelStep::kBuild;
  // Sees step by reference, so it reports the step current at the time of the failure, not the one
  // set at the start.
  const auto failed = [&](uint32_t result) {
    if (failedAt) *failedAt = step;
    return result;
  };
  std::vector<uint8_t> request(GetSharedPageSize());
  const size_t length = BuildFieldRecord(code, request.data(), request.size(), options);
  // Length 0 means no record was built; the step is then still kBuild and no channel has been
  // opened.
  if (length == 0) return failed(kCheckFailed);
  std::unique_ptr<IpcChannel> channel;
  step = ChannelStep::kConnect;
  uint32_t result = IpcChannel::Create(IpcChannel::Side::kClient, channel);
  // With no channel the write is skipped and the step stays kConnect, which keeps the two failures
  // apart.
  if (result == 0) {
    step = ChannelStep::kSend;
    result = channel->Write(request.data(), length);
  }
  // The request holds the password: it does not stay in memory.
  std::fill(request.begin(), request.end(), uint8_t{0});
  // Tested only after the buffer is cleared, so a failed connect or send does not skip the
  // clearing.
  if (result != 0) return failed(result);
  step = ChannelStep::kReply;
  reply.assign(GetSharedPageSize(), 0);
  size_t received = 0;
  result = channel->Read(reply.data(), reply.size(), received, replyWait);
  // Cuts the page down to the bytes received, since the parsers take the vector's size as the
  // record's length. The channel is closed before the read's result is looked at.
  reply.resize(received);
  channel->Close();
  return result == 0 ? 0 : failed(result);
}

uint32_t GetReplyResult(const std::vector<uint8_t>& reply, uint16_t code) {
  Int64Option result{u"-res"};
  if (!ParseFieldRecord(reply.data(), reply.size(), code, {&result}) || !result.HasValue())
    return kNoOptionGiven;
  // The option holds 64 bits and the upper half is dropped: 4294967301 becomes 5.
  return static_cast<uint32_t>(result.Value());
}

uint32_t PrintRequestResult(uint32_t code, const std::string& words) {
  std::string line;
  if (code == 0) {
    // Words passed with code 0 are not used; only errors carry a text.
    line = "The function has been completed successfully";
  } else if (const std::string text = words.empty() ? SystemErrorText(code) : words;
             !text.empty()) {
    // The code is printed in hexadecimal, so 87 shows as "57h" and 10 as "ah".
    line = "The function has been completed with error (" + Format("%xh", code) + "): " + text;
  } else {
    line = "The function has been completed with error " + Format("%xh", code);
  }
  std::printf("%s\n", line.c_str());
  return code;
}

// The record's own code selects both the set of options to parse and the layout printed. A kind
// that is none of the three events prints nothing.
void PrintEventRecord(const std::vector<uint8_t>& record) {
  const uint16_t kind = GetFieldRecordCode(record.data(), record.size());
  EventRecordOptions event;
  ParseFieldRecord(record.data(), record.size(), kind, event.ForKind(kind));
  if (kind == kDriveEvent) {
    std::printf("When removable drive is connected with next characteristics:\n");
    if (event.label.HasValue()) std::printf("\tVolume label is: %s\n", Narrow(event.label.Value()).c_str());
    if (event.size.HasValue())
      std::printf("\tVolume size is: %lld\n", static_cast<long long>(event.size.Value()));
    if (event.serial.HasValue())
      std::printf("\tSerial number is: %llxh\n",
                  static_cast<unsigned long long>(event.serial.Value()));
    PrintJobs(event.jobs);
    return;
  }
  if (kind == kTimerEvent) {
    std::printf("Through the specified period:\n");
  } else if (kind == kFileEvent) {
    std::printf("When file changes are detected for next folder:\n");
    if (event.path.HasValue()) std::printf("\t\"%s\"\n", Narrow(event.path.Value()).c_str());
    std::printf("through the specified period:\n");
  } else {
    return;
  }
  // Timer and file events share this part: the period, the jobs, then the two times, each left out
  // when absent or zero.
  PrintPeriod(event.period);
  PrintJobs(event.jobs);
  PrintLocalTime("\tused from: ", event.begin);
  PrintLocalTime("\ttime of next run: ", event.next);
}

}  // namespace qv
