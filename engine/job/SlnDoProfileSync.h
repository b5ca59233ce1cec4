// CSlnDoProfileSync: the profile runner, the parent of every job. It owns the
// profile document; the jobs ask it for the document and for a save of the
// profile after they changed. Reading and writing the profile file, running
// jobs and groups come with the profile runner's own work.
#pragma once

#include "engine/ProfileDocuments.h"
#include "engine/SlnWChildMap.h"

inline constexpr CID M_OnJobRenamed("M_OnJobRenamed");

class CSlnDoProfileSync : public CSlnWChildMap {
  QV_DECLARE_CLASS(CSlnDoProfileSync, CSlnWChildMap)
 public:
  CSyncProfileDoc* GetProfileDoc() const;
  void SetProfileDoc(CSyncProfileDoc* document);
  // Asks for the profile to be saved soon; requests until then make one save.
  virtual void PostDelaySaveProfile();

 private:
  CTTPtr<CSyncProfileDoc> m_ProfileDocPtr;
};

// The profile runner below the solution root; null when there is none.
CSlnDoProfileSync* FindProfileRunner();
// Its profile document; null without one.
CSyncProfileDoc* FindProfileDoc();
