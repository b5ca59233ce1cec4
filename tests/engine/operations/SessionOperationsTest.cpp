// Opening and closing a folder's session on the pool: a scripted backend in
// the fixed drive's place answers what real folders never do (renewed
// sign-in, refused sign-in, the backup service's refusal, progress while
// applying changes), and the real local archive storage shows its close.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/concrete/SlnConcreteItem.h"
#include "engine/concrete/SlnConcreteItems.h"
#include "engine/controller/SlnDoItemSync.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/operations/SessionOperations.h"
#include "framework/containers/UnivOrderedMap.h"
#include "framework/core/FuncCallback.h"
#include "framework/core/Globals.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/threads/BackgroundOperation.h"
#include "framework/values/StringObjects.h"
#include "settings/localisation/LocText.h"
#include "storage/StorageResults.h"
#include "storage/backend/SyncBackendObject.h"
#include "storage/locations/CombinedPath.h"
#include "storage/locations/PathDefinitions.h"
#include "storage/locations/TextLegs.h"
#include "tests/engine/operations/OperationTestSupport.h"
#include "tests/engine/operations/StorageOperationTestSupport.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/FakeStorage.h"
#include "tests/support/Files.h"
#include "tests/support/LoopRunner.h"
#include "tests/support/NotImplementedStorage.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SyncBufferSupport.h"

namespace {

using qv::ComPtr;
using qv::HRESULT;
using qv::test::kAccessDenied;

// The top bit is set, which makes this a failure code; the cast is needed because the literal does
// not fit a signed 32-bit number.
constexpr HRESULT kServiceRefusal = static_cast<HRESULT>(0x8804A203);

// What the scripted backend answers and what it was given.
struct Script {
  int32_t type = 1;
  // Must not become empty, since OpenSession reads the front. With {refusal, S_OK} the first open
  // is refused and the second and later ones succeed.
  std::deque<HRESULT> opens{qv::S_OK};  // the last one repeats
  const char* information = nullptr;
  HRESULT close = qv::S_OK;
  // At 0 the backend reports progress when it closes, as one that applies recorded changes at that
  // point.
  int32_t policy = 1;
  // stopAnswers adds up what the progress reports return, so 0 means that no report was answered
  // with a stop.
  int creations = 0, legs = 0, openCalls = 0, stopAnswers = 0;
  std::vector<CID> attributes;
};
// Global because the backend is made through a plain function pointer, which can carry no state.
// SetUp resets it for each test.
Script g_script;

// Overrides just the calls that a session's opening and closing need; the rest stays with the
// not-implemented base.
class CScriptedBackend final
    : public qv::test::CNotImplementedStorage<qv::CSyncBackendObject<qv::ISyncPhysicalSystem>> {
 public:
  static HRESULT Create(qv::ISyncPhysicalSystem** created) {
    ++g_script.creations;
    auto* made = qv::NewComObject<CScriptedBackend>();
    if (!made) return qv::E_OUTOFMEMORY;
    // This reference is the caller's.
    made->AddRef();
    *created = made;
    return qv::S_OK;
  }
  HRESULT GetExplicitType(int32_t* type) override {
    *type = g_script.type;
    return qv::S_OK;
  }
  // Counts the parts of the path it is given, so a test can tell whether a retry describes the
  // path a second time.
  HRESULT AddLegToPathDefinition(const char*, qv::ISyncAttributeMap*) override {
    ++g_script.legs;
    return qv::S_OK;
  }
  HRESULT OpenSession(qv::ISyncItemCharacteristics**, qv::ISyncAttribute** information) override {
    ++g_script.openCalls;
    qv::SyncPosition at = nullptr;
    // Cleared so that the list shows the latest attempt alone.
    g_script.attributes.clear();
    // The backend is itself the attribute map that the operation fills before opening, so it walks
    // its own entries. GetNextAssoc moves the position on, and a null position ends the walk.
    for (GetHeadPosition(&at); at;) {
      CID key;
      ComPtr<qv::ISyncAttribute> value;
      if (GetNextAssoc(&at, &key, value.Out()) != qv::S_OK) break;
      g_script.attributes.push_back(key);
    }
    const HRESULT result = g_script.opens.front();
    // The last answer is kept, so it repeats for further opens.
    if (g_script.opens.size() > 1) g_script.opens.pop_front();
    if (g_script.information && information) {
      ComPtr<qv::ISyncAttribute> text;
      qv::MakeStringAttribute(NullCID, g_script.information, text);
      *information = text.Detach();
    }
    // Anything but S_OK is reported with a text, including success statuses such as a renewed
    // sign-in. That is how a warning gets its words.
    return result == qv::S_OK ? result
                              : qv::ReportSyncError(result, "the backend's own text", "fake::open");
  }
  HRESULT CloseSession(int32_t) override {
    // The reports repeat a value and stop at 90 of 100, so a step of zero occurs and the final
    // tenth is left for the operation to add on completion.
    if (g_script.policy == 0)
      for (uint64_t done : {10, 10, 40, 90}) g_script.stopAnswers += FireProgress(100, done);
    return g_script.close == qv::S_OK
               ? qv::S_OK
               : qv::ReportSyncError(g_script.close, "cannot close", "fake::close");
  }
  HRESULT GetSpecialPath(int32_t, qv::ISyncPathAttribute** path) override {
    // The caller gets a raw pointer to a shared root, so it needs a reference of its own.
    m_spRoot->AddRef();
    *path = m_spRoot.Get();
    return qv::S_OK;
  }
  int32_t AcceptanceChangesPolicy() override { return g_script.policy; }

 private:
  ComPtr<qv::test::CTestRoot> m_spRoot = qv::test::NewRoot({"share"});
};

// A folder tree as the session operations see their owner: its document and its job.
class CSessionOwner final : public CSlnConcreteItem {
  QV_DECLARE_CLASS(CSessionOwner, CSlnConcreteItem)
 public:
  CTTPtr<CSyncTreeDoc> GetTreeDoc() override { return document; }
  // False while no storage is set, which is how a folder that has not been opened looks to the
  // job.
  bool GetPhysicalSystem(ComPtr<qv::ISyncPhysicalSystem>& made) override {
    made = storage;
    return static_cast<bool>(storage);
  }
  CTTPtr<CSlnDoAssocSync> GetAssocSync() const {
    // The cast is unchecked: SetUp must have assigned a CSlnDoAssocSync first.
    return CTTPtr<CSlnDoAssocSync>(static_cast<CSlnDoAssocSync*>(job.Get()));
  }
  void AddUserMessage(const CSPtr& message, int32_t) override {
    auto* line = static_cast<CUserMessage*>(message.Get());
    std::string text;
    // The text is fetched on arrival, so tests can compare plain strings and severities later.
    GetStringObjectText(InvokeGet(line, M_GetMessageText), text);
    lines.push_back({text, line->m_Severity});
  }
  CTTPtr<CSyncTreeDoc> document;
  // The job already holds the owner through its tree of children, so the way back is a CWPtr and
  // not another CTTPtr.
  CWPtr job;
  ComPtr<qv::ISyncPhysicalSystem> storage;  // once opened
  std::vector<qv::test::RecordedLine> lines;
};
QV_REGISTER_CLASS(CSessionOwner)
QV_REGISTER_OPERATION_PARENT(CSessionOwner)

class SessionOperationsTest : public testing::Test {
 protected:
  void SetUp() override {
    g_script = Script();
    // The creator table is shared by the whole process, so the real fixed-drive creator is saved
    // here and put back in TearDown. A local path then leads to the scripted backend, whatever
    // type the script makes it claim.
    m_Saved = qv::GetBackendCreator(1);
    qv::SetBackendCreator(1, &CScriptedBackend::Create);
    CThreadGlobals::Instance().CreateGlobalObject(CBackgroundOperation::ClassKey());
    // Made as the derived test class but held through its base, the type that the operations see.
    job = CTTPtr<CSlnDoAssocSync>(qv::test::NewNode<qv::test::CJobWithOpenSessions>().Peek());
    owner = qv::test::NewNode<CSessionOwner>();
    owner->job.Assign(job.Peek());
    owner->document = MakeNewObject<CSyncTreeDoc>();
    // The owner is the job's tree: the job finds it when it shares out the bytes left.
    rootItem = MakeNewObject<CSlnDoItemSync>();
    rootItem->m_SlnDoAssocSyncWPtr.Assign(job.Peek());
    job->ActivateChildSolution(DaValue(CID("root")), CSPtr(rootItem.Peek()));
    // The child is activated under the member's own name, which fills m_SlnConcreteItemsPtr. The
    // next statement goes through that pointer, so this order must stay.
    rootItem->ActivateChildSolution(DaValue(CID("m_SlnConcreteItemsPtr")),
                                    CSPtr(MakeNewObject<CSlnConcreteItems>().Peek()));
    rootItem->m_SlnConcreteItemsPtr->ActivateChildSolution(DaValue(CID("tree")),
                                                           CSPtr(owner.Peek()));
    // Two folders is the usual job; the test of skipping raises the number.
    SetFolders(2);
  }
  void TearDown() override {
    // Takes the tree apart first, so the operations are let go before the creator and the
    // background global are.
    job->RemoveAllChildSolutions();
    qv::SetBackendCreator(1, m_Saved);
    SetGlobalObject(CBackgroundOperation::ClassKey(), DaValue());
  }

  // The entries are empty documents, because what matters is how many folders the job has.
  void SetFolders(int count) {
    CTTPtr<CUnivOrderedMap> folders = MakeNewObject<CUnivOrderedMap>();
    for (int i = 0; i < count; ++i) folders->AddTail(DaValue(MakeNewObject<CSyncSuperTreeDoc>()));
    job->m_SuperTreesPtr = CSPtr(folders.Peek());
  }
  // Splits the text into a device and the rest, stores both in the owner's document and returns
  // the combined root. The document is changed on purpose, so that it agrees with the path the
  // session opens.
  CSPtr RootOf(const std::string& path) {
    CSyncTreeDoc* document = owner->document.Peek();
    CPathBasePtr device, rest;
    EXPECT_TRUE(CFuncPathDefinitions::CreatePathFromString(path, device, rest));
    document->m_TreeStorePathPtr = device;
    document->m_PathFromTreeStorePtr = rest;
    CTTPtr<CCombinedPath> root;
    EXPECT_TRUE(document->CreateTreeRootPath(root));
    return CSPtr(root.Peek());
  }
  // Gives the operation the job's thread context and the owner as parent before setting the target
  // that starts it. The wait ends on completion or on a question, so a caller has to check the
  // state to know which it was.
  template <typename Operation>
  CTTPtr<Operation> Start(CTTPtr<Operation> operation) {
    operation->m_wpThreadContext.Assign(job->m_ThreadCriterionPtr.Peek());
    owner->ActivateChildSolution(CID("operation"), CSPtr(operation.Peek()));
    operation->SetTargetState(4096);
    EXPECT_TRUE(PumpUntil(
        [&] { return operation->CurrentState() == 4096 || operation->QuestionMessage().Peek(); }));
    return operation;
  }
  // Makes a new operation on each call, so a test can open several sessions with different
  // scripts.
  CTTPtr<CSlnCreateSession> Open() {
    CTTPtr<CSlnCreateSession> session = qv::test::NewNode<CSlnCreateSession>();
    session->m_spRootPathDefinition = RootOf(folder.Path());
    return Start(session);
  }
  // Empty when there is no error object, so a missing error fails a comparison instead of
  // crashing.
  std::string Message(CSlnSystemOperation& operation, const CID& attribute) {
    return operation.m_StdErrorPtr.Peek() ? TextOf(operation.m_StdErrorPtr->GetMember(attribute))
                                          : std::string();
  }
  bool HasLine(const std::string& text, int32_t severity) {
    for (const auto& line : owner->lines)
      if (line.text == text && line.severity == severity) return true;
    return false;
  }

  ScopedErrorContext context;
  qv::BackendCreator m_Saved = nullptr;
  qv::test::ScratchFolder folder;
  CTTPtr<CSlnDoAssocSync> job;
  CTTPtr<CSlnDoItemSync> rootItem;
  CTTPtr<CSessionOwner> owner;
};

TEST_F(SessionOperationsTest, AnOpeningGivesTheStorageTheJobsSettingsAndLogsWhatItSaid) {
  // The cast gives both list entries the type const char*; a bare nullptr would have a type of its
  // own and the list would not compile.
  for (const char* information : {"Welcome to srv", static_cast<const char*>(nullptr)}) {
    g_script.information = information;
    // The first round's lines would otherwise satisfy the checks of the second.
    owner->lines.clear();
    CTTPtr<CSlnCreateSession> session = Open();
    ASSERT_EQ(session->CurrentState(), 4096);
    EXPECT_EQ(session->m_bSucceeded, 1);
    EXPECT_TRUE(session->GetPhysicalSystem());
    // The whole list is compared, so any further attribute handed to the storage fails the test
    // too.
    EXPECT_EQ(g_script.attributes, std::vector<CID>{qv::kSessionAssociationID});
    const std::string item = session->GetSyncItemDefinition();
    EXPECT_TRUE(HasLine(GetLocText1(CID("msg_reading_drive_info"), item), 1000));
    // With a text from the backend the line quotes it; without one a different message is used, so
    // no line ends in an empty quotation.
    EXPECT_TRUE(HasLine(information ? GetLocText2(CID("log_info_session_opened"), item, information)
                                    : GetLocText1(CID("log_session_opened"), item),
                        1000));
    EXPECT_FALSE(context.HasError());
  }
}

TEST_F(SessionOperationsTest, RenewedSignInIsKeptQuietlyAndOtherStatusesAreWarnings) {
  g_script.opens = {qv::kSyncTokensRefreshed};
  CTTPtr<CSlnCreateSession> renewed = Open();
  EXPECT_EQ(renewed->CurrentState(), 4096);
  EXPECT_EQ(renewed->m_bCredentialsUpdated, 1);
  // Severity 2000 marks a warning. Renewed sign-in data is a normal event and must not raise one,
  // although the backend attached a text to the status.
  for (const auto& line : owner->lines) EXPECT_NE(line.severity, 2000) << line.text;

  // The top bit is clear, so this is a success status with something to say. It differs from the
  // renewed sign-in, so its text is logged as a warning and the credentials flag stays 0.
  g_script.opens = {static_cast<HRESULT>(0x0804A0B7)};
  CTTPtr<CSlnCreateSession> warned = Open();
  EXPECT_EQ(warned->m_bCredentialsUpdated, 0);
  EXPECT_TRUE(HasLine("the backend's own text", 2000));
}

TEST_F(SessionOperationsTest, ARootThatNamesNoStorageFailsInItsTaskThroughTheRules) {
  CTTPtr<CSlnCreateSession> session = qv::test::NewNode<CSlnCreateSession>();
  CTTPtr<CPathUnparsedPath> nowhere = MakeNewObject<CPathUnparsedPath>();
  nowhere->SetText("nowhere");
  session->m_spRootPathDefinition = CSPtr(nowhere.Peek());
  Start(session);
  // Lists each unexpected error with its text instead of just saying that there was one.
  for (const auto& text : context.ErrorTexts()) ADD_FAILURE() << text;
  EXPECT_EQ(session->CurrentState(), 4095);
  EXPECT_EQ(Message(*session.Peek(), EATTR_PLACE_CTX_STR), "CSlnCreateSession::InitializeTask");
  // The root is refused while the task is being prepared, before any backend is made.
  EXPECT_EQ(g_script.creations, 0);
}

TEST_F(SessionOperationsTest, ARefusedSignInShowsTheProgramsTextNotTheBackends) {
  g_script.opens = {qv::kSyncAuthenticationFailed};
  CTTPtr<CSlnCreateSession> session = Open();
  EXPECT_EQ(session->CurrentState(), 4095);
  // The user sees the program's wording, while the place still names the backend's step and so
  // keeps the origin of the failure.
  EXPECT_EQ(Message(*session.Peek(), EATTR_SYNC_ITEM_MSG), GetLocText(CID("msg_auth_failed")));
  EXPECT_EQ(Message(*session.Peek(), EATTR_PLACE_CTX_STR), "fake::open");
}

TEST_F(SessionOperationsTest, SkippingAFolderOfATwoFolderJobStillAsksWithRetryOnly) {
  for (const int folders : {2, 3}) {
    SCOPED_TRACE(folders);
    SetFolders(folders);
    // The rule skips this error without asking. It applies with three folders, where two remain
    // after the skip. With two folders just one would remain, so the rule is passed over and the
    // question offers no Skip.
    qv::test::SetErrorRule(job.Peek(), kAccessDenied, false, kHandlingSkip);
    g_script.opens = {kAccessDenied};
    // Reset in both rounds because they share the document; the skipped round must then set it to
    // absent.
    owner->document->SetDeviceState(CSyncTreeDoc::kDeviceUnknown);
    CTTPtr<CSlnCreateSession> session = Open();
    if (folders == 2) {
      EXPECT_EQ(session->CurrentState(), 4095);
      EXPECT_EQ(qv::test::QuestionButtons(session.Peek()), std::vector<CID>{COMMAND_RETRY});
    } else {
      EXPECT_EQ(session->CurrentState(), 4096);
      // State 4096 means that the operation has ended, not that it opened a session. m_bSucceeded
      // and the missing storage tell the skipped folder apart.
      EXPECT_EQ(session->m_bSucceeded, 0);
      EXPECT_FALSE(session->GetPhysicalSystem());
      EXPECT_EQ(owner->document->GetDeviceState(), CSyncTreeDoc::kDeviceAbsent);
    }
  }
}

TEST_F(SessionOperationsTest, TheBackupServicesRefusalOffersItsUpdateAndARetryReusesTheBackend) {
  // The scripted backend claims another type here, and the extra update button is expected for
  // this refusal from that type.
  g_script.type = 8;
  g_script.opens = {kServiceRefusal, qv::S_OK};
  CTTPtr<CSlnCreateSession> session = Open();
  ASSERT_EQ(session->CurrentState(), 4095);
  EXPECT_EQ(qv::test::QuestionButtons(session.Peek()),
            (std::vector<CID>{COMMAND_SKIP, COMMAND_RETRY, COMMAND_UPDATE_TOLBRANE}));
  // Kept from the first attempt, so the retry can be shown to add no further parts to the path.
  const int legs = g_script.legs;
  EXPECT_GT(legs, 0);
  session->OnUserAnswer(kAnswerRetry);
  // The retry goes back to the pool, so its end has to be pumped for.
  ASSERT_TRUE(PumpUntil([&] { return session->CurrentState() == 4096; }));
  EXPECT_EQ(session->m_bSucceeded, 1);
  EXPECT_EQ(g_script.creations, 1);
  EXPECT_EQ(g_script.legs, legs) << "the backend of the first attempt is used again";
  // Two opens on one creation: the refused one and the retry.
  EXPECT_EQ(g_script.openCalls, 2);
}

TEST_F(SessionOperationsTest, ClosingALocalFolderFlushesAndIgnoresAFailingClose) {
  CTTPtr<CSlnCreateSession> session = Open();
  // Set after the opening, so the close alone fails. The policy is still 1, meaning no recorded
  // changes are at stake, and the failure leaves neither a question nor an error object.
  g_script.close = kAccessDenied;
  CTTPtr<CSlnCloseSession> close = qv::test::NewNode<CSlnCloseSession>();
  close->SetPhysicalSystem(session->GetPhysicalSystem());
  Start(close);
  EXPECT_EQ(close->CurrentState(), 4096);
  EXPECT_EQ(close->m_StdErrorPtr.Peek(), nullptr);
  EXPECT_TRUE(
      HasLine(GetLocText1(CID("msg_flushing_drive"), close->GetSyncItemDefinition()), 1000));
}

TEST_F(SessionOperationsTest, ClosingRecordedChangesMovesTheJobsProgressToItsTotal) {
  // 1000 bytes are left, and this folder is the job's only one that applies at close.
  CTTPtr<CSlnCreateSession> session = Open();
  // The job shares out the remaining bytes by asking its folders for their storage, so the owner
  // must present the opened one.
  owner->storage = session->GetPhysicalSystem();
  g_script.policy = 0;
  // 3000 in total less 2000 done leaves 1000, all of it the share of this one folder.
  job->m_nTotalBytes = 3000;
  job->m_nDoneBytes = 2000;
  int events = 0;
  CTTPtr<CSlnCloseSession> close = qv::test::NewNode<CSlnCloseSession>();
  close->SetPhysicalSystem(session->GetPhysicalSystem());
  close->m_bApplyChanges = 1;
  const CSPtr listener(new CFuncCallback(
      &events, [](void* count, DaValueList&, DaValueList&) { ++*static_cast<int*>(count); }));
  // Adds the listener; the same call with false takes it off again before the counter it points to
  // goes out of scope.
  job->CreateProgressBarMessage(true, DaValue(listener));
  Start(close);
  job->CreateProgressBarMessage(false, DaValue(listener));
  EXPECT_EQ(close->CurrentState(), 4096);
  EXPECT_TRUE(HasLine(
      GetLocText1(CID("msg_applying_changes_drive"), close->GetSyncItemDefinition()), 1000));
  EXPECT_EQ(close->m_nProgressShare, 1000u);
  EXPECT_EQ(g_script.stopAnswers, 0);
  // The last report is 90 of 100, which is 900 of the 1000-byte share and brings the job to 2900.
  // Completion adds the missing 100.
  EXPECT_EQ(job->m_nDoneBytes, 3000u) << "the completion adds what the reports left";
  EXPECT_GE(events, 1);
}

TEST_F(SessionOperationsTest, AFailingCloseOfRecordedChangesGoesToTheRules) {
  CTTPtr<CSlnCreateSession> session = Open();
  // With policy 0 the close is what applies the changes, so its failure may mean lost work. It
  // asks the user, where the same error on a plain folder is ignored.
  g_script.policy = 0;
  g_script.close = kAccessDenied;
  CTTPtr<CSlnCloseSession> close = qv::test::NewNode<CSlnCloseSession>();
  close->SetPhysicalSystem(session->GetPhysicalSystem());
  Start(close);
  EXPECT_EQ(close->CurrentState(), 4095);
  EXPECT_EQ(qv::test::QuestionButtons(close.Peek()),
            (std::vector<CID>{COMMAND_SKIP, COMMAND_RETRY}));
}

TEST_F(SessionOperationsTest, ClosingALocalArchiveAppliesItsChangesAndEndsTheJobAtItsTotal) {
  const std::string zip = folder / "store.zip";
  ComPtr<qv::ISyncPhysicalSystem> archive;
  // This is the real archive backend, made directly by its type, so the script has no part in this
  // test.
  ASSERT_EQ(qv::CreatePhysicalSystemByExplicitType(10, archive.Out()), qv::S_OK);
  ASSERT_EQ(archive->AddLegToPathDefinition(zip.c_str(), nullptr), qv::S_OK);
  ComPtr<qv::ISyncItemCharacteristics> root;
  ComPtr<qv::ISyncAttribute> information;
  ASSERT_EQ(archive->OpenSession(root.Out(), information.Out()), qv::S_OK);
  // A write into the archive gives the close something to apply.
  ASSERT_EQ(archive->WriteItem(qv::test::PathIn(archive.Get(), "a.txt").Get(),
                               qv::test::BufferOf(std::string(200000, 'x')).Get()),
            qv::S_OK);
  // As above, the job must find this storage in its tree to work out the share: 500 less 100
  // leaves 400.
  owner->storage = archive;
  job->m_nTotalBytes = 500;
  job->m_nDoneBytes = 100;
  CTTPtr<CSlnCloseSession> close = qv::test::NewNode<CSlnCloseSession>();
  close->SetPhysicalSystem(archive);
  close->m_bApplyChanges = 1;
  Start(close);
  EXPECT_EQ(close->CurrentState(), 4096);
  EXPECT_TRUE(
      HasLine(GetLocText1(CID("msg_applying_changes_drive"), close->GetSyncItemDefinition()), 1000));
  // Whatever the archive reports on the way, the job has to end exactly at its total, neither
  // short of it nor beyond.
  EXPECT_EQ(job->m_nDoneBytes, 500u);
  EXPECT_TRUE(std::filesystem::exists(zip));
}

}  // namespace
