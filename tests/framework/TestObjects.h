// Small registered classes the framework tests share.
#pragma once

#include <functional>

#include "framework/core/DaValueList.h"
#include "framework/core/StdFunc.h"

// Counts its lifecycle steps and runs an optional action during pre-destroy.
class CTestObject : public CStdFunc {
  QV_DECLARE_CLASS(CTestObject, CStdFunc)
 public:
  static inline int s_nPreDestructs = 0;
  static inline int s_nDestructions = 0;
  static inline int s_nPostConstructs = 0;
  std::function<void(CTestObject*)> m_OnPreDestruct;

  ~CTestObject() override { ++s_nDestructions; }
  void PostConstruct() override {
    ++s_nPostConstructs;
    CStdFunc::PostConstruct();
  }
  void PreDestruct() override {
    ++s_nPreDestructs;
    if (m_OnPreDestruct) m_OnPreDestruct(this);
    CStdFunc::PreDestruct();
  }
  static void ResetCounters() { s_nPreDestructs = s_nDestructions = s_nPostConstructs = 0; }
};
