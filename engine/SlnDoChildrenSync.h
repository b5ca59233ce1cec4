// The nodes that synchronise the children of a folder, the item controller of
// that folder above them, and the job controller at the top of a job.
#pragma once

#include <string>

#include "engine/SlnBase.h"
#include "settings/model/AssociationSettings.h"

class CSlnDoAssocSync;

class CSlnDoItemSync : public CSlnBase {
  QV_DECLARE_CLASS(CSlnDoItemSync, CSlnBase)
 public:
  CWPtr m_SlnDoAssocSyncWPtr;  // the item's CSlnDoAssocSync
};

class CSlnDoChildrenSync : public CSlnBase {
  QV_DECLARE_CLASS(CSlnDoChildrenSync, CSlnBase)
 public:
  // The item controller of the folder whose children this node synchronises;
  // empty without a parent.
  virtual CTTPtr<CSlnDoItemSync> GetParentDoItemSync();
  // The job this node works for; empty when there is no item above it or the
  // item has no job.
  virtual CTTPtr<CSlnDoAssocSync> GetAssocSync();
};

class CSlnDoTrivialChildrenSync : public CSlnDoChildrenSync {
  QV_DECLARE_CLASS(CSlnDoTrivialChildrenSync, CSlnDoChildrenSync)
};

// One job: its identity, its name and its settings.
class CSlnDoAssocSync : public CSlnDoChildrenSync {
  QV_DECLARE_CLASS(CSlnDoAssocSync, CSlnDoChildrenSync)
 public:
  // A new job identifier, and default settings that know their job.
  void PostConstruct() override;
  // A job has no folder item above it.
  CTTPtr<CSlnDoItemSync> GetParentDoItemSync() override { return CTTPtr<CSlnDoItemSync>(); }
  CTTPtr<CSlnDoAssocSync> GetAssocSync() override { return CTTPtr<CSlnDoAssocSync>(this); }

  // The name the user gave; without one, the default name the profile makes,
  // which needs the job's place in a profile.
  std::string GetAssocName();
  // Takes the settings and makes them the job's.
  void SetSettings(CAssociationSettings* settings);

  CID m_AssocID;
  CSPtr m_sGivenName;  // string object; none until named
  CTTPtr<CAssociationSettings> m_Settings;
};
