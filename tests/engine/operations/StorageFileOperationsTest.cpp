// Whole files of a storage read into and written from storage buffers on the
// pool, against the fixed-drive backend in a scratch folder, and against fakes
// for what a real folder never answers: a warning, and a value that is no buffer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/operations/StorageFileOperations.h"
#include "framework/core/Globals.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/threads/BackgroundOperation.h"
#include "framework/values/StringObjects.h"
#include "settings/localisation/LocText.h"
#include "tests/engine/OperationTestSupport.h"
#include "tests/engine/StorageOperationTestSupport.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/FakeStorage.h"
#include "tests/support/Files.h"
#include "tests/support/LoopRunner.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SyncBufferSupport.h"

namespace {

using qv::ComPtr;
using qv::test::OperationUnderJob;

// The top bit is clear, so this HRESULT passes as a success while still differing from S_OK.
// ReadItem below reports it for a read that did fill its buffer.
constexpr qv::HRESULT kWarning = 0x0804A0B7;

// A storage whose reads succeed with a warning and that counts its writes.
class CWarningStorage final : public qv::test::FakeSystem<qv::ISyncPhysicalSystem> {
 public:
  // The path argument is ignored and a fixed text is handed out, so the fake can be given a path
  // made by another storage. Detach passes the reference on to the caller, who has to release it.
  qv::HRESULT GetHumanReadablePath(qv::ISyncPathAttribute*, qv::ISyncAttribute** text) override {
    qv::ComPtr<qv::ISyncAttribute> made;
    qv::MakeStringAttribute(NullCID, "srv:share/a.txt", made);
    *text = made.Detach();
    return qv::S_OK;
  }
  qv::HRESULT ReadItem(qv::ISyncPathAttribute*, qv::ISyncBuffer* buffer) override {
    // The three bytes go in before the warning is reported, so the caller gets usable data and a
    // message from the same call.
    buffer->AddBlockAtTail(const_cast<char*>("old"), 3, 1, 0);
    return qv::ReportSyncError(kWarning, "kept the older copy", "fake::read");
  }
  qv::HRESULT WriteItem(qv::ISyncPathAttribute*, qv::ISyncBuffer*) override {
    ++writes;
    return qv::S_OK;
  }
  // Counted so that a test can show that no write arrived; a write to this fake leaves no other
  // trace.
  int writes = 0;
};

std::string BufferText(const DaValue& value) {
  const ComPtr<qv::ISyncBuffer> buffer = qv::QueryAs<qv::ISyncBuffer>(value.GetCom());
  return buffer ? qv::test::Contents(buffer.Get()) : "<none>";
}

class StorageFileOperationsTest : public testing::Test {
 protected:
  void SetUp() override {
    CThreadGlobals::Instance().CreateGlobalObject(CBackgroundOperation::ClassKey());
    storage = qv::test::OpenFolderStorage(folder.Path());
  }
  // The session is closed while the scratch folder still exists, because the fixture's members are
  // destroyed after TearDown. The check covers a SetUp that produced no storage.
  void TearDown() override {
    if (storage) storage->CloseSession(0);
    SetGlobalObject(CBackgroundOperation::ClassKey(), DaValue());
  }
  // Waits for either way a run can come to rest: state 4096 when it is done, or an open question,
  // during which the state stays 4095. Waiting for 4096 alone would leave a failed read pumping
  // until PumpUntil gave up, since nobody answers the question here.
  template <typename Operation>
  static bool Ends(OperationUnderJob<Operation>& run) {
    return PumpUntil([&] { return run->CurrentState() == 4096 || run->QuestionMessage().Peek(); });
  }

  // Declared before the storage, so it is destroyed after it and the storage's last reference goes
  // while the folder is still held.
  qv::test::ScratchFolder folder;
  ComPtr<qv::ISyncPhysicalSystem> storage;
};

TEST_F(StorageFileOperationsTest, AReadFillsANewBufferWithTheWholeFile) {
  qv::test::WriteFile(folder / "a.txt", "contents");
  OperationUnderJob<CSlnIOReadSyncItemOperation> run;
  run->SetPhysicalSystem(storage);
  run->m_spPathAttribute = qv::test::PathIn(storage.Get(), "a.txt");
  // Opened before the start, so an error that the start or the completion leaves on this thread is
  // seen by the check at the end.
  ScopedErrorContext context;
  run.Start();
  ASSERT_TRUE(Ends(run));
  EXPECT_EQ(run->CurrentState(), 4096);
  EXPECT_EQ(run->GetDataValue().Type(), DaValue::kCom);
  EXPECT_EQ(BufferText(run->GetDataValue()), "contents");
  ASSERT_FALSE(run.host->lines.empty());
  EXPECT_EQ(run.host->lines[0].text,
            GetLocText1(CID("msg_reading_file"), run->GetSyncItemDefinition()));
  EXPECT_FALSE(context.HasError());
}

TEST_F(StorageFileOperationsTest, AMissingFileIsDoneWithoutDataOnlyWhenThatIsNoError) {
  for (const bool missingIsNoError : {true, false}) {
    SCOPED_TRACE(missingIsNoError);
    OperationUnderJob<CSlnIOReadSyncItemOperation> run;
    run->SetPhysicalSystem(storage);
    // Nothing in this test writes the metadata file, so both runs ask for a file that is not there
    // and differ in the flag alone.
    run->m_spPathAttribute = qv::test::SpecialPath(storage.Get(), qv::kSpecialPathMetadataFile);
    run->m_bMissingIsNoError = missingIsNoError ? 1 : 0;
    ScopedErrorContext context;
    run.Start();
    ASSERT_TRUE(Ends(run));
    EXPECT_FALSE(run->GetDataValue().IsCom());
    // Holds for both runs: even the failure that leads to a question stays in the operation's own
    // error record and does not reach the caller's context.
    EXPECT_FALSE(context.HasError());
    if (missingIsNoError) {
      EXPECT_EQ(run->CurrentState(), 4096);
      EXPECT_EQ(run->m_StdErrorPtr.Peek(), nullptr);
    } else {
      // The job's rule asks, with the storage's text in the record.
      EXPECT_EQ(run->CurrentState(), 4095);
      EXPECT_EQ(qv::test::QuestionButtons(run.operation.Peek()),
                (std::vector<CID>{COMMAND_SKIP, COMMAND_RETRY}));
      ASSERT_TRUE(run->m_StdErrorPtr.Peek());
      EXPECT_EQ(TextOf(run->m_StdErrorPtr->GetMember(EATTR_MSG_DESC)),
                GetLocText1(CID("msg_err_read"), run->GetSyncItemDefinition()));
      EXPECT_FALSE(TextOf(run->m_StdErrorPtr->GetMember(EATTR_CONFIG_KEY_ID)).empty());
    }
  }
}

TEST_F(StorageFileOperationsTest, AWriteStoresTheBufferAsTheFileAndReadsBack) {
  OperationUnderJob<CSlnIOWriteSyncItemOperation> write;
  write->SetPhysicalSystem(storage);
  write->m_spPathAttribute = qv::test::SpecialPath(storage.Get(), qv::kSpecialPathMetadataFile);
  const ComPtr<qv::ISyncBuffer> buffer = qv::test::BufferOf("<metadata/>");
  // The cast selects the COM form of the value, the same kind that a read hands back as its data.
  write->SetDataValue(DaValue(static_cast<qv::IComUnknown*>(buffer.Get())));
  ScopedErrorContext context;
  write.Start();
  ASSERT_TRUE(Ends(write));
  EXPECT_EQ(write->CurrentState(), 4096);
  // Read from the disk and not through the storage, so a fault shared by the backend's read and
  // write could not hide.
  EXPECT_EQ(qv::test::ReadFile(folder / "_QUELVAR/metadata.xml"), "<metadata/>");
  EXPECT_EQ(write.host->lines.at(0).text,
            GetLocText1(CID("msg_writing_file"), write->GetSyncItemDefinition()));
  EXPECT_FALSE(context.HasError());
}

TEST_F(StorageFileOperationsTest, AWarningOfTheStorageIsALineAndTheReadSucceeds) {
  OperationUnderJob<CSlnIOReadSyncItemOperation> run;
  ComPtr<CWarningStorage> fake(qv::NewComObject<CWarningStorage>());
  run->SetPhysicalSystem(ComPtr<qv::ISyncPhysicalSystem>(fake.Get()));
  // The path comes from the real storage although the fake does the reading; the fake never looks
  // at it.
  run->m_spPathAttribute = qv::test::PathIn(storage.Get(), "a.txt");
  ScopedErrorContext context;
  run.Start();
  ASSERT_TRUE(Ends(run));
  EXPECT_EQ(run->CurrentState(), 4096);
  EXPECT_EQ(BufferText(run->GetDataValue()), "old");
  // The first line is the usual activity line, the second the storage's warning. With severity
  // 2000 it ranks above the 1000 of an activity line and below the 3000 of a failure note.
  ASSERT_EQ(run.host->lines.size(), 2u);
  EXPECT_EQ(run.host->lines[1].text, "kept the older copy");
  EXPECT_EQ(run.host->lines[1].severity, 2000);
  EXPECT_FALSE(context.HasError());
}

TEST_F(StorageFileOperationsTest, AWriteWhoseDataIsNoStorageBufferNeverReachesTheStorage) {
  ComPtr<CWarningStorage> fake(qv::NewComObject<CWarningStorage>());
  // Three ways to be no buffer: an empty value, a string, and a COM object without the buffer
  // interface, for which the fake storage itself serves. The last one shows that being a COM value
  // is not enough.
  const DaValue notBuffers[] = {DaValue(), DaValue(NewStringObject("bytes")),
                                DaValue(static_cast<qv::IComUnknown*>(fake.Get()))};
  for (const DaValue& data : notBuffers) {
    OperationUnderJob<CSlnIOWriteSyncItemOperation> write;
    write->SetPhysicalSystem(ComPtr<qv::ISyncPhysicalSystem>(fake.Get()));
    write->m_spPathAttribute = qv::test::PathIn(storage.Get(), "a.txt");
    write->SetDataValue(data);
    ScopedErrorContext context;
    write.Start();
    // No pumping is needed: the refusal happens within Start, so the error is already in this
    // context and no task was made. The operation is not finished by it and stays at 4095.
    EXPECT_TRUE(context.HasError());
    EXPECT_EQ(write->CurrentState(), 4095);
    EXPECT_EQ(write->m_ThreadTaskFuncPtr.Peek(), nullptr);
  }
  // The one fake serves all three rounds, so this single check covers each of them.
  EXPECT_EQ(fake->writes, 0);
}

}  // namespace
