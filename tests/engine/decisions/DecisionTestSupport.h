// A job of two or more folders whose items' states are set by hand: the
// folders' trees, item controllers with a copy in each folder, current and
// stored states placed on a joined graph of the sessions "PREV" (the last
// run) and "NOW" (this run), and a planner factory that books recording
// actions instead of real operations.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/concrete/SlnConcreteItem.h"
#include "engine/controller/SlnDoItemSync.h"
#include "engine/decisions/ActionFactory.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/metadata/FileSystemCharacteristics.h"
#include "engine/solution/SlnOperations.h"
#include "tests/engine/StateTestSupport.h"
#include "tests/engine/concrete/ConcreteTestSupport.h"

// An action that records what it was made for and runs only when told.
class CRecordedAction : public CSlnSystemOperation {
 public:
  CID GetClassKey() const override { return m_cidPlannedAs; }
  uint64_t GetProgressSize() override { return m_nProgress; }
  int32_t GetDataSize(uint64_t& size) override {
    size = m_nSize;
    return m_nKind;
  }
  std::string GetStatusText() override { return "planned " + m_cidPlannedAs.ToString(); }
  void SetTargetState(int32_t state) override;
  void StartDoingImpl() override {}
  // Ends the run, failed or not.
  void Finish(bool failed = false);

  CID m_cidPlannedAs = NullCID;
  CWPtr m_wpItem;
  CWPtr m_wpWinnerItem;
  uint64_t m_nProgress = 0;
  int32_t m_nKind = 0;
  uint64_t m_nSize = 0;
};

namespace qv::test {

// Two times of an item a hundred seconds apart, and the sides of a job of two
// folders.
inline constexpr uint64_t kT0 = kSomeTime;
inline constexpr uint64_t kT1 = kSomeTime + 100 * kSecond;
inline constexpr int L = 0, R = 1;

inline constexpr CID kPreviousSession("PREV");
inline constexpr CID kThisSession("NOW");

// The recording factory, for one scope.
class ScopedRecordedActions {
 public:
  ScopedRecordedActions();
  ~ScopedRecordedActions();

 private:
  ActionFactory m_Previous;
};

struct Booked {
  CID action;
  int folder;
  bool operator==(const Booked&) const = default;
};
void PrintTo(const Booked& booked, std::ostream* out);

class DecisionJob {
 public:
  explicit DecisionJob(int folders = 2);
  ~DecisionJob();

  CSyncSuperTreeDoc* Folder(int index) const {
    return m_Folders[static_cast<size_t>(index)].Peek();
  }
  int FolderIndex(CSyncSuperTreeDoc* superTree) const;
  CTestConcreteTree* Tree(int index) const { return m_Trees[static_cast<size_t>(index)].Peek(); }
  // The item controller of the name below the parent (the root item when
  // null), with a copy in every folder, analysing (767).
  CSlnDoItemSync* Item(const std::string& name, CSlnDoItemSync* parent = nullptr);
  CSlnConcreteItem* Copy(CSlnDoItemSync* item, int folder) const;

  // States. Null for `now` is a missing item; a stored state sits where it
  // was first seen in `firstSeen` and was last seen in the last run.
  void Now(CSlnDoItemSync* item, int folder, const CSPtr& state);
  void Stored(CSlnDoItemSync* item, int folder, const CSPtr& state,
              const CID& firstSeen = kPreviousSession);
  // The same state now and at the last run.
  void Unchanged(CSlnDoItemSync* item, int folder, const CSPtr& state);
  static CSPtr File(int64_t size, uint64_t time, const char* name = "f");
  static CSPtr Dir(const char* name = "d");
  static CSPtr Missing();

  void SetOneWayFrom(int folder);
  // The warning rule of the kind for manual runs.
  void SetWarningRule(int32_t kind, int32_t mode);
  // The same without telling the job: the rule "stop", heard, stops the job
  // and releases its items.
  void SetWarningRuleUnheard(int32_t kind, int32_t mode);
  void SetDeviceAbsent(int folder);
  // The first run of the folders: no last run, no stored graph.
  void MakeFirstRun();

  // The winner's folder index; -1 for a fixed winner.
  int WinnerFolder(CSlnDoItemSync* item) const;
  // What the item's planner booked, in its order.
  std::vector<Booked> Plan(CSlnDoItemSync* item) const;
  std::vector<std::string> InformationTexts() const;
  size_t QuestionCount() const;

  CTTPtr<CSlnDoAssocSync> job;
  CTTPtr<CSlnDoItemSync> rootItem;

 private:
  ScopedRecordedActions m_Actions;
  std::vector<CTTPtr<CSyncSuperTreeDoc>> m_Folders;
  std::vector<CTTPtr<CTestConcreteTree>> m_Trees;
};

}  // namespace qv::test
