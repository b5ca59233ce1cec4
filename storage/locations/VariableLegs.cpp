/*
 * Resolves the variable parts of a location. A variable leg gets its name by parsing, by SetValue
 * or on reading, and each way ends in CreateEnvironment, which looks the name up, cleans the value
 * and parses it into a combined path. Questions about device and leg list are then answered from
 * that path. Date and time legs have no name to look up: Refresh reads the shared clock and keeps
 * the formatted text until the next Refresh. The nesting counter and the clock are shared by all
 * legs.
 */
#include "storage/locations/VariableLegs.h"

#include <array>
#include <cstdlib>
#include <utility>

#include "framework/errors/GeneralError.h"
#include "framework/values/TimeConversions.h"
#include "platform/FileTime.h"
#include "platform/Format.h"
#include "platform/DesktopDirs.h"
#include "platform/Text.h"
#include "storage/locations/CombinedPath.h"
#include "storage/locations/DriveLegs.h"
#include "storage/locations/LegIdentity.h"
#include "storage/locations/LocationKeys.h"
#include "storage/locations/PathDefinitions.h"

namespace {

// A value may name variables itself; past this depth they stay unresolved,
// so variables that name each other end instead of recursing for ever.
constexpr int kMostNestedResolutions = 8;
int g_resolving = 0;

// Counts one running resolution for as long as it lives, so every way out of CreateEnvironment
// lowers the counter again. Copying is barred because a copy would lower it twice.
class NestedResolution {
 public:
  NestedResolution() { ++g_resolving; }
  ~NestedResolution() { --g_resolving; }
  NestedResolution(const NestedResolution&) = delete;
  NestedResolution& operator=(const NestedResolution&) = delete;
  // The outermost resolution counts as 1, so eight may run inside one another and the ninth is
  // refused.
  bool TooDeep() const { return g_resolving > kMostNestedResolutions; }
};

// Quotes go, blanks at both ends go, and one trailing separator.
std::string CleanValue(std::string value) {
  std::erase(value, '"');
  value = std::string(qv::TrimBlanks(value));
  // The size test keeps a lone "/" or "\", which would otherwise become empty. "/home/" becomes
  // "/home".
  if (value.size() > 1 && (value.ends_with('\\') || value.ends_with('/'))) value.pop_back();
  return value;
}

}  // namespace

int CVariableLeg::CopyFromOther(CFunc* other) {
  const int result = WithSecurityLayer::CopyFromOther(other);
  // The resolved state comes over without a new lookup, so the copy keeps the value of its source
  // even if the environment has changed since.
  if (auto* variable = dynamic_cast<CVariableLeg*>(other)) {
    m_sValue = variable->m_sValue;
    m_nResolved = variable->m_nResolved;
    m_spResolvedPath = variable->m_spResolvedPath;
  }
  return result;
}

// Nothing is read from the context here. The name must already be in the string object, because
// only its value and location are worked out again.
int CVariableLeg::Deserialize(CReadingContext&) {
  if (!m_sAsStringPtr.Peek()) SetText("");
  CreateEnvironment(Text());
  return 1;
}

bool CVariableLeg::IsDeviceLeg() const {
  if (!ResolvedPath()) return false;
  const std::vector<CPathBasePtr> legs = LegsOf(ResolvedPath()->GetLegList().Peek());
  // Exactly one leg is asked for: a variable that names a folder on a drive has more legs and is
  // no device by itself.
  return legs.size() == 1 && legs.front().Peek() && legs.front().Peek()->IsDeviceLeg();
}

int32_t CVariableLeg::GetDeviceKind() const {
  if (!ResolvedPath()) return GetLegKind();
  const std::vector<CPathBasePtr> legs = LegsOf(ResolvedPath()->GetLegList().Peek());
  // Unlike IsDeviceLeg, this looks at the first leg however many follow, so a variable naming a
  // folder still tells which kind of device it is on.
  return !legs.empty() && legs.front().Peek() ? legs.front().Peek()->GetDeviceKind() : GetLegKind();
}

CTTPtr<CUnivList> CVariableLeg::GetLegList() {
  return ResolvedPath() ? ResolvedPath()->GetLegList() : CTTPtr<CUnivList>();
}

bool CVariableLeg::GetAsString(std::string& text) {
  if (m_sValue.empty()) return false;
  text = m_sValue;
  return true;
}

bool CVariableLeg::GetDisplayString(std::string& text) {
  if (!HasText()) return false;
  // Shows the name even when it is resolved; the value comes from GetAsString.
  text = qv::Format("%c%s%c", Opening(), Text().c_str(), Closing());
  return true;
}

void CVariableLeg::SetValue(const DaValue& value) {
  CStringPathLegNoCase::SetValue(value);
  CreateEnvironment(Text());
}

bool CVariableLeg::ParseFromString(std::string_view text, CUnivList*, CUnivList*,
                                   CUnivList* ownDefined, std::string& remainder) {
  if (text.size() < 2 || text.front() != Opening()) return false;
  // The search starts behind the opening character, since for "%" both ends are the same. In
  // "%TEMP%\logs" the closing one is found at 5, the name is the 4 characters from 1, "TEMP", and
  // the remainder is "\logs".
  const size_t close = text.find(Closing(), 1);
  if (close == std::string_view::npos) return false;
  SetText(text.substr(1, close - 1));
  RecordDefinedMember(ownDefined, ::m_sAsStringPtr);
  remainder = text.substr(close + 1);
  CreateEnvironment(Text());
  return true;
}

// A value that is no location still resolves, to name legs.
void CVariableLeg::CreateEnvironment(std::string_view name) {
  const NestedResolution nesting;
  // The former location goes first, so a failed lookup cannot leave the leg pointing to where its
  // previous name led.
  m_spResolvedPath = CPathBasePtr();
  std::string value;
  // The depth is tested before LookUp, so a resolution nested too deeply ends here like an unknown
  // name.
  m_nResolved = !nesting.TooDeep() && LookUp(name, value) ? 1 : 0;
  if (!m_nResolved) {
    // The value becomes the name in its own notation, such as "%NAME%", so GetAsString still has a
    // text to give for an unresolved leg.
    m_sValue = qv::Format("%c%s%c", Opening(), std::string(name).c_str(), Closing());
    return;
  }
  m_sValue = CleanValue(value);
  CTTPtr<CCombinedPath> resolved(CreateObjectByClassKey(CCombinedPath::ClassKey()));
  // On this way out the value is set and IsResolved is true while ResolvedPath stays null. Callers
  // have to test the path itself, as the device and leg list methods do.
  if (!resolved.Peek() || !resolved->GetLegList().Peek()) {
    QV_GENERAL_ERROR(Source());
    return;
  }
  CPathBasePtr device;
  CPathBasePtr rest;
  CTTPtr<CUnivList> lists;
  if (CFuncPathDefinitions::ParsePathFromString(m_sValue, device, lists, rest)) {
    // The rest is added only after the device was accepted, so the folders never stand in the path
    // without it.
    if (resolved->AddRelativePathImpl(device.Peek(), false) && rest.Peek())
      resolved->AddRelativePathImpl(rest.Peek(), false);
  } else {
    CFuncPathDefinitions::CreatePathFromDeviceLeg(resolved.Peek(), m_sValue);
  }
  m_spResolvedPath = CPathBasePtr(resolved.Peek());
}

bool CSystemVariableLegNoCase::LookUp(std::string_view name, std::string& value) const {
  const char* found = std::getenv(std::string(name).c_str());
  // A variable that is set but empty counts as missing, so its leg stays unresolved instead of
  // vanishing from the location.
  if (!found || !*found) return false;
  value = found;
  return true;
}

namespace {

struct SpecialFolder {
  const char* name;
  const char* key;
  bool shared;
};

// Names are in lower case because FindSpecialFolder lowers only the name it is given. The last
// member picks the lookup in the shared folders, so "my music" and "all music" use the same key.
// The array size has to match the rows: a row too few would leave a null name for the comparison
// to read.
constexpr std::array<SpecialFolder, 9> kSpecialFolders{{
    {"desktop", "DESKTOP", false},
    {"my documents", "DOCUMENTS", false},
    {"my music", "MUSIC", false},
    {"my video", "VIDEOS", false},
    {"my pictures", "PICTURES", false},
    {"all documents", "DOCUMENTS", true},
    {"all music", "MUSIC", true},
    {"all video", "VIDEOS", true},
    {"all pictures", "PICTURES", true},
}};

const SpecialFolder* FindSpecialFolder(std::string_view name) {
  const std::string lower = qv::AsciiLower(name);
  for (const SpecialFolder& folder : kSpecialFolders)
    if (lower == folder.name) return &folder;
  return nullptr;
}

}  // namespace

bool CShellVariableLegNoCase::IsSpecialFolderName(std::string_view name) {
  return FindSpecialFolder(name) != nullptr;
}

bool CShellVariableLegNoCase::LookUp(std::string_view name, std::string& value) const {
  const SpecialFolder* folder = FindSpecialFolder(name);
  if (!folder) return false;
  return folder->shared ? qv::SharedDesktopDir(folder->key, value)
                        : qv::UserDesktopDir(folder->key, value);
}

// Date and time legs

namespace {

DateLegClock g_dateLegClock = &qv::CurrentFileTime;

}  // namespace

DateLegClock SetDateLegClock(DateLegClock clock) {
  // A null clock puts the system clock back. The answer is the clock replaced, so a test can
  // install it again when it is done.
  return std::exchange(g_dateLegClock, clock ? clock : &qv::CurrentFileTime);
}

int CCurrentDateTimeBaseLegLeg::CopyFromOther(CFunc* other) {
  const int result = CPathBase::CopyFromOther(other);
  if (auto* date = dynamic_cast<CCurrentDateTimeBaseLegLeg*>(other)) m_sValue = date->m_sValue;
  return result;
}

CID CCurrentDateTimeBaseLegLeg::GetLegID() { return qv::LegKindIdentity(GetLegKind()); }

void CCurrentDateTimeBaseLegLeg::Refresh() {
  m_sValue.clear();
  // The result is not needed: on failure the text that FileTimeToLocalText left becomes the value.
  // The clock is read only here, so the text stands still between refreshes.
  FormatCurrentValue(m_sValue);
}

bool CCurrentDateTimeBaseLegLeg::GetAsString(std::string& text) {
  if (m_sValue.empty()) return false;
  text = m_sValue;
  return true;
}

bool CCurrentDateTimeBaseLegLeg::GetDisplayString(std::string& text) {
  text = qv::Format("<%s>", GetVariableName());
  return true;
}

bool CCurrentDateTimeBaseLegLeg::FormatCurrentValue(std::string& text) const {
  qv::CalendarTime now;
  if (!FileTimeToLocalText(g_dateLegClock(), now, text)) return false;
  // Replaces the text that FileTimeToLocalText wrote with the leg's own format, for which only the
  // calendar fields are used.
  text = Format(now);
  return true;
}

std::string CCurrentDateLegNoCase::Format(const qv::CalendarTime& now) const {
  // Padding with zeros makes these texts sort by date: 7 March 2024 gives "2024-03-07".
  return qv::Format("%04d-%02d-%02d", now.year, now.month, now.day);
}
std::string CCurrentTimeLegNoCase::Format(const qv::CalendarTime& now) const {
  // 9:05 gives "09-05", without the colon that Windows file names forbid.
  return qv::Format("%02d-%02d", now.hour, now.minute);
}
std::string CCurrentDateTimeLegNoCase::Format(const qv::CalendarTime& now) const {
  return qv::Format("%04d-%02d-%02d %02d-%02d", now.year, now.month, now.day, now.hour, now.minute);
}
std::string CCurrentDayLegNoCase::Format(const qv::CalendarTime& now) const {
  // Day, month and year are plain numbers without padding, so the 7th gives "7" where the date leg
  // gives "07".
  return std::to_string(now.day);
}
std::string CCurrentMonthLegNoCase::Format(const qv::CalendarTime& now) const {
  return std::to_string(now.month);
}
std::string CCurrentYearLegNoCase::Format(const qv::CalendarTime& now) const {
  return std::to_string(now.year);
}
