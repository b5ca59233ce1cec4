// CTreeSettings: the settings of one folder tree of a job, in the tree "Tree".
#pragma once

#include "settings/options/BaseSettings.h"
#include "settings/options/IntOptionNode.h"

class CTreeSettings : public CBaseSettings {
  QV_DECLARE_CLASS(CTreeSettings, CBaseSettings)
 public:
  void CreateRootOption() override;
  void BuildOptionTree() override {}
  void InitializeOptions() override;
  std::span<const COptionRecord> OptionRecords() const override;
  // The folder tree's option has no page to restore.
  void SetDefaultOptions(DaValueList&, DaValueList&) override {}

  // Non-zero: the job makes this folder tree its winner when it is loaded.
  CTTPtr<CIntOptionNode> AlwaysWinner;
};
