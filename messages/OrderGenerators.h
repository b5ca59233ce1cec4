// Order generators: what an ordered message view admits. The base binds the
// view to one job (or, with the integer 1, to every job) and carries the
// view's collection flag; each kind adds its own test of a message.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "framework/core/StdFunc.h"
#include "messages/MessageItems.h"

// The collection flags of views; the profile window names them by the words
// in the comments.
inline constexpr int32_t kCollectionUnchanged = 1;      // "unchanged"
inline constexpr int32_t kCollectionChanged = 2;        // "changed"
inline constexpr int32_t kCollectionNew = 4;            // "new"
inline constexpr int32_t kCollectionDeleted = 8;        // "deleted"
inline constexpr int32_t kCollectionExcluded = 16;      // "excluded"
inline constexpr int32_t kCollectionQuestionable = 32;  // "questionable"
inline constexpr int32_t kCollectionUserAction = 64;    // "useraction"
inline constexpr int32_t kCollectionAll = 128;          // "all"
inline constexpr int32_t kCollectionWarning = 256;      // "warning"
inline constexpr int32_t kCollectionInfo = 512;         // "info"
inline constexpr int32_t kCollectionFound = 1024;       // "found"
inline constexpr int32_t kCollectionError = 2048;       // "error"

class CUserMessagesOrderGenerator : public CStdFunc {
  QV_DECLARE_CLASS(CUserMessagesOrderGenerator, CStdFunc)
 public:
  // Nonzero admits the message.
  virtual int FilterNewItem(const DaValue& message);
  // A fill of a view asks about every message of its source in one go: what
  // stays the same meanwhile may be read once, from BeginWalk to EndWalk.
  virtual void BeginWalk() {}
  virtual void EndWalk() {}
  void SetJob(const DaValue& job) { m_DaAssoc = job; }

  int32_t m_nCollectionFlag = 0;
  DaValue m_DaAssoc;  // the job, or the integer 1 for every job
};

// Messages whose severity lies in the range, both ends included.
class CSeverityOrderGenerator : public CUserMessagesOrderGenerator {
  QV_DECLARE_CLASS(CSeverityOrderGenerator, CUserMessagesOrderGenerator)
 public:
  int FilterNewItem(const DaValue& message) override;

  int32_t m_nMinSeverity = 0;
  int32_t m_nMaxSeverity = 10000;
};

class CProgressAssociationOrderGenerator : public CSeverityOrderGenerator {
  QV_DECLARE_CLASS(CProgressAssociationOrderGenerator, CSeverityOrderGenerator)
};

// Messages of items in one sync state; with none, messages of any item.
class CUSISOrderGenerator : public CUserMessagesOrderGenerator {
  QV_DECLARE_CLASS(CUSISOrderGenerator, CUserMessagesOrderGenerator)
 public:
  int FilterNewItem(const DaValue& message) override;

  DaValue m_DaUSIS;
};

// Messages of items whose winner was chosen with at most this authority.
class CAuthorityOrderGenerator : public CUserMessagesOrderGenerator {
  QV_DECLARE_CLASS(CAuthorityOrderGenerator, CUserMessagesOrderGenerator)
 public:
  int FilterNewItem(const DaValue& message) override;

  int32_t m_nAuthority = 0;
};

// Messages of items marked as failed.
class CNotAvailableOrderGenerator : public CUserMessagesOrderGenerator {
  QV_DECLARE_CLASS(CNotAvailableOrderGenerator, CUserMessagesOrderGenerator)
 public:
  int FilterNewItem(const DaValue& message) override;
};

// Messages whose error waits for an automatic retry.
class CAutomaticallyRetryOrderGenerator : public CUserMessagesOrderGenerator {
  QV_DECLARE_CLASS(CAutomaticallyRetryOrderGenerator, CUserMessagesOrderGenerator)
 public:
  int FilterNewItem(const DaValue& message) override;
};

// Messages of items whose winner the user chose.
class CUserActionOrderGenerator : public CUserMessagesOrderGenerator {
  QV_DECLARE_CLASS(CUserActionOrderGenerator, CUserMessagesOrderGenerator)
 public:
  int FilterNewItem(const DaValue& message) override;
};

// Messages of items that match the job's find criterion, outside folders
// that are hidden, excluded or removed.
class CFindOrderGenerator : public CUserMessagesOrderGenerator {
  QV_DECLARE_CLASS(CFindOrderGenerator, CUserMessagesOrderGenerator)
 public:
  int FilterNewItem(const DaValue& message) override;
  // A walk reads the job's criterion once and each folder's choice once.
  void BeginWalk() override;
  void EndWalk() override;

 private:
  // Whether the items the children controller holds may be found.
  bool IsSearched(CFunc* children);
  bool Matches(CFunc* item);

  struct SearchedChildren {
    CSPtr children;  // held, so that no other object takes its address meanwhile
    bool searched;
  };
  int m_nWalks = 0;
  bool m_bWalkSearchStarted = false;
  std::unique_ptr<qv::IFindSearch> m_pWalkSearch;
  std::unordered_map<CFunc*, SearchedChildren> m_WalkChildren;
};
