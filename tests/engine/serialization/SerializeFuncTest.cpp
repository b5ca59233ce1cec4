// The serialization task over real files: loads in each form, the form kept
// for the next save, empty and damaged files, and the hand-over of workers.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "engine/job/SlnDoAssocSync.h"
#include "engine/serialization/SlnSerializeFunc.h"
#include "framework/core/Globals.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/threads/BackgroundOperation.h"
#include "framework/values/StringObjects.h"
#include "framework/values/TypeBytebuf.h"
#include "settings/documents/XMLFiles.h"
#include "storage/locations/TextLegs.h"
#include "tests/engine/OperationTestSupport.h"
#include "tests/support/ErrorTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/LoopRunner.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SyncBufferSupport.h"

namespace qv::test {
namespace {

// The task gets this key as its finished notice, and Run waits for the host to have recorded that
// notice.
constexpr CID M_OnSerialized("M_OnSerialized");

// The whole file read, or written with the given bytes, on a worker.
class CWholeFileTask final : public CBackgroundTask {
 public:
  // The optional content picks the direction: with a value Run writes it, even when it is an empty
  // string, and without one it reads the file into m_Bytes.
  CWholeFileTask(std::string path, std::optional<std::string> content)
      : m_Path(std::move(path)), m_Content(std::move(content)) {}
  void Run() override {
    if (m_Content) {
      std::ofstream out(m_Path, std::ios::binary | std::ios::trunc);
      out << *m_Content;
      // The flush comes before the result is set, and a stream that failed to open or to write
      // also tests false here, so every failure on this path ends as E_FAIL.
      SetResult(out.flush() ? S_OK : E_FAIL);
      return;
    }
    std::ifstream in(m_Path, std::ios::binary);
    if (!in) return SetFailure(static_cast<HRESULT>(0x80070002), "no such file");
    m_Bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    SetResult(S_OK);
  }
  // Filled on the worker thread and read by the operation only once the body has finished, so it
  // needs no lock.
  std::string m_Bytes;

 private:
  std::string m_Path;
  std::optional<std::string> m_Content;
};

// Takes the bytes out of either form a document can travel in: a byte buffer is copied by pointer
// and size, a block buffer goes through Contents. A value that is neither gives an empty string,
// the same as an empty document.
std::string BytesOf(const DaValue& data) {
  if (auto* buffer = dynamic_cast<CTypeBytebuf*>(data.GetPtr())) {
    const void* bytes = nullptr;
    uint64_t size = 0;
    buffer->GetHwBuf(bytes, size);
    return std::string(static_cast<const char*>(bytes), size);
  }
  const auto blocks = QueryAs<ISyncBuffer>(data.GetCom());
  return blocks ? Contents(blocks.Get()) : std::string();
}

DaValue ByteBufferOf(const std::string& bytes) {
  CSPtr buffer = CreateObjectByClassKey(CTypeBytebuf::ClassKey());
  auto* typed = static_cast<CTypeBytebuf*>(buffer.Get());
  // An empty input skips the allocation and hands over the buffer as it was created, which is what
  // the read of an empty file delivers.
  if (!bytes.empty())
    std::memcpy(typed->CreateHwBufBySize(bytes.size()), bytes.data(), bytes.size());
  return DaValue(buffer);
}

// A file operation that moves the whole file on a worker of the pool; a read
// hands its bytes over as a byte buffer, or as blocks like a storage does.
template <int32_t kInput>
class CWholeFileOperation : public CSlnIOFileOperation {
 public:
  int32_t IsInputTask() override { return kInput; }
  // Counts the call before BeginRun may turn it down, so starts tells how often the operation was
  // asked to start, not how often a body ran.
  void StartDoingImpl() override {
    ++starts;
    if (!BeginRun()) return;
    std::optional<std::string> content;
    // Only a write takes bytes from m_DaData, and they are copied here, before the task is handed
    // over, so the worker thread never touches the value. For a read the content stays without a
    // value, which is what makes the task read.
    if (!kInput) content = BytesOf(m_DaData);
    RunThreadTask(std::make_unique<CWholeFileTask>(GetSyncItemDefinition(), content));
  }
  void OnAfterThreadTaskFinishedImpl() override {
    const auto* body = ThreadTaskBodyAs<CWholeFileTask>();
    // A failed body goes to the error handling and returns early, so m_DaData is not replaced and
    // the done state is not set here.
    if (Failed(body->Result())) {
      HandleOperationError(*body, 1);
      return;
    }
    if (kInput)
      m_DaData = asBlocks ? DaValue(BufferOf(body->m_Bytes).Get()) : ByteBufferOf(body->m_Bytes);
    // The state changes last: whoever reacts to the done state must already find the bytes in
    // m_DaData.
    SetCurrentState(kOperationDone);
  }

  // Matters for reads only: it picks between block buffer and byte buffer for the bytes handed
  // over.
  bool asBlocks = false;
  // Lets a test see whether a repeated request reached the worker a second time.
  int starts = 0;
};
using CReadWholeFile = CWholeFileOperation<1>;
using CWriteWholeFile = CWholeFileOperation<0>;

CTTPtr<CUnivList> Names(std::initializer_list<const char*> names) {
  CTTPtr<CUnivList> list(CreateObjectByClassKey(CUnivList::ClassKey()));
  for (const char* name : names) list->AddTail(DaValue(NewStringObject(name)));
  return list;
}

// A null object and an object of another class both give an empty vector, so a test that must tell
// a missing object from an empty list has to check the pointer itself.
std::vector<std::string> NamesIn(const CSPtr& object) {
  std::vector<std::string> names;
  auto* list = dynamic_cast<CUnivList*>(object.Get());
  if (!list) return names;
  // GetNext returns the element and moves the position on, so the loop has no step of its own and
  // ends when the position runs out.
  for (Position at = list->GetHeadPosition(); at;) {
    std::string text;
    GetStringObjectText(list->GetNext(at), text);
    names.push_back(text);
  }
  return names;
}

// Reads the form from the header of the bytes on disk, independently of what the task believes it
// wrote. The offset is demanded by the parser and dropped here.
int FormOfFile(const std::string& path) {
  const std::string bytes = ReadFile(path);
  size_t offset = 0;
  return CXMLSerializerDefinition::ParsePackedHeader(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                     bytes.size(), offset);
}

// Puts a serialization task under a host that records finished children. A test makes a worker for
// a path and passes it to Run, which starts the task and pumps the loop until the host has heard
// from it.
class SerializeFuncTest : public ::testing::Test {
 protected:
  SerializeFuncTest() {
    // The global background operation has to exist before any worker starts, since the bodies run
    // on its pool.
    CThreadGlobals::Instance().CreateGlobalObject(CBackgroundOperation::ClassKey());
    task->m_DaMethodOnFinishedNotify = DaValue(M_OnSerialized);
    host->ActivateChildSolution(DaValue(CID("m_spSerializeMetadata")), CSPtr(task.Peek()));
  }
  ~SerializeFuncTest() override {
    // The task leaves the tree before the background operation is dropped from the global objects,
    // so the nodes are taken down while the pool is still there.
    host->RemoveAllChildSolutions();
    SetGlobalObject(CBackgroundOperation::ClassKey(), DaValue());
  }

  template <typename Operation>
  CTTPtr<CSlnIOOperation> Worker(const std::string& path, bool asBlocks = false) {
    CTTPtr<Operation> worker = NewNode<Operation>();
    CTTPtr<CPathUnparsedPath> leg(CreateObjectByClassKey(CPathUnparsedPath::ClassKey()));
    leg->SetText(path);
    worker->m_spFilePath = CTTPtr<CPathBase>(leg.Peek());
    // All workers of a test share the thread criterion of the one job.
    worker->m_wpThreadContext.Assign(job->m_ThreadCriterionPtr.Peek());
    worker->asBlocks = asBlocks;
    return CTTPtr<CSlnIOOperation>(worker.Peek());
  }
  // Runs the task with the worker until it tells its owner it finished.
  bool Run(const CTTPtr<CSlnIOOperation>& worker) {
    // The count is taken before the start, so a notice left by an earlier run of the same test
    // cannot end the wait.
    const size_t before = host->finished.size();
    task->SetTargetStateDone(worker);
    // Three things must hold: the notice came before the pump gave up, it came from this task, and
    // the task stands at 4096 by then.
    return PumpUntil([&] { return host->finished.size() > before; }) &&
           host->finished.back() == task.Peek() && task->CurrentState() == 4096;
  }

  // Members are destroyed in reverse order after the destructor body: task, host and job first,
  // then the error context, and the scratch folder last.
  ScratchFolder folder;
  ScopedErrorContext context;
  CTTPtr<CSlnDoAssocSync> job{CreateObjectByClassKey(CSlnDoAssocSync::ClassKey())};
  CTTPtr<COperationHost> host = NewNode<COperationHost>();
  CTTPtr<CSlnSerializeFunc> task{CreateObjectByClassKey(CSlnSerializeFunc::ClassKey())};
};

// The form is the number that the header parser returns and that m_nFormatType keeps. The flag
// covers both directions: how the loaded bytes arrive, and whether the later save uses stream
// output.
struct FormCase {
  int form;
  bool asBlocks;
};

// GoogleTest finds this overload by its name and uses it to describe the parameter in failure
// messages.
void PrintTo(const FormCase& c, std::ostream* out) {
  *out << "form " << c.form << (c.asBlocks ? " from blocks" : " from a byte buffer");
}

class DocumentForms : public SerializeFuncTest, public ::testing::WithParamInterface<FormCase> {};

TEST_P(DocumentForms, ADocumentLoadsAndTheNextSaveKeepsItsForm) {
  const FormCase& c = GetParam();
  const std::string stored = folder / "stored.xml";
  ASSERT_TRUE(
      SaveObjectTreeToFile(stored, DaValue(CSPtr(Names({"alpha", "beta"}).Peek())), c.form));
  ASSERT_EQ(FormOfFile(stored), c.form);
  // Starts from a form the file does not have (2 for form 1, and 1 for forms 2 and 3), so the
  // match after the load can only come from the file.
  task->m_nFormatType = c.form == 1 ? 2 : 1;

  ASSERT_TRUE(Run(Worker<CReadWholeFile>(stored, c.asBlocks)));
  EXPECT_EQ(task->m_StdErrorPtr.Peek(), nullptr);
  EXPECT_EQ(NamesIn(task->GetDataObject()), (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_EQ(task->m_nFormatType, c.form);
  // The task lets go of its worker at the end, which leaves it free to take the writing one below.
  EXPECT_EQ(task->m_spSlnWorkHorse.Peek(), nullptr);

  const std::string saved = folder / "saved.xml";
  // Other content than the stored file, so the reread cannot pass on the old names. The form is
  // not set again and has to survive the change of object.
  task->SetDataObject(CSPtr(Names({"gamma"}).Peek()));
  task->m_bStreamOutput = c.asBlocks ? 1 : 0;
  ASSERT_TRUE(Run(Worker<CWriteWholeFile>(saved)));
  EXPECT_EQ(task->m_StdErrorPtr.Peek(), nullptr);
  EXPECT_EQ(FormOfFile(saved), c.form);
  DaValue reread;
  ASSERT_TRUE(LoadObjectTreeFromFile(saved, reread, DocumentSource::Outside));
  EXPECT_EQ(NamesIn(reread.GetSPtr()), (std::vector<std::string>{"gamma"}));
  EXPECT_FALSE(context.HasError());
}

// Form 1 is tried from a byte buffer only, form 3 from blocks only, and form 2 both ways.
INSTANTIATE_TEST_SUITE_P(Forms, DocumentForms,
                         ::testing::Values(FormCase{1, false}, FormCase{2, false},
                                           FormCase{2, true}, FormCase{3, true}),
                         [](const ::testing::TestParamInfo<FormCase>& param) {
                           // Becomes part of the test name, for example Form2Blocks, and has to be
                           // unique within the suite; the form alone would repeat for the two
                           // cases of form 2.
                           return "Form" + std::to_string(param.param.form) +
                                  (param.param.asBlocks ? "Blocks" : "Bytes");
                         });

TEST_F(SerializeFuncTest, AnEmptyFileEndsWithNeitherErrorNorObject) {
  const std::string empty = folder / "empty.xml";
  WriteFile(empty, "");
  // An object is in place beforehand, so the null after the first run shows that an empty file
  // clears it rather than leaving the old one. The second run, with blocks, starts from that null.
  task->SetDataObject(CSPtr(Names({"left over"}).Peek()));
  for (const bool asBlocks : {false, true}) {
    SCOPED_TRACE(asBlocks ? "blocks" : "byte buffer");
    ASSERT_TRUE(Run(Worker<CReadWholeFile>(empty, asBlocks)));
    EXPECT_EQ(task->m_StdErrorPtr.Peek(), nullptr);
    EXPECT_EQ(task->GetDataObject().Get(), nullptr);
  }
  EXPECT_FALSE(context.HasError());
}

TEST_F(SerializeFuncTest, ADamagedFileLeavesTheReadersErrorWithThePathInTheTask) {
  const std::string damaged = folder / "damaged.xml";
  // The text breaks off inside a tag, after an opening that names a class, so the failure arises
  // in the middle of reading.
  WriteFile(damaged, "<?xml version=\"1.0\"?><f c=\"C_CUnivList\"><i");
  const CTTPtr<CSlnIOOperation> worker = Worker<CReadWholeFile>(damaged);
  // Holds its own reference to the path object, so the comparison below stays valid whatever the
  // task does with the worker.
  const CSPtr path(static_cast<CSlnIOFileOperation*>(worker.Peek())->m_spFilePath.Peek());
  ASSERT_TRUE(Run(worker));
  EXPECT_EQ(task->GetDataObject().Get(), nullptr);
  ASSERT_NE(task->m_StdErrorPtr.Peek(), nullptr);
  // Compares identity, not text: the error must carry the very path object of the worker.
  EXPECT_EQ(task->m_StdErrorPtr->GetMember(EATTR_MSG_DESC).GetPtr(), path.Get());
  // The error is kept in the task only; nothing may remain in the thread's error context.
  EXPECT_FALSE(context.HasError());
}

TEST_F(SerializeFuncTest, TheSameWorkerOnItsWayIsLeftAloneAndAnotherReplacesIt) {
  const std::string stored = folder / "stored.xml";
  ASSERT_TRUE(SaveObjectTreeToFile(stored, DaValue(CSPtr(Names({"one"}).Peek())), 2));
  const CTTPtr<CSlnIOOperation> first = Worker<CReadWholeFile>(stored);
  task->SetTargetStateDone(first);
  // The loop is not pumped between the two calls, so the worker's completion has not been served
  // and it still counts as on its way.
  task->SetTargetStateDone(first);
  EXPECT_EQ(static_cast<CReadWholeFile*>(first.Peek())->starts, 1);
  const CTTPtr<CSlnIOOperation> second = Worker<CReadWholeFile>(stored);
  task->SetTargetStateDone(second);
  EXPECT_EQ(first.Peek()->CurrentState(), 0) << "the old worker is deactivated";
  EXPECT_EQ(task->m_spSlnWorkHorse.Peek(), second.Peek());
  // Pumps directly instead of using Run, which would hand the worker over once more.
  ASSERT_TRUE(PumpUntil([&] { return task->CurrentState() == 4096; }));
  EXPECT_EQ(NamesIn(task->GetDataObject()), (std::vector<std::string>{"one"}));
  EXPECT_FALSE(context.HasError());
}

TEST_F(SerializeFuncTest, NoticesFromAnyoneButTheWorkerAreRefused) {
  // The list names the method but carries no PR_Sender, so the notice has to be refused before any
  // comparison with the worker.
  DaValueList noSender{M_OnWorkHorseFinished}, out;
  Invoke(task.Peek(), noSender, out);
  EXPECT_TRUE(context.HasError());
  EXPECT_EQ(context.ErrorTexts(), std::vector<std::string>{"PR_Sender parameter is not supplied"});
  // The error is released after each step; otherwise the next HasError would be true because of
  // the previous one.
  context.ReleaseError();

  // The host is a valid object, yet not the task's worker, so this reaches the check of who sent
  // the notice.
  Invoke1(task.Peek(), M_OnWorkHorseFinished, PR_Sender, DaValue::Strong(host.Peek()));
  ASSERT_TRUE(context.HasError());
  EXPECT_NE(context.ErrorTexts().front().find("CSlnSerializeFunc::MOnWorkHorseFinished"),
            std::string::npos);
  context.ReleaseError();

  // A null worker is refused with an error as well.
  task->SetTargetStateDone(CTTPtr<CSlnIOOperation>());
  ASSERT_TRUE(context.HasError());
  EXPECT_NE(context.ErrorTexts().front().find("CSlnSerializeFunc::SetTargetStateDone"),
            std::string::npos);
}

TEST_F(SerializeFuncTest, ALateNoticeOfTheWorkerIsIgnoredOnceTheTaskEnded) {
  const std::string stored = folder / "stored.xml";
  ASSERT_TRUE(SaveObjectTreeToFile(stored, DaValue(CSPtr(Names({"one"}).Peek())), 1));
  const CTTPtr<CSlnIOOperation> worker = Worker<CReadWholeFile>(stored);
  task->SetTargetStateDone(worker);
  // The task is ended by hand while the worker's completion is still waiting for the loop.
  task->SetCurrentState(4096);
  // Waits for the worker, not the task, which already stands at 4096. Only after the worker is
  // done does the missing object below prove that its result was not taken over.
  ASSERT_TRUE(PumpUntil([&] { return worker.Peek()->CurrentState() == 4096; }));
  EXPECT_EQ(task->GetDataObject().Get(), nullptr);
  EXPECT_FALSE(context.HasError());
}

}  // namespace
}  // namespace qv::test
