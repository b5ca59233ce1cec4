/*
 * Keeps the state the whole program shares: brand texts, folders, global objects by key,
 * identifiers of framework objects and the addresses of the site. Initialize works out the folders
 * from the program's path, opens the start-up contexts, then makes the global objects, so hooks
 * must be installed before it to have their `make` run. GetGlobalObject afterwards finds objects
 * or makes them on demand, except during a teardown. ReleaseGlobalObjects takes it all down:
 * objects first, then contexts, identifiers and whatever was made again meanwhile.
 */
#include "framework/core/Globals.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "framework/core/BuildSettings.h"
#include "framework/core/ClassRegistry.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/errors/StdCtx.h"
#include "framework/values/LocalizedText.h"
#include "platform/Format.h"
#include "platform/Guid.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "platform/UserFolders.h"

namespace {

constexpr int64_t kEditionsPerBrand = 100000;
constexpr char kSitePlaceholder[] = "{site}";
// The placeholder takes the site word: for "abc" the query starts with "?app=abc&platform=amd64".
constexpr char kUpdateCheckQuery[] = "?app=%s&platform=amd64&edition=PC&v=20-0-3";
constexpr char kHelpFileName[] = "quelvar.chm";

// Created by Initialize in this order, the installed ones after them: later
// ones may rely on earlier ones.
constexpr CID kFirstObjects[] = {CID("C_CExitNotificator"), CID("C_CBackgroundOperation"),
                                 CID("C_CScheduler")};
// Dropped once more at the end of the teardown, should anything have made
// them again; the installed ones after them.
constexpr CID kDroppedAtExit[] = {CID("C_CBackgroundOperation"), CID("C_CScheduler")};

using InstalledGlobals =
    std::array<qv::GlobalObjectHooks, static_cast<size_t>(qv::InstalledGlobal::kCount)>;

// A local static, built at first use, so hooks can be installed from another module's static
// initialization.
InstalledGlobals& Installed() {
  static InstalledGlobals hooks;
  return hooks;
}

const qv::BrandRow* BuildBrand() {
  const int number = GetBrandNumber();
  // Brand numbers are table rows counted from one, hence the step back by one.
  return number == 0 ? nullptr : &qv::BrandTable()[static_cast<size_t>(number - 1)];
}

std::string WithSiteWord(std::string_view pattern, std::string_view siteWord) {
  std::string text(pattern);
  // Only the first placeholder is replaced; a pattern without one comes back unchanged.
  const size_t at = text.find(kSitePlaceholder);
  if (at != std::string::npos) text.replace(at, std::strlen(kSitePlaceholder), siteWord);
  return text;
}

// The folder of the path, without its last separator; false without one.
bool CutLastPart(std::string& path) {
  const size_t separator = path.rfind(qv::kPathSeparator);
  if (separator == std::string::npos) return false;
  path.resize(separator);
  return true;
}

ObjectId NullObjectId() { return NullCID.Bytes(); }

}  // namespace

void qv::InstallGlobalObject(InstalledGlobal which, GlobalObjectHooks hooks) {
  Installed()[static_cast<size_t>(which)] = hooks;
}

int GetBrandNumber() {
  const std::string_view word = qv::BuildBrandWord();
  const auto& table = qv::BrandTable();
  // Rows with an empty word are passed over, so an empty build word matches no brand. The number
  // is the row's position plus one, which leaves zero for "unknown"; moving a row changes its
  // edition numbers.
  for (size_t row = 0; row < table.size(); ++row)
    if (!table[row].word.empty() && table[row].word == word) return static_cast<int>(row + 1);
  return 0;
}

CThreadGlobals& CThreadGlobals::Instance() {
  // Never destroyed: objects released during static destruction still reach it.
  static CThreadGlobals* globals = new CThreadGlobals();
  return *globals;
}

CThreadGlobals::CThreadGlobals() : m_pMemoryReserve(std::make_unique<char[]>(kMemoryReserveSize)) {
  const int64_t brand = GetBrandNumber();
  m_bBrandKnown = brand != 0 ? 1 : 0;
  if (brand == 0) return;
  // Brand 3 gets 300010 here and 300030 and 300020 below.
  m_nEditionNumber = brand * kEditionsPerBrand + 10;
  m_nEditionNumbers = {brand * kEditionsPerBrand + 30, brand * kEditionsPerBrand + 20};
}

CThreadGlobals::~CThreadGlobals() = default;

size_t CThreadGlobals::ObjectIdHash::operator()(const ObjectId& id) const {
  // Copied instead of cast, since the bytes of an id need not be aligned for 64-bit words. The
  // multiplication keeps an id with two equal halves from cancelling out to zero.
  uint64_t words[2];
  std::memcpy(words, id.data(), sizeof words);
  return words[0] ^ (words[1] * 0x9E3779B97F4A7C15ull);
}

qv::HRESULT CThreadGlobals::Initialize() {
  std::string program;
  const qv::HRESULT hr = qv::ProgramFilePath(program);
  return hr != qv::S_OK ? hr : Initialize(program);
}

qv::HRESULT CThreadGlobals::Initialize(std::string_view programPath) {
  const qv::BrandRow* brand = BuildBrand();
  m_StrProductTitle = brand ? brand->title : kApplicationName;
  m_StrSiteWord = brand ? brand->siteWord : qv::AsciiLower(kApplicationName);
  m_StrAppName = kApplicationName;
  m_StrLauncherFile = kLauncherFileName;
  m_StrExtensionFile = kExtensionFileName;

  std::string base(programPath);
  // The first cut takes the file name, the second its folder: "/opt/app/bin/prog" gives
  // "/opt/app". A path with fewer than two separators fails.
  if (!CutLastPart(base) || !CutLastPart(base)) return qv::E_FAIL;
  // "/bin/prog" is cut down to nothing, which stands for the root folder.
  m_StrBaseFolder = base.empty() ? std::string(1, qv::kPathSeparator) : base;
  // A failure returns before any context or global object has been made.
  if (const qv::HRESULT hr = InitPaths(programPath); hr != qv::S_OK) return hr;

  CreateStartupContexts();
  for (const CID& key : kFirstObjects) CreateGlobalObject(key);
  for (const qv::GlobalObjectHooks& hooks : Installed())
    if (hooks.make) hooks.make();
  return qv::S_OK;
}

qv::HRESULT CThreadGlobals::InitPaths(std::string_view programPath) {
  m_StrBinFolder = qv::JoinPath(m_StrBaseFolder, "bin");
  qv::AddTrailingSeparator(m_StrBinFolder);
  // Taken from the program's real place, while the bin folder hangs on the base:
  // "/opt/app/tools/prog" gives "/opt/app/tools/" here but "/opt/app/bin/" above.
  m_StrLauncherFolder = qv::SplitPath(programPath).parent;
  qv::AddTrailingSeparator(m_StrLauncherFolder);
  std::string userFolder;
  if (qv::UserConfigFolder(userFolder) != qv::S_OK) return qv::E_FAIL;
  qv::AddTrailingSeparator(userFolder);
  m_StrUserSettingsFolder = std::move(userFolder);
  m_StrCommonSettingsFolder = qv::AllUsersSettingsFolder();
  m_StrHelpFile = qv::JoinPath(m_StrBaseFolder, kHelpFileName);
  return qv::S_OK;
}

void CThreadGlobals::SetBaseFolder(std::string folder) {
  m_StrBaseFolder = std::move(folder);
  // The help file is derived from the base and has to follow it; the bin and launcher folders keep
  // their values.
  m_StrHelpFile = qv::JoinPath(m_StrBaseFolder, kHelpFileName);
}

void CThreadGlobals::CreateStartupContexts() {
  // The report context is set last and so marks the work as done: a second call changes nothing.
  if (m_spReportCtx) return;
  // Start-up runs before any unit of work has opened a context.
  QV_CHECK(CStdCtx::Current() == nullptr);
  CTTPtr<CStdCtx> base = CStdCtx::Create();
  m_spBaseCtx = CSPtr(base.Peek());
  CStdCtx::Register(base.Peek());
  CTTPtr<CStdCtx> report = CStdCtx::Create();
  report.Peek()->LSet(m_bAutoReport, 1);
  m_spReportCtx = CSPtr(report.Peek());
  CStdCtx::Register(report.Peek());
}

DaValue CThreadGlobals::GetGlobalObject(const CID& objectKey, const CID& classKey) {
  // During a teardown even existing objects are withheld, so a destructor asking for a global must
  // cope with an empty value.
  if (m_nTeardownDepth > 0) return DaValue();
  if (auto found = m_GlobalObjects.find(objectKey); found != m_GlobalObjects.end())
    return found->second;
  // A null class key makes this a plain lookup.
  if (classKey.IsNull()) return DaValue();
  CSPtr created = CreateObjectByClassKey(classKey);
  if (!created) return DaValue();
  // The map is searched afresh, because the new object's creation may have added globals of its
  // own.
  m_GlobalObjects[objectKey] = DaValue(created);
  return DaValue(created);
}

DaValue CThreadGlobals::LookupGlobalObject(const CID& key) const {
  // Works during a teardown as well and creates nothing, unlike GetGlobalObject.
  auto found = m_GlobalObjects.find(key);
  return found == m_GlobalObjects.end() ? DaValue() : found->second;
}

void CThreadGlobals::SetGlobalObject(const CID& key, const DaValue& value) {
  // Released outside the map: the old object's destruction may look the map up.
  DaValue old;
  if (value.IsNotNull()) {
    DaValue& entry = m_GlobalObjects[key];
    old = std::move(entry);
    entry = value;
    return;
  }
  auto found = m_GlobalObjects.find(key);
  if (found == m_GlobalObjects.end()) return;
  old = std::move(found->second);
  m_GlobalObjects.erase(found);
}

void CThreadGlobals::CreateGlobalObject(const CID& classKey) {
  CSPtr created = CreateObjectByClassKey(classKey);
  // A class that cannot be created is a violated check, but start-up goes on without that object.
  if (!QV_CHECK(created)) return;
  SetGlobalObject(classKey, DaValue(created));
}

void CThreadGlobals::DropGlobalObject(const CID& key) {
  if (LookupGlobalObject(key).IsNotNull()) SetGlobalObject(key, DaValue(NullCID));
}

void CThreadGlobals::LeaveTeardown() {
  --m_nTeardownDepth;
  // An unmatched call puts the depth back to zero; a negative one would let GetGlobalObject go on
  // creating objects during the next teardown.
  if (!QV_CHECK(m_nTeardownDepth >= 0)) m_nTeardownDepth = 0;
}

void CThreadGlobals::ReleaseGlobalObjects() {
  EnterTeardown();
  {
    // The objects die with this local, while the depth is still raised. Destructors that look up
    // or set a global meet an empty, valid map instead of one being destroyed.
    auto objects = std::move(m_GlobalObjects);
    m_GlobalObjects.clear();
  }
  LeaveTeardown();

  // Released after the global objects, whose destructors may still need a context, and in the
  // reverse order of their creation.
  m_spReportCtx.Release();
  m_spBaseCtx.Release();

  // Each registered object has one entry in either map, so differing sizes mean that a
  // registration was only half removed.
  QV_CHECK(m_ObjectToId.size() == m_IdToObject.size());
  {
    auto byObject = std::move(m_ObjectToId);
    auto byId = std::move(m_IdToObject);
    m_ObjectToId.clear();
    m_IdToObject.clear();
  }
  // With the depth back at zero, releasing the contexts and identifiers could have made objects
  // through GetGlobalObject again.
  for (const CID& key : kDroppedAtExit) DropGlobalObject(key);
  for (const qv::GlobalObjectHooks& hooks : Installed())
    if (hooks.drop) hooks.drop();
}

ObjectId CThreadGlobals::FuncToID(CFunc* object) {
  if (!object) {
    QV_GENERAL_ERROR("CThreadGlobals::FuncToID");
    return NullObjectId();
  }
  if (auto found = m_ObjectToId.find(object); found != m_ObjectToId.end()) return found->second.id;
  const ObjectId id = qv::NewGuid();
  // With an error pending, an object not yet registered gets the null id and no entry; one
  // registered earlier still gets its id above.
  if (HasPendingError()) return NullObjectId();
  // Both maps hold the object weakly, so an identifier does not keep it alive. The weak reference
  // does keep its storage, so no new object can turn up at an address that is still a key.
  m_ObjectToId.emplace(object, Registration{CWPtr(object), id});
  m_IdToObject.emplace(id, CWPtr(object));
  QV_CHECK(m_ObjectToId.size() == m_IdToObject.size());
  return id;
}

CWPtr CThreadGlobals::IDToFunc(const ObjectId& id) const {
  auto found = m_IdToObject.find(id);
  // An unknown id gives an empty pointer; the id of a destroyed object still registered gives one
  // whose Get is null.
  return found == m_IdToObject.end() ? CWPtr() : found->second;
}

void CThreadGlobals::UnregisterObject(CFunc* object) {
  auto entry = m_ObjectToId.find(object);
  if (entry == m_ObjectToId.end()) return;
  // Weak references are dropped after the entries have left the maps.
  CWPtr byId;
  // The id is known only from the first entry, so this map has to be cleared before that entry is
  // erased.
  if (auto found = m_IdToObject.find(entry->second.id); found != m_IdToObject.end()) {
    byId = std::move(found->second);
    m_IdToObject.erase(found);
  }
  CWPtr byObject = std::move(entry->second.object);
  m_ObjectToId.erase(entry);
}

bool CThreadGlobals::FreeMemoryReserve() {
  // True only for the call that really gave the reserve back; a repeated call returns false.
  const bool held = m_pMemoryReserve != nullptr;
  m_pMemoryReserve.reset();
  return held;
}

std::string CThreadGlobals::GetHomeURL() const {
  // A variable that is set but empty counts as not set.
  if (const char* site = std::getenv("QUELVAR_SITE"); site && *site) return site;
  return WithSiteWord(qv::SiteAddressPattern(), m_StrSiteWord);
}

std::string CThreadGlobals::GetSupportBaseURL() const {
  std::string address = GetHomeURL();
  // A culture "de" adds "/de"; for English the home address stays as it is.
  if (const std::string culture = qv::NonEnglishCulture(); !culture.empty())
    address += "/" + culture;
  return address;
}

std::string CThreadGlobals::MakeSiteURL(std::string_view pagePath, bool home) const {
  // The path is appended as it stands, so the caller supplies its leading slash.
  return (home ? GetHomeURL() : GetSupportBaseURL()) + std::string(pagePath);
}

std::string CThreadGlobals::GetUpdateCheckURL(bool automatic) const {
  return BuildUpdateCheckURL(automatic ? "autoupdate.php" : "versioncheck.php");
}

std::string CThreadGlobals::BuildUpdateCheckURL(std::string_view page) const {
  if (HasPendingError()) return {};
  // Tests send the check to a service of their own, as QUELVAR_SITE does the site.
  const char* service = std::getenv("QUELVAR_UPDATE_SITE");
  std::string address = service && *service ? service : WithSiteWord(qv::UpdateServicePattern(), m_StrSiteWord);
  // No separator is put in between, so the service address has to end with its own.
  address += page;
  address += qv::Format(kUpdateCheckQuery, m_StrSiteWord.c_str());
  return address;
}

std::string CThreadGlobals::BuildSitePageURL(std::string_view page) const {
  if (HasPendingError()) return {};
  std::string address = GetHomeURL();
  while (address.ends_with('/')) address.pop_back();
  // Trailing slashes were cut above, so exactly one precedes the page however the address ended.
  address += '/';
  address += page;
  address += qv::Format(kUpdateCheckQuery, m_StrSiteWord.c_str());
  return address;
}
