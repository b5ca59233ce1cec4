// The fixed nodes below the solution root, which stay while the application
// runs: "C_CSlnBecomeHappy" holds the application settings node, the node of
// the jobs' work and the version check; "C_CSlnDoWhatTheyWant" and
// "C_CSlnSynchronizeAll" lead to the profile runner. Each answers the
// lookups of the class keys it holds.
#pragma once

#include "engine/solution/SlnWChildMap.h"

inline constexpr CID C_CSlnBecomeHappy("C_CSlnBecomeHappy");
inline constexpr CID C_CSlnDoWhatTheyWant("C_CSlnDoWhatTheyWant");
inline constexpr CID C_CSlnSynchronizeAll("C_CSlnSynchronizeAll");
inline constexpr CID C_CSlnUpgradeTheirSoftware("C_CSlnUpgradeTheirSoftware");

class CSlnBecomeHappy : public CSlnWChildMap {
  QV_DECLARE_CLASS(CSlnBecomeHappy, CSlnWChildMap)
 public:
  // Adds the settings node, the work node and the version check, in this
  // order, until one leaves an error; then idles.
  void ActivateSolution() override;
  // Answers the keys of its children, the missing ones empty; passes nothing on.
  void MSolutionTreeLookup(DaValueList& in, DaValueList& out);
};

class CSlnDoWhatTheyWant : public CSlnWChildMap {
  QV_DECLARE_CLASS(CSlnDoWhatTheyWant, CSlnWChildMap)
 public:
  void ActivateSolution() override;
  // The profile runner through its child; every other key climbs.
  void MSolutionTreeLookup(DaValueList& in, DaValueList& out);
};

class CSlnSynchronizeAll : public CSlnWChildMap {
  QV_DECLARE_CLASS(CSlnSynchronizeAll, CSlnWChildMap)
 public:
  // Idles, then adds the profile runner, which loads the profile.
  void ActivateSolution() override;
  // The profile runner is its child; every other key climbs.
  void MSolutionTreeLookup(DaValueList& in, DaValueList& out);
};
