/*
 * Adapts the engine's collection object to the IJobCollection interface. Calls are forwarded, and
 * the finish settings are read from and written to the object's own fields, so the adapter holds
 * no state besides its reference.
 */
#include "app/JobCollection.h"

namespace qv {
namespace {

class CollectionAccess final : public IJobCollection {
 public:
  explicit CollectionAccess(CCollectionAssociation& collection) : m_Collection(collection) {}

  bool AddAssociation(CSlnDoAssocSync* job, int32_t action) override {
    return m_Collection.AddAssociation(job, action);
  }
  bool IsEmpty() override {
    const CUnivMap* actions = m_Collection.m_spAssocActions.Peek();
    // A null map counts as empty, just like one without entries.
    return !actions || actions->GetCount() == 0;
  }
  void StartActions() override { m_Collection.StartActions(); }
  void StopAll() override { m_Collection.StopAll(); }
  CollectionFinish Finish() override {
    return {m_Collection.m_spFinishTarget, m_Collection.m_cidFinishMethod,
            m_Collection.m_nStopOnMessages, m_Collection.m_nExitWhenFinished};
  }
  void SetFinish(CollectionFinish finish) override {
    m_Collection.m_spFinishTarget = std::move(finish.target);
    m_Collection.m_cidFinishMethod = finish.method;
    m_Collection.m_nStopOnMessages = finish.stopOnMessages;
    m_Collection.m_nExitWhenFinished = finish.exitWhenFinished;
  }

 private:
  // Not owned: the view is of use only while this collection object lives.
  CCollectionAssociation& m_Collection;
};

}  // namespace

IJobCollection* ObtainJobCollection() {
  // One view per collection object; a new object (after a teardown) gets a new view.
  static CCollectionAssociation* viewed = nullptr;
  static std::unique_ptr<CollectionAccess> access;
  CCollectionAssociation* collection = CCollectionAssociation::Obtain();
  if (!collection) return nullptr;
  // Replacing the view deletes the one before, so a pointer from an earlier call dangles once the
  // collection object has changed.
  if (collection != viewed || !access) {
    access = std::make_unique<CollectionAccess>(*collection);
    viewed = collection;
  }
  return access.get();
}

}  // namespace qv
