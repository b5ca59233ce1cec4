// The profile's documents besides the folders': CSyncProfileDoc, the profile
// with its jobs and groups; CItemPathCollection, the parts of one item path;
// and CCollectionAssociation, the jobs one request asked to run.
#pragma once

#include "framework/containers/UnivList.h"
#include "framework/containers/UnivMap.h"
#include "framework/containers/UnivOrderedMap.h"
#include "framework/core/FuncPtr.h"

inline constexpr CID M_OnAssocStoped("M_OnAssocStoped");

// Its entries are the profile's jobs, in display order.
class CSyncProfileDoc : public CUnivOrderedMap {
  QV_DECLARE_CLASS(CSyncProfileDoc, CUnivOrderedMap)
 public:
  // A new identifier for this run of the profile; it is not stored.
  CSyncProfileDoc();

  const CID& ProfileID() const { return m_ProfileID; }

  CID m_SelectAssociationCID;  // the job selected by default
  CSPtr m_spSelectGroupName;   // string object: the group new jobs go into
  CTTPtr<CUnivMap> m_spPathCharacteristics;
  CTTPtr<CUnivList> m_spSyncGroup;  // the CSyncGroupDoc groups, in display order

 private:
  CID m_ProfileID;
};

// Its entries are the item controllers of one path, the job's root item first.
class CItemPathCollection : public CUnivOrderedMap {
  QV_DECLARE_CLASS(CItemPathCollection, CUnivOrderedMap)
 public:
  // "M_CreateFullPath" and "M_GetDelimiter" need the items' names, which the
  // concrete items give: until they exist they answer nothing.
  void MNotAvailableYet(DaValueList& in, DaValueList& out);
};

class CCollectionAssociation : public CStdFunc {
  QV_DECLARE_CLASS(CCollectionAssociation, CStdFunc)
 public:
  // "PR_Def" = the attribute's index, "PR_Sender" = the job. Stopping the
  // jobs of the set on it is start-up's, which runs such sets.
  void MOnStatusAttributeChanged(DaValueList& in, DaValueList& out);
  // "PR_Sender" = the job that stopped.
  void MOnAssocStoped(DaValueList& in, DaValueList& out);
};
