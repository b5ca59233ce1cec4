// What the message views ask about the item of a message, answered by the
// job's item controllers: the item's name from the job's root, and the find
// window's criterion and its test of an item. Installed when the library loads.
#include "engine/concrete/ItemFilterView.h"
#include "engine/controller/SlnDoItemSync.h"
#include "engine/filters/SyncFilterCompareItem.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/solution/ItemJob.h"
#include "framework/core/CachedCast.h"
#include "messages/MessageItems.h"

namespace {

class JobMessageItemQueries final : public qv::IMessageItemQueries {
 public:
  bool NameFromRoot(CFunc* item, std::string& name) override {
    auto* controller = dynamic_cast<CSlnDoItemSync*>(item);
    return controller && controller->GetHumanRedableItemNameFromRoot(name);
  }
  // The sorts by a copy's time and size are not answered yet.
  bool CharacteristicsInTree(CFunc*, CFunc*, qv::ItemCharacteristicsFacts&) override {
    return false;
  }
  CSPtr FindCriterion(CFunc* job) override {
    auto* controller = CachedCast<CSlnDoAssocSync>(job);
    return controller ? controller->GetFindCriterion() : CSPtr();
  }
  // Asked for every message of a job at each search: the casts are the cached ones.
  bool MatchesFilterDefinition(CFunc* item, CFunc* definition) override {
    auto* controller = CachedCast<CSlnDoItemSync>(item);
    auto* node = CachedCast<COptionNode>(definition);
    const CIPtr<qv::IItemJob> job = controller ? controller->GetAssocSync() : CIPtr<qv::IItemJob>();
    CAssociationSettings* settings = job.Peek() ? job->Settings() : nullptr;
    if (!node || !settings) return false;
    const qv::ItemFilterView view(*controller);
    return CSyncFilterCompareItem(settings).isItemMatchedByOneFilterDefinition(&view, node);
  }
};

JobMessageItemQueries g_queries;
const bool g_installed = (qv::SetMessageItemQueries(&g_queries), true);

}  // namespace
