// Entries that open a place in the desktop's file manager: a folder (a job's
// version folders, as a rule) and the trash. Their builders set the caption.
#pragma once

#include <string>

#include "ui/menus/MenuItemDescrBase.h"

// A local folder, or a share written "\\server\share\...": opened at the
// share's mount point, or as its smb:// address while it is not mounted.
class CMenuItemOpenFolder : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CMenuItemOpenFolder, CMenuItemDescrBase)
 public:
  void PostConstruct() override;
  // A share, or a folder on a network mount, is enabled without asking the
  // network; any other path while it names a folder.
  int IsEnabled() override;
  void ExecuteImpl() override;

  std::string m_sFolderPath;
};

class CMenuItemOpenRecycleBin : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CMenuItemOpenRecycleBin, CMenuItemDescrBase)
 public:
  void PostConstruct() override;
  void ExecuteImpl() override;
};
