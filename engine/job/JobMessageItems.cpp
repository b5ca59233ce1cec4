// What the message views ask about the item of a message, answered by the
// job's item controllers: the item's name from the job's root, and the find
// window's criterion and its test of items. Installed when the library loads.
#include <memory>
#include <optional>
#include <utility>

#include "engine/concrete/ItemFilterView.h"
#include "engine/controller/SlnDoItemSync.h"
#include "engine/filters/FilterCriteria.h"
#include "engine/filters/SyncFilterCompareItem.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/solution/ItemJob.h"
#include "framework/core/CachedCast.h"
#include "messages/MessageItems.h"

namespace {

// One find criterion asked about many items: the criterion is read once, at
// the first item it is asked about, and the filters' comparer is made once
// per job's settings.
class JobFindSearch final : public qv::IFindSearch {
 public:
  explicit JobFindSearch(CSPtr criterion)
      : m_Criterion(std::move(criterion)), m_Node(CachedCast<COptionNode>(m_Criterion.Get())) {}

  bool Matches(CFunc* item) override {
    auto* controller = CachedCast<CSlnDoItemSync>(item);
    CAssociationSettings* settings = controller ? SettingsOfJob(*controller) : nullptr;
    if (!m_Node || !settings) return false;
    if (settings != m_pComparedWith) {
      m_Comparer.emplace(settings);
      m_pComparedWith = settings;
    }
    if (!m_Plan) m_Plan = qv::PlanFilterDefinition(m_Node);
    const qv::ItemFilterView view(*controller);
    return m_Comparer->isItemMatchedByPlan(&view, *m_Plan);
  }

 private:
  // The items of a search nearly always share one job: its settings are
  // asked for again only when the job changes. A search lives within one
  // walk, in which no job goes.
  CAssociationSettings* SettingsOfJob(const CSlnDoItemSync& item) {
    CFunc* job = item.m_SlnDoAssocSyncWPtr.Get();
    if (job != m_pJob) {
      const CIPtr<qv::IItemJob> asked = item.GetAssocSync();
      m_pJob = job;
      m_pJobSettings = asked.Peek() ? asked->Settings() : nullptr;
    }
    return m_pJobSettings;
  }

  CSPtr m_Criterion;
  COptionNode* m_Node;
  CFunc* m_pJob = nullptr;
  CAssociationSettings* m_pJobSettings = nullptr;
  CAssociationSettings* m_pComparedWith = nullptr;
  std::optional<CSyncFilterCompareItem> m_Comparer;
  std::optional<qv::FilterDefinitionPlan> m_Plan;
};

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
  bool MatchesFilterDefinition(CFunc* item, CFunc* definition) override {
    return JobFindSearch(CSPtr(definition)).Matches(item);
  }
  std::unique_ptr<qv::IFindSearch> StartFindSearch(CFunc* job) override {
    CSPtr criterion = FindCriterion(job);
    if (!criterion) return nullptr;
    return std::make_unique<JobFindSearch>(std::move(criterion));
  }
};

JobMessageItemQueries g_queries;
const bool g_installed = (qv::SetMessageItemQueries(&g_queries), true);

}  // namespace
