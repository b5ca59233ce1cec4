/*
 * Opens the local help file and the web pages of the help entries. The help entry checks that its
 * file exists and passes a file address to the opener. The page entries differ only in
 * PostConstruct, where each hands an address, caption and icon to Describe; they share
 * CMenuItemURL's command. Failures of either opener are added to the error report as HRESULT
 * values.
 */
#include "ui/menus/HelpItems.h"

#include <filesystem>

#include "framework/core/Globals.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/system/SystemDesktop.h"
#include "framework/values/Encoding.h"
#include "platform/Browser.h"
#include "platform/ErrorCodes.h"

QV_REGISTER_CLASS(CMenuItemHelpTopics)
QV_REGISTER_CLASS(CMenuItemOnlineFAQ)
QV_REGISTER_CLASS(CMenuItemNewVersionCheck)
QV_REGISTER_CLASS(CMenuItemGoToHomePage)
QV_REGISTER_CLASS(CMenuItemContactSupport)

namespace {

// The toolbar's icons of the items, three identifiers each (normal, hot, disabled).
enum : int32_t {
  // Each value is the first of its three: 380 to 382 belong to the help topics, so the next item
  // starts at 383.
  kIconHelpTopics = 380,
  kIconOnlineFAQ = 383,
  kIconNewVersionCheck = 413,
  kIconGoToHomePage = 371,
  kIconContactSupport = 422,
};

constexpr qv::Win32Code kWin32FileNotFound = 2;

// A file address the opener takes whatever characters the path holds.
std::string FileAddress(std::string_view path) {
  std::string address = "file://";
  for (size_t start = 1; start <= path.size();) {
    const size_t end = std::min(path.find('/', start), path.size());
    address += '/';
    address += UrlEncode(path.substr(start, end - start));
    start = end + 1;
  }
  return address;
}

std::string SiteAddress(std::string_view page) {
  return CThreadGlobals::Instance().MakeSiteURL(page, false);
}

}  // namespace

void CMenuItemHelpTopics::PostConstruct() {
  CMenuItemDescrBase::PostConstruct();
  SetCaptionKey(CID("menu_Help Topics"));
  m_UserCommandID = ClassKey();
  m_nToolbarIconID = kIconHelpTopics;
}

void CMenuItemHelpTopics::ExecuteImpl() {
  const std::string& path = CThreadGlobals::Instance().HelpFilePath();
  std::error_code failure;
  // The error_code form reports a failed lookup by returning false instead of throwing. A folder
  // at this path is refused as well, with the same error as a missing file.
  if (!std::filesystem::is_regular_file(path, failure)) {
    AddHResultErrorMessage(static_cast<uint32_t>(qv::HResultFromWin32(kWin32FileNotFound)), path);
    return;
  }
  if (const qv::HRESULT result = qv::OpenAddress(FileAddress(path)); result < 0)
    AddHResultError(static_cast<uint32_t>(result));
}

void CMenuItemURL::PostConstruct() {
  CMenuItemDescrBase::PostConstruct();
  m_sURL.clear();
}

void CMenuItemURL::Describe(std::string address, const CID& caption, int32_t icon) {
  m_sURL = std::move(address);
  SetCaptionKey(caption);
  // This code serves several classes, so the key is taken through GetClassKey() rather than the
  // ClassKey() that CMenuItemHelpTopics uses for itself.
  m_UserCommandID = GetClassKey();
  m_nToolbarIconID = icon;
}

void CMenuItemURL::ExecuteImpl() {
  if (m_sURL.empty()) return;
  if (const qv::HRESULT result = OpenURLInBrowser(m_sURL); result < 0)
    AddHResultError(static_cast<uint32_t>(result));
}

void CMenuItemOnlineFAQ::PostConstruct() {
  // The base has to run first: it clears m_sURL, which Describe then fills.
  CMenuItemURL::PostConstruct();
  Describe(SiteAddress("/faq.html?a=1"), CID("menu_Online FAQ"), kIconOnlineFAQ);
}

void CMenuItemNewVersionCheck::PostConstruct() {
  CMenuItemURL::PostConstruct();
  Describe(CThreadGlobals::Instance().GetUpdateCheckURL(false), CID("menu_New Version Check"),
           kIconNewVersionCheck);
}

void CMenuItemGoToHomePage::PostConstruct() {
  CMenuItemURL::PostConstruct();
  Describe(SiteAddress("/?a=1"), CID("menu_Go To Homepage"), kIconGoToHomePage);
}

void CMenuItemContactSupport::PostConstruct() {
  CMenuItemURL::PostConstruct();
  Describe(SiteAddress("/contact.html?a=1"), CID("menu_Contact Support"), kIconContactSupport);
}
