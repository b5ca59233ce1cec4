// Whole-file reads and writes on real files, run inline without a job as the
// profile runner runs them: what each case leaves in the operation, what the
// failure says, and what is on disk afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "engine/operations/LocalFileOperations.h"
#include "framework/core/Globals.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/threads/BackgroundOperation.h"
#include "framework/values/StringObjects.h"
#include "storage/locations/TextLegs.h"
#include "tests/engine/OperationTestSupport.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/LoopRunner.h"
#include "tests/support/Programs.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/UnwrittenFifo.h"

namespace {

using qv::test::NewNode;
using qv::test::ReadFile;
using qv::test::ScratchFolder;
using qv::test::WriteFile;

// PlaceOf returns the message and the failing step in one string. The cases append the step to
// this text, ", rfo::..." for a read and ", wfo::..." for a write; kNotRegular already contains
// it.
constexpr const char* kNotFound = "The system cannot find the file specified. (80070002)";
constexpr const char* kNotRegular =
    "The request is not supported. (80070032), rfo::not_a_regular_file";

// The text is not parsed or checked here, so an odd path such as "a" or "" reaches the operation
// unchanged and has to be refused there.
CTTPtr<CPathBase> PathObject(const std::string& text) {
  CTTPtr<CPathUnparsedPath> path = MakeNewObject<CPathUnparsedPath>();
  path->SetText(text);
  return CTTPtr<CPathBase>(path.Peek());
}

// Gives an empty string when the operation holds no error, so the case tables can use an empty
// place to mean success.
std::string PlaceOf(CSlnSystemOperation& operation) {
  CStdError* error = operation.m_StdErrorPtr.Peek();
  return error ? TextOf(error->GetMember(EATTR_PLACE_CTX_STR)) : std::string();
}

// Any failure of stat counts as absent, and a folder counts as present just as a file does.
bool Exists(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0;
}

// An operation without job under a host that records what it is told.
template <typename Operation>
struct InlineRun {
  // Both members are built by their initialisers before this body runs, so the operation can be
  // set up here. The notify name is the method through which the host hears of the end and fills
  // its finished list.
  explicit InlineRun(const std::string& path) {
    operation->m_spFilePath = PathObject(path);
    operation->m_bRunInline = 1;
    operation->m_DaMethodOnFinishedNotify = CID("M_OnOperationFinished");
  }
  // The operation becomes the host's child before it is told to run, so the host is in place when
  // the end is reported. 4096 is the state of a finished operation. The run is inline, so callers
  // check results straight after this call without pumping a loop.
  void Start() {
    host->ActivateChildSolution(CID("operation"), CSPtr(operation.Peek()));
    operation->SetTargetState(4096);
  }
  // run->x reaches the operation, while run.x reaches the host or this wrapper.
  Operation* operator->() { return operation.Peek(); }

  CTTPtr<COperationHost> host = NewNode<COperationHost>();
  CTTPtr<Operation> operation = NewNode<Operation>();
};

TEST(LocalFileOperations, ReadsOfRealFiles) {
  ScratchFolder scratch;
  const std::string missing = scratch / "missing.xml";
  WriteFile(scratch / "empty.xml", "");
  WriteFile(scratch / "profile.xml", "<profile/>");
  const std::string largest = scratch / "largest";
  const std::string huge = scratch / "huge";
  // truncate sets a size without writing data. 2147483647 is the largest signed 32-bit number.
  // 4294967296 is 2^32, whose low 32 bits are zero, so a size cut to 32 bits would pass for an
  // empty file.
  ASSERT_EQ(qv::test::RunProgram({"truncate", "-s", "2147483647", largest}), 0);
  ASSERT_EQ(qv::test::RunProgram({"truncate", "-s", "4294967296", huge}), 0);
  const struct {
    const char* name;
    std::string path;
    // The flag turns a missing file or folder into a success with the null value. It excuses
    // nothing else: the one-character path, the 4 GiB file, the folder and the device are read
    // with it set and still fail.
    bool missingIsNoError;
    // An empty string here is a real buffer of no bytes, as the 0-byte file gives, and must stay
    // distinct from null.
    std::optional<std::string> data;  // none: the null value
    std::string place;                // empty: no failure
  } cases[] = {
      {"missing, flag set", missing, true, std::nullopt, ""},
      {"missing", missing, false, std::nullopt, std::string(kNotFound) + ", rfo::create_failed"},
      {"missing folder, flag set", scratch / "no/such.xml", true, std::nullopt, ""},
      {"0 bytes", scratch / "empty.xml", false, "", ""},
      {"some bytes", scratch / "profile.xml", false, "<profile/>", ""},
      {"1 character", "a", true, std::nullopt, "Error 4005, rfo::conversion_failed"},
      {"2 GiB less a byte", largest, false, std::nullopt, "Error 8007000e, rfo::outofmem"},
      {"4 GiB", huge, true, std::nullopt, "Error 8007000e, rfo::bigfile"},
      {"a folder", scratch.Path(), true, std::nullopt, std::string(kNotRegular)},
      {"a device", "/dev/null", true, std::nullopt, std::string(kNotRegular)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InlineRun<CSlnIOReadFileOperation> run(c.path);
    run->m_bMissingIsNoError = c.missingIsNoError ? 1 : 0;
    ScopedErrorContext context;
    run.Start();
    // An expected failure belongs in the operation's own error object, so the surrounding context
    // stays empty even for the failing cases.
    EXPECT_FALSE(context.HasError());
    // Failing cases expect null as well, so a failed read may not leave part of the data behind.
    EXPECT_EQ(ByteBufferText(run->GetDataValue()), c.data);
    EXPECT_EQ(PlaceOf(*run.operation.Peek()), c.place);
    // A failure waits for the user's Retry; everything else is done.
    EXPECT_EQ(run->CurrentState(), c.place.empty() ? 4096 : 4095);
    EXPECT_EQ(run->QuestionMessage().Peek() != nullptr, !c.place.empty());
    // The host is not told of an end while a question is open. "missing" without the flag gives
    // state 4095, a question and no notice; "0 bytes" gives 4096, no question and one notice.
    EXPECT_EQ(run.host->finished.size(), c.place.empty() ? 1u : 0u);
  }
}

// A FIFO in the profile's place, which a plain open waits on for a writer.
TEST(LocalFileOperations, AReadOfAFifoEndsAtOnceAndFails) {
  ScratchFolder scratch;
  const std::string fifo = scratch / "default profile.xml";
  InlineRun<CSlnIOReadFileOperation> run(fifo);
  // With the flag set, a FIFO must still be reported as not regular and not pass as a missing
  // file.
  run->m_bMissingIsNoError = 1;
  ScopedErrorContext context;
  EXPECT_TRUE(qv::test::EndsBeforeAWriterComes(fifo, [&] { run.Start(); }));
  EXPECT_EQ(PlaceOf(*run.operation.Peek()), kNotRegular);
  EXPECT_EQ(run->CurrentState(), 4095);
}

TEST(LocalFileOperations, WritesPutTheWholeBufferInPlaceOfTheFile) {
  ScratchFolder scratch;
  // The old content is longer than the empty buffer that replaces it, so leftover bytes would
  // show.
  WriteFile(scratch / "old.xml", "old jobs");
  const struct {
    const char* name;
    std::string path;  // a relative one names a file in the scratch folder
    bool createFolders;
    std::string bytes;
    std::string place;  // empty: written
  } cases[] = {
      {"two missing parents", scratch / "a/b/profile.xml", true, "<profile/>", ""},
      {"no separator after the first character", "top.xml", true, "<top/>", ""},
      {"empty buffer over a file", "old.xml", false, "", ""},
      {"missing folder without the flag", scratch / "c/d.xml", false, "x",
       std::string(kNotFound) + ", wfo::createfile_failed"},
      {"1 character", "e", true, "x", "Error 4005, wfo::conversion_failed"},
  };
  // Relative paths name files in the scratch folder.
  char* kept = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(scratch.Path().c_str()), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InlineRun<CSlnIOWriteFileOperation> run(c.path);
    run->m_bCreateFolders = c.createFolders ? 1 : 0;
    // The empty buffer is set like the others: it asks for a file of 0 bytes, unlike an operation
    // that has no data, which must not write.
    run->SetDataValue(ByteBufferValue(c.bytes));
    ScopedErrorContext context;
    run.Start();
    EXPECT_FALSE(context.HasError());
    EXPECT_EQ(PlaceOf(*run.operation.Peek()), c.place);
    EXPECT_EQ(run->CurrentState(), c.place.empty() ? 4096 : 4095);
    if (c.place.empty()) {
      EXPECT_EQ(ReadFile(c.path), c.bytes);
      struct stat status {};
      ASSERT_EQ(stat(c.path.c_str(), &status), 0);
      // The mask drops the file type bits. The mode is checked for the replaced old.xml as well as
      // for new files: all end readable and writable by the owner alone.
      EXPECT_EQ(status.st_mode & 0777, 0600u);
    } else {
      EXPECT_FALSE(Exists(c.path));
    }
  }
  // Without the flag, the failed write to c/d.xml must not leave its parent folder behind either.
  EXPECT_FALSE(Exists("c"));
  // Nothing but the written files and folders: no temporary file stays.
  std::vector<std::string> names = scratch.Names();
  // Sorted so that the comparison does not depend on the order in which the folder lists its
  // names. "a" is the top of a/b/profile.xml.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "old.xml", "top.xml"}));
  // The working directory belongs to the whole process, so it is put back before the scratch
  // folder goes away and before other tests run.
  EXPECT_EQ(chdir(kept), 0);
  // getcwd allocated this buffer itself because it was given a null one.
  free(kept);
}

TEST(LocalFileOperations, AWriteWithoutDataStopsAndLeavesTheFileAlone) {
  ScratchFolder scratch;
  const std::string target = scratch / "profile.xml";
  WriteFile(target, "<jobs/>");
  // Two ways to have no data: the null value, and an object that is not a byte buffer. Both must
  // stop before the target is touched, since an empty write would wipe the existing file.
  for (const DaValue& data :
       {DaValue(), DaValue(CSPtr(MakeNewObject<CPathUnparsedPath>().Peek()))}) {
    InlineRun<CSlnIOWriteFileOperation> run(target);
    run->SetDataValue(data);
    ScopedErrorContext context;
    run.Start();
    // Unlike a file failure, this one is reported to the surrounding context, under the name of
    // the task's constructor.
    EXPECT_TRUE(HasErrorText(context.ErrorTexts(),
                             "CSlnIOWriteFileOperation::CThreadTaskImpl::CThreadTaskImpl"));
    EXPECT_EQ(run->CurrentState(), 4095);
    EXPECT_EQ(ReadFile(target), "<jobs/>");
    EXPECT_EQ(scratch.Names(), std::vector<std::string>{"profile.xml"});
  }
}

TEST(LocalFileOperations, WithoutAPathNothingRunsAndRetryReadsAgain) {
  InlineRun<CSlnIOReadFileOperation> run("");
  // The constructor has set a path object with empty text; releasing it leaves no path object at
  // all.
  run->m_spFilePath.Release();
  {
    ScopedErrorContext context;
    run.Start();
    EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "CSlnIOReadFileOperation::StartDoingImpl"));
    EXPECT_EQ(run->CurrentState(), 4095);
    // The start failed before a task was made, so there is none to run.
    EXPECT_EQ(run->m_ThreadTaskFuncPtr.Peek(), nullptr);
  }
  ScratchFolder scratch;
  InlineRun<CSlnIOReadFileOperation> named(scratch / "gone.xml");
  ScopedErrorContext context;
  named.Start();
  ASSERT_NE(named->m_StdErrorPtr.Peek(), nullptr);
  EXPECT_EQ(TextOf(named->m_StdErrorPtr->GetMember(EATTR_SRC_FILENAME)), scratch / "gone.xml");
  // Retry reads again; once the file is there the read is done with its bytes.
  WriteFile(scratch / "gone.xml", "back");
  // The answer runs the read again inline, so the new state and the bytes can be checked on the
  // next lines.
  named->OnUserAnswer(kAnswerRetry);
  EXPECT_EQ(named->CurrentState(), 4096);
  EXPECT_EQ(ByteBufferText(named->GetDataValue()), "back");
}

}  // namespace

namespace {

TEST(LocalFileOperations, AJobsWorkerWritesAndReadsBackAndTheClassKeysCreateThem) {
  // The worker needs this global, which the inline runs above do without. It is cleared again at
  // the end of the test.
  CThreadGlobals::Instance().CreateGlobalObject(CBackgroundOperation::ClassKey());
  ScratchFolder scratch;
  const std::string target = scratch / "jobs/profile.xml";
  {
    // The inner block ends the write and its job before the read starts, so the read depends on
    // the disk alone.
    qv::test::OperationUnderJob<CSlnIOWriteFileOperation> write;
    write->m_spFilePath = PathObject(target);
    write->m_bCreateFolders = 1;
    write->SetDataValue(ByteBufferValue("<jobs/>"));
    write.Start();
    // Under a job the work leaves this thread, so the state changes while the loop is pumped and
    // not inside Start.
    ASSERT_TRUE(PumpUntil([&] { return write->CurrentState() == 4096; }));
  }
  qv::test::OperationUnderJob<CSlnIOReadFileOperation> read;
  read->m_spFilePath = PathObject(target);
  read.Start();
  ASSERT_TRUE(PumpUntil([&] { return read->CurrentState() == 4096; }));
  EXPECT_EQ(ByteBufferText(read->GetDataValue()), "<jobs/>");
  SetGlobalObject(CBackgroundOperation::ClassKey(), DaValue());

  for (const CID& key : {CID("C_CSlnIOReadFileOperation"), CID("C_CSlnIOWriteFileOperation")}) {
    const CSPtr made = CreateObjectByClassKey(key);
    ASSERT_TRUE(made) << key.ToString();
    EXPECT_EQ(made->GetClassKey(), key);
  }
}

}  // namespace
