// The profile's documents besides the folders': CSyncProfileDoc, the profile
// with its jobs and groups, and CItemPathCollection, the parts of one item path.
#pragma once

#include "framework/containers/UnivList.h"
#include "framework/containers/UnivMap.h"
#include "framework/containers/UnivOrderedMap.h"
#include "framework/core/FuncPtr.h"
#include "storage/locations/PathBase.h"

namespace qv {
class IJobDocument;
}

inline constexpr CID M_OnAssocStoped("M_OnAssocStoped");

// Its entries are the profile's jobs, in display order.
class CSyncProfileDoc : public CUnivOrderedMap {
  QV_DECLARE_CLASS(CSyncProfileDoc, CUnivOrderedMap)
 public:
  // A new identifier for this run of the profile; it is not stored.
  CSyncProfileDoc();

  const CID& ProfileID() const { return m_ProfileID; }

  // "<localised new_association_name> <first free number>".
  std::string CreateNewAssociationName();

  // The entry of the job; null when there is none.
  Position FindAssocNodeByID(const CID& id) const;
  // The first job with exactly that name (case counts).
  Position FindAssocNodeByName(std::string_view name) const;
  // A text of 32 hexadecimal digits (white space around allowed) names a job
  // by its ID only; any other text is a name, the same or the same but for
  // letter case (a job of exactly that name first).
  Position FindAssocNodeByIDOrName(std::string_view text) const;
  CIPtr<qv::IJobDocument> GetAssocByID(const CID& id) const;
  CIPtr<qv::IJobDocument> GetAssocByName(std::string_view name) const;
  CIPtr<qv::IJobDocument> GetAssocByIDOrName(std::string_view text) const;
  // Puts the job right before the other one, or first when `before` is empty;
  // false, nothing moved, when either is not found.
  bool MoveAssocBefore(std::string_view moved, std::string_view before);
  // The first job with a tree whose resolved root is the folder: the same
  // text, or the same but for ASCII case where the folder's file system
  // ignores case.
  CIPtr<qv::IJobDocument> FindAssocByFolderPath(std::string_view folder) const;

  // Locations remembered per storage kind as the starting point of a new one.
  // A copy of the template; else of the first tree location of that kind,
  // which becomes the template. Null for kinds never remembered.
  CPathBasePtr GetPathCharacteristicsForKind(int32_t kind);
  // A copy becomes the kind's template, an archive without the location of
  // its file. False for no path and the kinds never remembered (none, the
  // start-up drive, variables).
  bool RememberPathCharacteristics(CPathBase* path);
  // The store path itself of the first tree on that kind of storage.
  CPathBase* FindTreePathOfKind(int32_t kind) const;

  CID m_SelectAssociationCID;  // the job selected by default
  CSPtr m_spSelectGroupName;   // string object: the group new jobs go into
  CTTPtr<CUnivMap> m_spPathCharacteristics;
  CTTPtr<CUnivList> m_spSyncGroup;  // the CSyncGroupDoc groups, in display order

 private:
  CID m_ProfileID;
};

// The profile document of the running profile; null without one. The
// profile runner, above the documents, installs how it is found.
CSyncProfileDoc* FindProfileDoc();
void InstallProfileDocFinder(CSyncProfileDoc* (*find)());

// Its entries are the item controllers of one path, the job's root item first.
class CItemPathCollection : public CUnivOrderedMap {
  QV_DECLARE_CLASS(CItemPathCollection, CUnivOrderedMap)
 public:
  // -> "PR_Def": the separator of the folder's first storage location; "/"
  // while that tree has none.
  void MGetDelimiter(DaValueList& in, DaValueList& out);
  // "M_CreateFullPath" needs the items' names, which the concrete items give:
  // until they exist it answers nothing.
  void MNotAvailableYet(DaValueList& in, DaValueList& out);

  CWPtr m_SuperTreeWPtr;  // the CSyncSuperTreeDoc the path is made for
};
