// Where a stored item state sits on the sync graph (the sessions before and
// after its last change and of its last check), and the application-wide
// holder through which every state with the same three sessions shares one
// location object.
#pragma once

#include <unordered_map>

#include "framework/core/FuncPtr.h"
#include "framework/core/StdFunc.h"

inline constexpr CID kKeySessionBeforeChange("MM_SessionIDBeforeChange");
inline constexpr CID kKeySessionAfterChange("MM_SessionIDAfterChange");
inline constexpr CID kKeySessionLastCheck("MM_SessionIDLastTimeCheck");

class CLocationOnSyncGraph : public CStdFunc {
  QV_DECLARE_CLASS(CLocationOnSyncGraph, CStdFunc)
 public:
  void PreDestruct() override;
  // The session IDs that are not the null key, before, after, last check.
  int Serialize(CObjectVisitor& visitor) override;
  // An ID under one of the three keys; anything else changes nothing.
  int DeserializeChildren(CReadingContext& context, const DaValue& value,
                          const DaValue& key) override;
  int SetSessionByKey(const DaValue& key, const DaValue& value);

  void SetSessions(const CID& beforeChange, const CID& afterChange, const CID& lastCheck);

  void MToString(DaValueList& in, DaValueList& out);

  CID m_SessionIDBeforeChange = NullCID;
  CID m_SessionIDAfterChange = NullCID;
  CID m_SessionIDLastTimeCheck = NullCID;
};

class CLocationSyncGraphMaster : public CStdFunc {
  QV_DECLARE_CLASS(CLocationSyncGraphMaster, CStdFunc)
 public:
  // The one live location of the three session IDs, made when there is none;
  // null on failure.
  CTTPtr<CLocationOnSyncGraph> GetGraphLocation(const CID& beforeChange, const CID& afterChange,
                                                const CID& lastCheck);
  // Removes the entry when it holds that very location.
  void ForgetLocation(const CLocationOnSyncGraph* location);
  size_t LocationCount() const { return m_Locations.size(); }

 private:
  // All 48 bytes of the three IDs are the key: a key folded from them would
  // let two triples meet and hand one state another state's sessions.
  struct Sessions {
    CID beforeChange, afterChange, lastCheck;
    bool operator==(const Sessions&) const = default;
  };
  struct SessionsHash {
    size_t operator()(const Sessions& sessions) const;
  };
  static Sessions SessionsOf(const CLocationOnSyncGraph& location);

  std::unordered_map<Sessions, CWPtr, SessionsHash> m_Locations;
};
