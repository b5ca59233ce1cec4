// The items that open the help file and the pages of the product's site.
#pragma once

#include <string>

#include "ui/menus/MenuItemDescrBase.h"

// Opens "quelvar.chm" of the application folder with the desktop's opener;
// a missing file is an error naming its path.
class CMenuItemHelpTopics : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CMenuItemHelpTopics, CMenuItemDescrBase)
 public:
  void PostConstruct() override;
  void ExecuteImpl() override;
};

// Opens the web address it holds; an empty one opens nothing.
class CMenuItemURL : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CMenuItemURL, CMenuItemDescrBase)
 public:
  void PostConstruct() override;
  void ExecuteImpl() override;

  std::string m_sURL;

 protected:
  void Describe(std::string address, const CID& caption, int32_t icon);
};

#define QV_URL_ITEM(Name)                \
  class Name : public CMenuItemURL {     \
    QV_DECLARE_CLASS(Name, CMenuItemURL) \
   public:                               \
    void PostConstruct() override;       \
  };
QV_URL_ITEM(CMenuItemOnlineFAQ)
QV_URL_ITEM(CMenuItemNewVersionCheck)
QV_URL_ITEM(CMenuItemGoToHomePage)
QV_URL_ITEM(CMenuItemContactSupport)
#undef QV_URL_ITEM
