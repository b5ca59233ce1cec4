// A scripted operation for the tests of the operation base: each run's task
// body answers the next scripted result (the last one repeats), under a
// parent that works for a job and records the lines its operations write.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "attributes/SyncErrors.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/solution/SlnOperations.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/values/StringObjects.h"
#include "messages/MessageKeys.h"
#include "tests/support/AccessDenied.h"

class CSlnConcreteItem;

namespace qv::test {

struct ScriptedRun {
  HRESULT result = S_OK;
  const char* message = nullptr;  // the failure's error-info text
  const char* label = nullptr;    // where the failure happened
};

class CScriptedTask final : public CBackgroundTask {
 public:
  using Hook = std::function<void(CScriptedTask&)>;
  CScriptedTask(ScriptedRun run, Hook hook) : m_Run(run), m_Hook(std::move(hook)) {}

  void Run() override {
    if (m_Hook) m_Hook(*this);
    if (Failed(m_Run.result)) {
      ReportSyncError(m_Run.result, m_Run.message, m_Run.label);
      SetResult(m_Run.result);
    } else {
      SetResult(S_OK);
    }
  }

 private:
  ScriptedRun m_Run;
  Hook m_Hook;
};

class CScriptedOperation : public CSlnSystemOperation {
 public:
  void StartDoingImpl() override {
    ++starts;
    if (!BeginRun()) return;
    SetActivityMessage("working on a.txt");
    const ScriptedRun run = runs.empty() ? ScriptedRun{} : runs.front();
    if (runs.size() > 1) runs.pop_front();
    RunThreadTask(std::make_unique<CScriptedTask>(run, hook));
  }
  void OnAfterThreadTaskFinishedImpl() override {
    ++completions;
    const CScriptedTask* body = ThreadTaskBodyAs<CScriptedTask>();
    if (!Failed(body->Result())) {
      AddProgressBytes(progressSize);
      SetCurrentState(kOperationDone);
    } else {
      HandleOperationError(*body, 1);
    }
  }
  void AssociationStopped() override {
    ++stopped;
    CSlnSystemOperation::AssociationStopped();
  }
  bool GetActionDoneLogMessage(std::string& text) override {
    if (!writesActionDone) return false;
    text = actionDone;
    return true;
  }
  uint64_t GetProgressSize() override { return progressSize; }
  std::string GetErrorDescription() override { return "cannot read a.txt"; }
  std::string GetSyncItemDefinition() override { return "/src/a.txt"; }

  std::deque<ScriptedRun> runs;
  CScriptedTask::Hook hook;
  bool writesActionDone = false;
  std::string actionDone = "a.txt read";
  uint64_t progressSize = 0;
  int starts = 0;
  int completions = 0;
  int stopped = 0;
};

struct RecordedLine {
  std::string text;
  int32_t severity;
};

}  // namespace qv::test

// Works for its job; keeps what its operations report.
class COperationHost : public CSlnWChildMap {
  QV_DECLARE_CLASS(COperationHost, CSlnWChildMap)
 public:
  CTTPtr<CSlnDoAssocSync> GetAssocSync() const {
    CFunc* job = m_wpJob.Get();
    return CTTPtr<CSlnDoAssocSync>(LiveCast<CSlnDoAssocSync>(job));
  }
  void AddUserMessage(const CSPtr& message, int32_t) override {
    auto* line = static_cast<CUserMessage*>(message.Get());
    std::string text;
    GetStringObjectText(InvokeGet(line, M_GetMessageText), text);
    lines.push_back({text, line->m_Severity});
    messages.emplace_back(message);
  }
  void MethodNotFound(DaValueList& in, DaValueList&) override {
    finished.push_back(in.LookupByKey(PR_Sender).GetPtr());
  }

  CWPtr m_wpJob;
  std::vector<qv::test::RecordedLine> lines;
  std::vector<CSPtr> messages;  // questions included
  std::vector<CFunc*> finished;
};

namespace qv::test {

template <typename T>
CTTPtr<T> NewNode() {
  CTTPtr<T> node(new T());
  node.Peek()->PostConstruct();
  return node;
}

// A job whose folders' sessions are open while its operations run: a stop
// waits for them to close.
class CJobWithOpenSessions final : public CSlnDoAssocSync {
 public:
  int CloseTreeSessions(CFunc*) override { return 2; }
};

// Makes the tree the job's one tree, under a root item controller, as a run's
// trees are: the job finds its trees there when it shares out the bytes left.
void AttachTree(CSlnDoAssocSync& job, CSlnConcreteItem& tree);

// A job, a host working for it and one operation under the host.
template <typename Operation = CScriptedOperation>
struct OperationUnderJob {
  OperationUnderJob() {
    job = CTTPtr<CSlnDoAssocSync>(NewNode<CJobWithOpenSessions>().Peek());
    host = NewNode<COperationHost>();
    host->m_wpJob.Assign(job.Peek());
    operation = NewNode<Operation>();
    operation->m_DaMethodOnFinishedNotify = CID("M_OnOperationFinished");
    operation->m_wpThreadContext.Assign(job->m_ThreadCriterionPtr.Peek());
  }
  // Adds the operation under the host and raises its target: it starts.
  void Start() {
    host->ActivateChildSolution(CID("operation"), CSPtr(operation.Peek()));
    operation->SetTargetState(4096);
  }
  Operation* operator->() { return operation.Peek(); }

  CTTPtr<CSlnDoAssocSync> job;
  CTTPtr<COperationHost> host;
  CTTPtr<Operation> operation;
};

}  // namespace qv::test
