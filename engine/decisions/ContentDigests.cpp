#include "engine/decisions/ContentDigests.h"

#include <algorithm>
#include <vector>

#include "engine/concrete/SlnConcreteItem.h"
#include "engine/concrete/SlnConcreteItems.h"
#include "engine/decisions/DecidedItem.h"
#include "engine/decisions/ItemComparison.h"
#include "engine/decisions/ItemCopies.h"
#include "engine/decisions/WinnerDecision.h"
#include "engine/metadata/CompareCharacteristics.h"
#include "engine/solution/ItemJob.h"
#include "framework/errors/ErrorReporting.h"
#include "settings/model/JobOptionTable.h"

namespace qv {
namespace {

// One present file's copy, and what the comparison with its last run says.
struct Standing {
  CSlnConcreteItem* copy;
  CSyncItemBaseCharacteristics* current;
  CSyncItemBaseCharacteristics* last;  // null for a new file
  TreeClock clock;
  SinceLastRun since;
  // Whether its changes count: the folder that leads a one-way job stores
  // no state of its own to tell them by.
  bool counts;
};

// The standings of the copies, and the folder of each.
std::vector<Standing> StandingsOf(const FolderCopies& copies,
                                  std::vector<CSyncSuperTreeDoc*>& folders) {
  std::vector<Standing> standings;
  standings.reserve(copies.size());
  for (const FolderCopy& entry : copies) {
    CSlnConcreteItem* copy = entry.copy.Peek();
    CSyncItemBaseCharacteristics* current = copy->m_SyncItemCharacteristicsPtr.Peek();
    if (IsMissingState(current) || current->GetCanHaveChildrenState()) continue;
    CSyncItemBaseCharacteristics* last = LastStateOf(*copy);
    if (IsMissingState(last)) last = nullptr;
    const TreeClock clock = copy->GetTreeClock();
    standings.push_back({copy, current, last, clock,
                         last ? CompareWithLastRun(last, current, clock) : SinceLastRun::kChanged,
                         true});
    folders.push_back(entry.superTree.Peek());
  }
  return standings;
}

// An unchanged file the next run cannot trust its time for keeps its
// content for it (a changed one is copied, and read then).
bool KeepsContentForTheNextRun(const Standing& standing) {
  return standing.since == SinceLastRun::kUnchanged && standing.counts &&
         HasTellingContent(*standing.current) &&
         IsUnsettled(*standing.current, standing.clock, standing.clock.reading);
}

void AskFor(const Standing& standing, std::vector<CSlnConcreteItem*>& reads) {
  if (standing.current->HasContentDigest() || standing.copy->ContentDigestAsked() ||
      std::find(reads.begin(), reads.end(), standing.copy) != reads.end())
    return;
  reads.push_back(standing.copy);
}

// What the last run's version held, where another copy of it tells: one
// whose record proves it unchanged, or an unsettled one that holds the same
// content now. The unsettled record then compares by content.
void SettleFromOtherCopies(std::vector<Standing>& standings, int hourOffset) {
  for (Standing& x : standings) {
    if (x.since != SinceLastRun::kUnsettled || !x.current->HasContentDigest()) continue;
    const Standing* witness = nullptr;
    for (const Standing& y : standings)
      if (&y != &x && y.current->HasContentDigest() && RecordsOfOneVersion(x.last, y.last) &&
          LookAlike(x.current, y.current, hourOffset,
                    ContentTolerance(PairTolerance(x.clock, y.clock))) &&
          (y.since == SinceLastRun::kUnchanged ||
           (y.since == SinceLastRun::kUnsettled &&
            y.current->ContentDigest() == x.current->ContentDigest()))) {
        witness = &y;
        if (y.since == SinceLastRun::kUnchanged) break;
      }
    if (!witness) continue;
    x.last->SetContentDigest(witness->current->ContentDigest());
    x.since = CompareWithLastRun(x.last, x.current, x.clock);
  }
}

}  // namespace

bool ReadContentWhereTimesCannotTell(DecidedItem& item) {
  // The job's root is the folders themselves, whatever their storages list;
  // and copies on their way to their end are past their comparison.
  const CSlnConcreteItems* copies = item.Copies();
  if (item.m_bNoItemError == 0 || !item.ParentItem().Peek() || !copies ||
      copies->CurrentState() != CSlnConcreteItem::kPrepared ||
      copies->TargetState() != CSlnConcreteItem::kPrepared)
    return false;
  std::vector<CSyncSuperTreeDoc*> folders;
  std::vector<Standing> standings = StandingsOf(AvailableConcreteItems(item), folders);
  // Almost every item of a run: unchanged files whose times tell.
  if (std::all_of(standings.begin(), standings.end(), [](const Standing& standing) {
        return standing.since == SinceLastRun::kUnchanged && !KeepsContentForTheNextRun(standing);
      }))
    return false;
  const CIPtr<IItemJob> job = item.GetAssocSync();
  if (!job.Peek()) return false;
  const DaValue direction = job.Peek()->SyncDirection();
  if (HasPendingError()) return false;
  if (!IsFixedWinner(direction, DIRECTION_OMBRIX))
    for (size_t i = 0; i < standings.size(); ++i)
      standings[i].counts = folders[i] != SuperTreeOf(direction);
  std::vector<CSlnConcreteItem*> reads;
  // A file's own tree first: the content its last run kept decides.
  for (const Standing& standing : standings)
    if (standing.since == SinceLastRun::kContentDecides || KeepsContentForTheNextRun(standing))
      AskFor(standing, reads);
  if (reads.empty()) {
    const int hourOffset = HourOffsetOption(*job.Peek());
    SettleFromOtherCopies(standings, hourOffset);
    // Two copies alike in size and time hold one version only where neither
    // changed since the last run, or both are new with the same content.
    const auto unproven = [](const Standing& s) {
      return s.counts && s.since != SinceLastRun::kUnchanged;
    };
    for (size_t i = 0; i < standings.size(); ++i)
      for (size_t j = i + 1; j < standings.size(); ++j) {
        const Standing &a = standings[i], &b = standings[j];
        const bool bothNew = !a.last && !b.last && a.counts && b.counts;
        if (((a.last && unproven(a)) || (b.last && unproven(b)) || bothNew) &&
            LookAlike(a.current, b.current, hourOffset,
                      ContentTolerance(PairTolerance(a.clock, b.clock)))) {
          AskFor(a, reads);
          AskFor(b, reads);
        }
      }
  }
  bool started = false;
  for (CSlnConcreteItem* copy : reads) {
    started = copy->StartReadingContentDigest() || started;
    if (HasPendingError()) return true;
  }
  return started;
}

}  // namespace qv
