// The console client as a user runs it: the program, its words, a stand-in
// service on a scratch socket.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "service/LocalFileTime.h"
#include "tests/service/FakeService.h"
#include "tests/support/Programs.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"

namespace qv::test {
namespace {

// The -1 matches none of the exit codes the tests expect, which all lie between 0 and 255.
struct ConsoleRun {
  int exit = -1;
  std::string output;
};

// Runs the client once with the program's path put before the words, feeds it the input and
// collects its output. The words are taken by value because of that insert: callers still print
// c.words[0] afterwards and must find the command there, not the program.
ConsoleRun Console(std::vector<std::string> words, const std::string& input = "") {
  words.insert(words.begin(), QUELVAR_BRINDLEVANE);
  ConsoleRun run;
  run.exit = RunProgramWithInput(words, input, run.output);
  return run;
}

// A job list is a 16-bit count followed by each name as a text, so an empty list would still be
// two bytes long.
Bytes Jobs(std::initializer_list<std::u16string_view> jobs) {
  Bytes value;
  AppendU16(value, static_cast<uint16_t>(jobs.size()));
  for (const auto job : jobs) AppendText(value, job);
  return value;
}

// Period, date and time fields are always eight bytes. The tests name only the leading ones and
// the rest become zero: Eight({5, 7}) is 5, 7 and six zeros.
Bytes Eight(std::initializer_list<uint8_t> start) {
  Bytes value(start);
  value.resize(8, 0);
  return value;
}

// The login and password fields every request starts with.
Bytes Request(uint16_t code, std::u16string_view login = u"Zoë", std::u16string_view password = u"pw") {
  // The login goes in before the password, and the tests compare whole records, so further fields
  // must be appended after these two in the order the client sends them.
  Bytes record = Record(code);
  AppendField(record, u"-l", TextValue(login));
  AppendField(record, u"-p", TextValue(password));
  return record;
}

const char kSuccess[] = "The function has been completed successfully\n";

// The words of several cases stand in another order than the fields of the expected record: the
// client must send its fields in a fixed order, however the user typed the options. Every case
// gets a service of its own, so the one request found there belongs to that case.
TEST(ConsoleClient, EachCommandSendsItsRequestByteForByte) {
  struct Case {
    std::vector<std::string> words;
    Bytes request;
  };
  std::vector<Case> cases;
  cases.push_back({{"add_user", "-p", "pw", "-l", "Zoë"}, Request(10)});
  // The word "stray" belongs to no option and must leave no trace in the request.
  cases.push_back({{"delete_user", "-l", "Zoë", "-p", "pw", "stray"}, Request(11)});
  {
    // Built by hand rather than with Request(), because the old password sits between the login
    // and the new one.
    Bytes record = Record(12);
    AppendField(record, u"-l", TextValue(u"Zoë"));
    AppendField(record, u"-op", TextValue(u"old"));
    AppendField(record, u"-p", TextValue(u"new"));
    cases.push_back({{"change_password", "-l", "Zoë", "-p", "new", "-op", "old"}, record});
  }
  {
    Bytes record = Request(100);
    // One -j takes every word up to the next option, so "Job one" and "{1234}" become two names in
    // one field. The braces are kept as plain text.
    AppendField(record, u"-j", Jobs({u"Job one", u"{1234}"}));
    AppendField(record, u"-label", TextValue(u"USB"));
    AppendField(record, u"-size", Int64Value(1000));
    // The hexadecimal ID must arrive as the positive 64-bit number 2882343476. Its top bit is set
    // within 32 bits, so passing through a signed 32-bit value would turn it negative.
    AppendField(record, u"-id", Int64Value(0xABCD1234));
    cases.push_back({{"drive_event", "-l", "Zoë", "-p", "pw", "-j", "Job one", "{1234}", "-label",
                      "USB", "-size", "1000", "-id", "0xABCD1234"},
                     record});
  }
  {
    Bytes record = Request(101);
    AppendField(record, u"-j", Jobs({u"A"}));
    // The first byte tells the kind of period and the second its number: "weekly 3" gives 21 and
    // 3, and "2h" in the next case gives 11 and 2.
    AppendField(record, u"-period", Eight({21, 3}));
    // Day, month, then the year with its low byte first: 0x07EE is 2030.
    AppendField(record, u"-d", Eight({1, 2, 0xEE, 0x07}));
    // The minute comes before the hour, so 7:05 is 5, 7.
    AppendField(record, u"-t", Eight({5, 7}));
    cases.push_back({{"timer_event", "-l", "Zoë", "-p", "pw", "-t", "7:05", "-j", "A", "-period",
                      "weekly", "3", "-d", "1.2.2030"},
                     record});
  }
  {
    Bytes record = Request(102);
    AppendField(record, u"-j", Jobs({u"A"}));
    AppendField(record, u"-path", TextValue(u"/data/in"));
    AppendField(record, u"-period", Eight({11, 2}));
    cases.push_back({{"file_event", "-l", "Zoë", "-p", "pw", "-j", "A", "-path", "/data/in",
                      "-period", "2h"},
                     record});
  }
  {
    Bytes record = Request(120);
    // IDs are signed. The word "-5" after -id must be read as its value, although it starts with a
    // dash like an option.
    AppendField(record, u"-id", Int64Value(-5));
    cases.push_back({{"delete_event", "-l", "Zoë", "-p", "pw", "-id", "-5"}, record});
  }
  for (const auto& c : cases) {
    // The record starts with its code, low byte first, so 100 is the bytes 0x64 and 0x00. The
    // reply must carry the same code, since the client takes a reply under another code as holding
    // no result.
    const uint16_t code = static_cast<uint16_t>(c.request[0] | c.request[1] << 8);
    FakeService service({ResultReply(code, 0)});
    ASSERT_TRUE(service.IsRunning());
    const ConsoleRun run = Console(c.words);
    EXPECT_EQ(run.exit, 0) << c.words[0];
    EXPECT_EQ(run.output, kSuccess) << c.words[0];
    const auto requests = service.Requests(1);
    // Stops the test here when the count is wrong, as indexing an empty list below would be
    // undefined.
    ASSERT_EQ(requests.size(), 1u) << c.words[0];
    EXPECT_EQ(requests[0], c.request) << c.words[0];
  }
}

// A password given as "-" is read from standard input. The newline that ends the line must not
// become part of it, or the record would differ from Request(10).
TEST(ConsoleClient, APasswordFromStandardInputSendsTheSameBytes) {
  FakeService service({ResultReply(10, 0)});
  ASSERT_TRUE(service.IsRunning());
  EXPECT_EQ(Console({"add_user", "-l", "Zoë", "-p", "-"}, "pw\n").exit, 0);
  const auto requests = service.Requests(1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], Request(10));
}

TEST(ConsoleClient, PrintsTheResultOfTheReply) {
  struct Case {
    Bytes reply;
    int exit;
    std::string output;
  };
  // Every case answers the same add_user request, code 10. The text shows the full code in
  // hexadecimal while the exit code is cut: 1326 is 52eh and exits with 46, 1793 is 701h and exits
  // with 1. Code 5 has two texts, one for a refusal in the reply and one for an exchange that
  // ended without a reply.
  const Case cases[] = {
      {ResultReply(10, 0), 0, kSuccess},
      {ResultReply(10, 0x7A), 0x7A, "The function has been completed with error 7ah\n"},
      // The service's refusals, each in words of its own.
      // The exit code keeps the code's low 8 bits.
      {ResultReply(10, 1326), 1326 & 0xFF,
       "The function has been completed with error (52eh): The login was refused: the account "
       "name or the password is wrong\n"},
      {ResultReply(10, 1793), 1793 & 0xFF,
       "The function has been completed with error (701h): The login was refused: the account or "
       "its password has expired\n"},
      {ResultReply(10, 87), 87,
       "The function has been completed with error (57h): The login names no person's account on "
       "this machine\n"},
      {ResultReply(10, 5), 5,
       "The function has been completed with error (5h): Refused: the account is another user's, "
       "or another password is kept for it (change_password changes it)\n"},
      // A code the system's text says well keeps that text.
      {ResultReply(10, 112), 112,
       "The function has been completed with error (70h): There is not enough space on the "
       "disk.\n"},
      // A reply without "-res", or under another code, holds no result.
      {Record(10), 10,
       "The function has been completed with error (ah): The service's reply holds no result\n"},
      {ResultReply(11, 0), 10,
       "The function has been completed with error (ah): The service's reply holds no result\n"},
      // The service closes the exchange unanswered.
      {{}, 5,
       "The function has been completed with error (5h): The service did not answer in time, or "
       "ended the exchange unanswered\n"},
  };
  for (const auto& c : cases) {
    FakeService service({c.reply});
    ASSERT_TRUE(service.IsRunning());
    const ConsoleRun run = Console({"add_user", "-l", "Zoë", "-p", "pw"});
    EXPECT_EQ(run.exit, c.exit) << c.output;
    EXPECT_EQ(run.output, c.output);
  }
}

TEST(ConsoleClient, ListsOneEventOfEachKind) {
  // An event comes back under the code of its own kind, 100, 101 or 102, although the request was
  // 130. Only the error replies below use 130.
  Bytes drive = Record(100);
  AppendField(drive, u"-j", Jobs({u"A", u"B"}));
  AppendField(drive, u"-label", TextValue(u"Clé"));
  AppendField(drive, u"-size", Int64Value(1000));
  AppendField(drive, u"-id", Int64Value(0xABCD1234));

  Bytes timer = Record(101);
  AppendField(timer, u"-j", Jobs({u"A"}));
  // Kind 22 is monthly, and day 32, one past the highest real day, stands for the last day of the
  // month.
  AppendField(timer, u"-period", Eight({22, 32}));
  AppendField(timer, u"-bt", Int64Value(LocalFileTimeOf(2030, 2, 1, 7, 5)));
  // A time of zero means there is none, and the listing leaves its line out. The file event below
  // has a zero -nt too, so it shows no next run.
  AppendField(timer, u"-lt", Int64Value(0));
  // The -bt time is printed as "used from" and this one as "time of next run", both as dd.mm.yyyy
  // hh:mm.
  AppendField(timer, u"-nt", Int64Value(LocalFileTimeOf(2030, 2, 28, 7, 5)));

  Bytes file = Record(102);
  AppendField(file, u"-j", Jobs({u"A"}));
  AppendField(file, u"-path", TextValue(u"/data/in"));
  // Kind 10 counts minutes, so 10 and 15 are printed as "15 minutes".
  AppendField(file, u"-period", Eight({10, 15}));
  AppendField(file, u"-bt", Int64Value(LocalFileTimeOf(2029, 12, 31, 23, 59)));
  AppendField(file, u"-lt", Int64Value(0));
  AppendField(file, u"-nt", Int64Value(0));

  struct Case {
    Bytes reply;
    int exit;
    std::string output;
  };
  const Case cases[] = {
      {drive, 0,
       "When removable drive is connected with next characteristics:\n"
       "\tVolume label is: Clé\n\tVolume size is: 1000\n\tSerial number is: abcd1234h\n"
       "\tfor next jobs:\n\t\tA\n\t\tB\n"},
      {timer, 0,
       "Through the specified period:\n\tperiod of run: the last day of each month\n"
       "\tfor next jobs:\n\t\tA\n\tused from: 01.02.2030 07:05\n"
       "\ttime of next run: 28.02.2030 07:05\n"},
      {file, 0,
       "When file changes are detected for next folder:\n\t\"/data/in\"\n"
       "through the specified period:\n\tperiod of run: 15 minutes\n"
       "\tfor next jobs:\n\t\tA\n\tused from: 31.12.2029 23:59\n"},
      {ResultReply(130, 5), 5,
       "The function has been completed with error (5h): Refused: the account or the event is "
       "another user's\n"},
      {ResultReply(130, 2), 2,
       "The function has been completed with error (2h): No event of yours has that ID, or the "
       "account has not been added to the service (add_user adds it)\n"},
  };
  for (const auto& c : cases) {
    FakeService service({c.reply});
    ASSERT_TRUE(service.IsRunning());
    const ConsoleRun run = Console({"enum_event", "-l", "Zoë", "-p", "pw", "-id", "3"});
    EXPECT_EQ(run.exit, c.exit);
    EXPECT_EQ(run.output, c.output);
    Bytes request = Request(130);
    AppendField(request, u"-id", Int64Value(3));
    // at() throws when no request arrived, which fails the test instead of reading past the end.
    EXPECT_EQ(service.Requests(1).at(0), request);
  }
}

TEST(ConsoleClient, ListsTheIdsOfTheUsersEvents) {
  Bytes ids = ResultReply(131, 0);
  // The ID list is a 16-bit count followed by that many signed 64-bit numbers, here 1 and -3. It
  // is added to a reply that already holds a successful result.
  Bytes list;
  AppendU16(list, 2);
  AppendI64(list, 1);
  AppendI64(list, -3);
  AppendField(ids, u"-id", list);
  struct Case {
    Bytes reply;
    int exit;
    std::string output;
  };
  // A successful result without an ID list means the user has no events: nothing is printed and
  // the exit code is 0. A reply without any result is an error instead, even under the right code.
  const Case cases[] = {
      {ids, 0, "id: 1\nid: -3\n"},
      {ResultReply(131, 0), 0, ""},
      {ResultReply(131, 86), 86,
       "The function has been completed with error (56h): The password is not the one the "
       "service keeps for the account (change_password changes it)\n"},
      {ResultReply(131, 2), 2,
       "The function has been completed with error (2h): The account has not been added to the "
       "service (add_user adds it)\n"},
      {Record(131), 10,
       "The function has been completed with error (ah): The service's reply holds no result\n"},
  };
  for (const auto& c : cases) {
    FakeService service({c.reply});
    ASSERT_TRUE(service.IsRunning());
    const ConsoleRun run = Console({"enum_events_id", "-l", "Zoë", "-p", "pw"});
    EXPECT_EQ(run.exit, c.exit);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(service.Requests(1).at(0), Request(131));
  }
}

// Each refusal of the client's own says what was wrong, the field and the
// value where one was given, and none reaches the service.
TEST(ConsoleClient, CommandsThatFailTheirChecksSayWhyAndContactNobody) {
  struct Case {
    std::vector<std::string> words;
    int exit;
    std::string why;  // after "The function has been completed with error (…h): "
  };
  // A timer command that is complete but for its period, so each case adds only the words under
  // test.
  const std::vector<std::string> timer{"timer_event", "-l", "a", "-p", "b", "-j", "J"};
  // Works on a copy, so the words one case adds do not reach the next.
  const auto with = [&](std::initializer_list<std::string> more) {
    std::vector<std::string> words = timer;
    words.insert(words.end(), more);
    return words;
  };
  const std::string periods =
      "Nm, Nh or Nd with N from 1 to 65535, daily, weekly <1..7> or monthly <1..31 | last>";
  const std::string dates = "a date dd.mm.yyyy from 1970 to 2100";
  const std::string times = "a time hh:mm from 00:00 to 23:59";
  // Missing or unreadable required values exit with 13, values out of range with 11, and so does
  // any bad begin date or time, even one without a value. An option right after -j leaves the job
  // list empty. Three numbers are chosen to wrap into range if cut short: 65537 in 16 bits is 1,
  // 256 in 8 bits is 0, and 67506 in 16 bits is 1970.
  const Case cases[] = {
      {{"add_user"}, 10, "None of the options of add_user was given; brindlevane alone lists them"},
      {{"add_user", "-x", "y"}, 10,
       "None of the options of add_user was given; brindlevane alone lists them"},
      {{"add_user", "-l", "Zoë"}, 13, "The password (-p) is missing"},
      {{"add_user", "-p", "pw", "-l"}, 13, "The login (-l) is given without a value"},
      {{"change_password", "-l", "Zoë", "-p", "new"}, 13, "The old password (-op) is missing"},
      {{"file_event", "-l", "a", "-p", "b", "-j", "-p", "-path", "/p", "-period", "5"}, 13,
       "The job list (-j) names nothing"},
      {{"file_event", "-l", "a", "-p", "b", "-j", "J", "-period", "5"}, 13,
       "The folder (-path) is missing"},
      {with({"-period", "5x"}), 13, "The period (-period) \"5x\" is not " + periods},
      {with({"-period", "weekly"}), 13, "The period (-period) \"weekly\" is not " + periods},
      {with({"-period", "weekly", "9"}), 11,
       "The period (-period) \"weekly 9\" is not " + periods},
      {with({"-period", "0"}), 11, "The period (-period) \"0\" is not " + periods},
      {with({"-period", "65537m"}), 11, "The period (-period) \"65537m\" is not " + periods},
      {{"file_event", "-l", "a", "-p", "b", "-j", "J", "-path", "/p", "-period", "0d"}, 11,
       "The period (-period) \"0d\" is not " + periods},
      {with({"-period", "1", "-d", "31.13.2019"}), 11,
       "The begin date (-d) \"31.13.2019\" is not " + dates},
      // Read as absent, these became today's date and the time now.
      {with({"-period", "1", "-d", "1.1"}), 11, "The begin date (-d) \"1.1\" is not " + dates},
      {with({"-period", "1", "-t", "abc"}), 11, "The begin time (-t) \"abc\" is not " + times},
      {with({"-period", "1", "-t"}), 11, "The begin time (-t) is given without a value"},
      // Kept in fewer bits, these became other values in range.
      {with({"-period", "1", "-t", "256:00"}), 11,
       "The begin time (-t) \"256:00\" is not " + times},
      {with({"-period", "1", "-d", "1.1.67506"}), 11,
       "The begin date (-d) \"1.1.67506\" is not " + dates},
      {with({"-period", "1", "-t", "24:00"}), 11, "The begin time (-t) \"24:00\" is not " + times},
      {with({"-period", "1", "-t", "25:99"}), 11, "The begin time (-t) \"25:99\" is not " + times},
      {{"drive_event", "-l", "a", "-p", "b", "-j", "J"}, 11,
       "A drive event needs one of -label, -size and -id at least"},
  };
  // One service with no replies serves all cases. It has to be running, so that a request sent by
  // mistake would be recorded here rather than end in the error for a missing service.
  FakeService service;
  ASSERT_TRUE(service.IsRunning());
  for (const auto& c : cases) {
    const ConsoleRun run = Console(c.words);
    EXPECT_EQ(run.exit, c.exit) << c.why;
    // The code is printed in lower-case hexadecimal without leading zeros: 10, 11 and 13 become a,
    // b and d.
    EXPECT_EQ(run.output, "The function has been completed with error (" +
                              (std::stringstream() << std::hex << c.exit).str() + "h): " + c.why +
                              "\n");
  }
  EXPECT_TRUE(service.Requests().empty());
}

TEST(ConsoleClient, WithoutAServiceTheOpenErrorComesAtOnce) {
  ScratchFolder scratch;
  // A socket nobody listens on is no service either.
  const std::string deaf = scratch / "deaf.socket";
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // copy() writes no terminating zero. The address was zeroed above and its last byte is left
  // alone, so the path still ends properly.
  deaf.copy(address.sun_path, sizeof address.sun_path - 1);
  // Binding creates the socket file, but without listen() every connection to it is refused. The
  // other path has no file at all, and both must give the same code and text.
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  for (const std::string& path : {scratch / "missing.socket", deaf}) {
    // Set anew for each path and kept until the end of the loop body, so the client started below
    // inherits it.
    ScopedEnvironment socketPath("QUELVAR_SERVICE_SOCKET", path);
    const auto start = std::chrono::steady_clock::now();
    const ConsoleRun run = Console({"enum_events_id", "-l", "a", "-p", "b"});
    EXPECT_EQ(run.exit, 2) << path;
    EXPECT_EQ(run.output,
              "The function has been completed with error (2h): The service is not running: "
              "nothing listens on " + path + "\n");
    // The limit covers the whole run of the program, so a client that kept waiting or retrying for
    // longer would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
  close(fd);
}

}  // namespace
}  // namespace qv::test
