/*
 * Saves events as files in a scratch data folder, scans the folder to load them again, and builds
 * events straight from hand-made records. Events are compared through the bytes they write, so a
 * field lost or changed on the way shows up. A file holds the same kind of record that the helpers
 * put together field by field, which lets the tests plant valid content under bad names and bad
 * content under valid names. The last test needs no folder, as it hands its records directly to
 * the code that makes events.
 */
#include "service/EventFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "service/ServicePaths.h"
#include "tests/service/FakeService.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

using test::AppendField;
using test::Bytes;
using test::Int64Value;
using test::Record;
using test::TextValue;

std::vector<uint8_t> RecordOf(const ServiceEvent& event) {
  std::vector<uint8_t> record(GetSharedPageSize());
  // The buffer shrinks to the length written, so the unused rest of the page takes no part in
  // comparisons.
  record.resize(event.WriteRecord(record.data(), record.size()));
  return record;
}

// A job list is a 16-bit count followed by that many texts.
Bytes Jobs(std::initializer_list<std::u16string_view> jobs) {
  Bytes value;
  test::AppendU16(value, static_cast<uint16_t>(jobs.size()));
  for (const auto job : jobs) test::AppendText(value, job);
  return value;
}

void WriteFile(const std::string& path, const Bytes& content) {
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before a scan reads it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(content.data()), static_cast<long>(content.size()));
}

class EventFiles : public testing::Test {
 protected:
  std::vector<std::unique_ptr<ServiceEvent>> Events() {
    std::vector<std::unique_ptr<ServiceEvent>> events;
    // The vector must be empty on entry, or the scan returns kEventSetNotEmpty.
    EXPECT_EQ(EnumerateEventFiles(events), 0u);
    return events;
  }

  // Declared before state_, which takes its path from it; members are built in this order and
  // destroyed in reverse.
  test::ScratchFolder scratch_;
  test::ScopedEnvironment state_{"STATE_DIRECTORY", scratch_.Path()};
};

TEST_F(EventFiles, EveryKindRoundTripsUnderItsIdAndUser) {
  Schedule schedule;
  schedule.period = {kMonthly, kLastDayOfMonth};
  schedule.date = DateValue{29, 2, 2024};
  schedule.time = TimeValue{7, 5};
  schedule.begin = 133000000000000000;
  // One more than begin, so that mixing up the two times would show in the record.
  schedule.next = 133000000000000001;
  std::vector<std::unique_ptr<ServiceEvent>> saved;
  // The ids take in both ends of the 16-bit range, -32768 and 32767, and a small negative one. The
  // label has a letter beyond ASCII, and the size of -1 stands for none given.
  saved.push_back(std::make_unique<DriveEvent>(-32768, "1000", std::vector<std::u16string>{u"A", u"{B}"},
                                               u"Clé", -1, 0xABCD1234));
  saved.push_back(std::make_unique<TimerEvent>(-5, "0", std::vector<std::u16string>{u"A"}, schedule));
  saved.push_back(std::make_unique<FileEvent>(32767, "4294967294", std::vector<std::u16string>{u"A"},
                                              u"/data/in", schedule));
  for (const auto& event : saved) {
    ASSERT_EQ(SaveEventFile(*event), 0u);
    struct stat info {};
    const std::string path = GetEventFilePath(event->Id(), event->User());
    ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
    // The mask keeps the set-id and sticky bits too, so the mode must be exactly read and write
    // for the owner.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
  }
  EXPECT_EQ(GetEventFilePath(-5, "0"), scratch_ / "-5_0.event");

  const auto loaded = Events();
  ASSERT_EQ(loaded.size(), 3u);
  // Pairing by index needs the scan to return the events in the order they were saved, which here
  // is also ascending by id.
  for (size_t i = 0; i < loaded.size(); ++i) {
    EXPECT_EQ(loaded[i]->Id(), saved[i]->Id());
    EXPECT_EQ(loaded[i]->User(), saved[i]->User());
    EXPECT_EQ(loaded[i]->GetKind(), saved[i]->GetKind());
    EXPECT_EQ(RecordOf(*loaded[i]), RecordOf(*saved[i]));
  }
  DeleteEventFile(*loaded[1]);
  EXPECT_EQ(Events().size(), 2u);
  std::vector<std::unique_ptr<ServiceEvent>> notEmpty;
  notEmpty.push_back(std::move(saved[0]));
  EXPECT_EQ(EnumerateEventFiles(notEmpty), kEventSetNotEmpty);
}

TEST_F(EventFiles, WhatCannotBeAnEventFileIsSkipped) {
  // A complete drive event record: where a file holds it unchanged and is still skipped, the
  // content is not the reason.
  Bytes good = Record(100);
  AppendField(good, u"-j", Jobs({u"A"}));
  AppendField(good, u"-label", TextValue(u"USB"));
  // 40000 is above the largest 16-bit id, 32767. 05 and 01 are numbers, but not in the form in
  // which an id or a user is written into a name.
  for (const char* name : {"abc_0.event", "5.event", "5_x.event", "40000_0.event", "05_0.event",
                           "5_01.event", "5_0.event.tmp", "5_0.evt", "5_-1.event", "_0.event"})
    WriteFile(scratch_ / name, good);
  Bytes unknownKind = good;
  // The kind is stored low byte first, so this turns 100 into 99 and leaves the fields intact.
  unknownKind[0] = 99;
  WriteFile(scratch_ / "6_0.event", unknownKind);
  WriteFile(scratch_ / "target", good);
  // The link has a valid name and leads to a valid record, so it can only be skipped for being a
  // link.
  ASSERT_EQ(symlink((scratch_ / "target").c_str(), (scratch_ / "7_0.event").c_str()), 0);
  Bytes oversized = good;
  // One byte more than the largest record a shared page can hold.
  oversized.resize(GetSharedPageSize() + 1, 0);
  WriteFile(scratch_ / "8_0.event", oversized);
  ASSERT_EQ(mkdir((scratch_ / "9_0.event").c_str(), 0700), 0);
  WriteFile(scratch_ / "10_0.event", {});
  // The same bytes under a proper name do load, which shows that the record itself is good.
  WriteFile(scratch_ / "11_0.event", good);

  const auto loaded = Events();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0]->Id(), 11);
  EXPECT_EQ(loaded[0]->User(), "0");
}

TEST(ServiceEvents, RecordsWithoutWhatTheirKindNeedsMakeNoEvent) {
  const auto make = [](const Bytes& record) {
    std::unique_ptr<ServiceEvent> event;
    // The kind passed along is read from the record, so the two agree in each case.
    const uint16_t kind = static_cast<uint16_t>(record[0] | record[1] << 8);
    return MakeEventFromRecord(1, "1000", record.data(), record.size(), kind, event);
  };
  // The first byte is the kind of period and the second its number: 1 means every day, while the
  // cases below have 0 days and weekly 8 refused.
  const Bytes period = {kEveryDays, 1, 0, 0, 0, 0, 0, 0};
  struct Case {
    const char* what;
    uint16_t kind;
    std::vector<std::pair<std::u16string, Bytes>> fields;
    uint32_t result;
  };
  // A result of 0 means an event was made, 13 a field that is missing or has a bad value, and 1 an
  // unknown kind. In double quotes, the job A" -s "B would read as "A" -s "B", two jobs with an
  // option between them.
  const Case cases[] = {
      {"drive event", 100, {{u"-j", Jobs({u"A"})}, {u"-size", Int64Value(10)}}, 0},
      {"drive event without characteristics", 100, {{u"-j", Jobs({u"A"})}}, 13},
      {"drive event without jobs", 100, {{u"-label", TextValue(u"x")}}, 13},
      {"timer event", 101, {{u"-j", Jobs({u"A"})}, {u"-period", period}}, 0},
      {"timer event without period", 101, {{u"-j", Jobs({u"A"})}}, 13},
      {"timer event of zero days", 101, {{u"-j", Jobs({u"A"})}, {u"-period", {kEveryDays, 0, 0, 0, 0, 0, 0, 0}}}, 13},
      {"timer event, weekly 8", 101, {{u"-j", Jobs({u"A"})}, {u"-period", {kWeekly, 8, 0, 0, 0, 0, 0, 0}}}, 13},
      // The launcher puts each job in double quotes.
      {"a job with a quote", 101, {{u"-j", Jobs({u"A\" -s \"B"})}, {u"-period", period}}, 13},
      {"a job with a line feed", 101, {{u"-j", Jobs({u"A", u"B\n"})}, {u"-period", period}}, 13},
      {"file event", 102, {{u"-j", Jobs({u"A"})}, {u"-path", TextValue(u"/d")}, {u"-period", period}}, 0},
      {"file event without path", 102, {{u"-j", Jobs({u"A"})}, {u"-period", period}}, 13},
      {"another kind", 99, {{u"-j", Jobs({u"A"})}}, 1},
  };
  for (const auto& c : cases) {
    Bytes record = Record(c.kind);
    for (const auto& [name, value] : c.fields) AppendField(record, name, value);
    EXPECT_EQ(make(record), c.result) << c.what;
  }
  // A request record also carries the login, which the event does not keep.
  Bytes request = Record(101);
  AppendField(request, u"-l", TextValue(u"me"));
  AppendField(request, u"-p", TextValue(u"secret"));
  AppendField(request, u"-j", Jobs({u"A"}));
  AppendField(request, u"-period", period);
  std::unique_ptr<ServiceEvent> event;
  // The login fields must not make the record fail; they are left out of the event.
  ASSERT_EQ(MakeEventFromRecord(3, "1000", request.data(), request.size(), 101, event), 0u);
  const auto record = RecordOf(*event);
  // Texts in a record are UTF-16, so the bytes are searched as 16-bit units.
  EXPECT_EQ(std::u16string_view(reinterpret_cast<const char16_t*>(record.data()), record.size() / 2)
                .find(u"secret"),
            std::u16string_view::npos);
}

}  // namespace
}  // namespace qv
