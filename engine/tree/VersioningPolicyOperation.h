// Hands a job's rules for old contents to one storage: what happens to a file
// that is replaced (the change policy) or deleted (the delete policy), and how
// long kept versions stay. The storage makes a policy object from them, which
// the folder's tree keeps. It shows no activity and bypasses the job's rules:
// a storage that cannot use the rules keeps working without them.
#pragma once

#include <cstdint>
#include <string>

#include "engine/solution/SlnOperations.h"

class CSlnConcreteTree;

class CSlnChangeVersioningPolicy : public CSlnPhysicalLevelOperation {
  QV_DECLARE_CLASS(CSlnChangeVersioningPolicy, CSlnPhysicalLevelOperation)
 public:
  // Kinds of policy.
  static constexpr int32_t kDeletePolicy = 0;
  static constexpr int32_t kChangePolicy = 1;

  // The time of the run starts as the construction's.
  void PostConstruct() override;
  // False, reported, without a tree or without its storage; nothing is set then
  // but the tree.
  bool Initialize(CSlnConcreteTree* tree, int32_t kind, int32_t changePolicyType,
                  uint64_t initialTime, const std::string& policyFolder, int32_t deletePolicyType,
                  int64_t deletePolicyValue);
  void StartDoingImpl() override;
  void OnAfterThreadTaskFinishedImpl() override;
  // The display text of the storage's root; empty, reported, without one.
  std::string GetPhysicalSystemPath();

  // Weak: the tree holds this operation, and keeps it no longer than itself.
  CWPtr m_spTree;
  int32_t m_nPolicyKind = kDeletePolicy;
  int32_t m_nChangePolicyType = 0;  // remove, recycle bin, sync folder, user folder
  uint64_t m_ftInitialTime = 0;
  std::string m_strPolicyFolder;     // the user folder's; empty when not used
  int32_t m_nDeletePolicyType = 0;   // keep all, a number of versions, a number of days
  int64_t m_nDeletePolicyValue = 0;  // the rule's number; -1 for none
};
