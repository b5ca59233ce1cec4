/*
 * Turns a typed text into a location and merges it into the location being edited. The text is
 * normalised to one separator, its beginning picks the class of the device leg, that leg parses
 * its own part, and what remains becomes name and variable legs. Along the way a list of key
 * lists, one per leg, records which members the text gave. The merge relies on it: given members
 * come from the text, others are carried over from the current location, except credentials that
 * belong to another server. Further functions compare and rank locations, create their wizards and
 * copy security settings.
 */
#include "storage/locations/PathDefinitions.h"

#include <array>

#include "framework/errors/Assert.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/StringObjects.h"
#include "platform/Text.h"
#include "platform/UserFolders.h"
#include "storage/locations/ArchiveLegs.h"
#include "storage/locations/CloudLegs.h"
#include "storage/locations/DevicePart.h"
#include "storage/locations/DriveLegs.h"
#include "storage/locations/LocalTexts.h"
#include "storage/locations/LocationKeys.h"
#include "storage/locations/PathWizard.h"
#include "storage/locations/ServerLegs.h"
#include "storage/locations/ServiceHosts.h"
#include "storage/locations/VariableLegs.h"

namespace local = qv::local;

namespace {

CTTPtr<CUnivList> NewList() {
  return CTTPtr<CUnivList>(CreateObjectByClassKey(CUnivList::ClassKey()));
}

CTTPtr<CCombinedPath> NewLocation() {
  CTTPtr<CCombinedPath> location(CreateObjectByClassKey(CCombinedPath::ClassKey()));
  if (location.Peek()) location->GetLegList();
  return location;
}

// Takes off one pair of quotes around the whole text. The length test keeps a single quote
// character from counting as both ends.
std::string_view WithoutEnclosingQuotes(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    return qv::TrimBlanks(text.substr(1, text.size() - 2));
  return text;
}

// A colon before the "(/" means the text begins with a scheme, so it is left to the scheme tests
// and not taken for a label with a mount point.
bool IsDisplayForm(std::string_view text) {
  std::string mountPoint;
  std::string_view rest;
  return local::SplitDisplayForm(text, mountPoint, rest) &&
         text.substr(0, text.find("(/")).find(':') == std::string_view::npos;
}

// Two leading slashes are kept out of the mount point test, so //server/share can go on to become
// \\server\share and be read as a server name.
bool IsLocalForm(std::string_view text) {
  std::string_view rest;
  return (local::IsMountPointText(text) && !text.starts_with("//")) || IsDisplayForm(text) ||
         local::SplitBoundForm(text, rest);
}

// The mount point the drive leg of a local text stands for.
std::string MountPointOf(std::string_view text) {
  std::string mountPoint;
  std::string_view rest;
  if (local::SplitDisplayForm(text, mountPoint, rest)) return mountPoint;
  return std::string(text);
}

CID ClassOfHttpText(std::string_view text) {
  // The caller must have found a colon already: without one, find gives npos and substr throws.
  // The first matching service in the table wins, and a text that matches none is taken for
  // WebDAV.
  const std::string_view fromColon = text.substr(text.find(':'));
  for (const qv::hosts::Service& service : qv::hosts::kRecognisedServices)
    if (fromColon.find(service.domain) != std::string_view::npos)
      return CID(qv::StorageOfLegKind(service.legKind)->legClass);
  return CWebDAVLeg::ClassKey();
}

// A text that begins with a scheme and "\" names a kind of location by it; a
// drive letter or a plain name does not.
std::string UnknownSchemeRefusal(const LocationText& location) {
  std::string_view scheme;
  if (location.separator != '\\' || !qv::device::SchemeOf(location.text, scheme) ||
      scheme.size() < 2 || location.text.substr(scheme.size()).find(":\\") != 0)
    return {};
  return "the scheme \"" + std::string(scheme) +
         "\" names no kind of location (ftp, sftp, http, https and cv do)";
}

// Appends a leg per name of the rest; empty names are skipped.
bool AppendRestLegs(CCombinedPath* path, std::string_view rest, char separator) {
  if (!path) return false;
  for (size_t start = 0; start <= rest.size();) {
    size_t end = rest.find(separator, start);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view segment = rest.substr(start, end - start);
    // Moves on before the segment is looked at, so the continue statements below cannot loop on
    // the same place. With '/' as separator, a//b gives a, an empty segment and b, hence two legs.
    start = end + 1;
    if (segment.empty()) continue;
    CPathBasePtr leg;
    std::string_view text = segment;
    // %TEMP% becomes a system variable leg with the text TEMP. The length test keeps a lone % from
    // being both the opening and the closing mark.
    if (segment.size() >= 2 && segment.front() == '%' && segment.back() == '%') {
      leg = CPathBasePtr(CreateObjectByClassKey(CSystemVariableLegNoCase::ClassKey()));
      text = segment.substr(1, segment.size() - 2);
    } else if (segment.size() >= 2 && segment.front() == '<' && segment.back() == '>') {
      text = segment.substr(1, segment.size() - 2);
      if (const CID variable = GetVariableLegClassByName(text); variable != NullCID) {
        leg = CPathBasePtr(CreateObjectByClassKey(variable));
        if (!leg.Peek()) {
          QV_GENERAL_ERROR("CFuncPathDefinitions::CreatePathFromDeviceLeg");
          return false;
        }
        if (!path->AddPathLeg(leg.Peek())) return false;
        continue;
      }
    }
    if (!leg.Peek())
      leg = CPathBasePtr(CreateObjectByClassKey(CFileOrFolderNameLegNoCase::ClassKey()));
    if (!leg.Peek()) {
      QV_GENERAL_ERROR("CFuncPathDefinitions::CreatePathFromDeviceLeg");
      return false;
    }
    leg->SetValue(DaValue(NewStringObject(text)));
    // A failure leaves the legs added so far in the path. ParsePathFromString drops that location,
    // but a caller of CreatePathFromDeviceLeg still has them.
    if (!path->AddPathLeg(leg.Peek())) return false;
  }
  return true;
}

// Null for a value that holds something else, such as a key; ItemsOf and Defines treat null as an
// empty list.
CUnivList* ListOf(const DaValue& value) { return dynamic_cast<CUnivList*>(value.GetPtr()); }

// Answers a copy of the items, so the list may change while a caller goes through them.
std::vector<DaValue> ItemsOf(CUnivList* list) {
  std::vector<DaValue> items;
  if (!list) return items;
  for (Position position = list->GetHeadPosition(); position;)
    items.push_back(list->GetNext(position));
  return items;
}

}  // namespace

LocationText NormaliseLocationText(std::string_view text) {
  std::string_view trimmed = WithoutEnclosingQuotes(qv::TrimBlanks(text));
  if (trimmed == "~" || trimmed.starts_with("~/")) {
    std::string home;
    // ~/docs becomes the home folder followed by /docs. If the home folder cannot be found, the
    // text goes on to the tests below as it is.
    if (qv::HomeFolder(home) == qv::S_OK) return {home + std::string(trimmed.substr(1)), '/'};
  }
  if (IsLocalForm(trimmed)) return {std::string(trimmed), '/'};
  std::string normalised(qv::TrimBlanks(text));
  std::erase(normalised, '"');
  for (char& c : normalised)
    if (c == '/') c = '\\';
  return {normalised, '\\'};
}

CID CFuncPathDefinitions::GetDeviceClassIDByString(const LocationText& location) {
  const std::string_view text = location.text;
  if (text.empty()) return NullCID;
  if (location.separator == '/') {
    std::string_view rest;
    if (local::SplitBoundForm(text, rest)) return CDriveLetterLegNoCase::ClassKey();
    return DriveLegClassOfPath(MountPointOf(text));
  }
  if (text.front() == '%') return CSystemVariableLegNoCase::ClassKey();
  if (text.front() == '<') return CShellVariableLegNoCase::ClassKey();
  if (text.starts_with("\\\\")) return CServerNameLegNoCase::ClassKey();
  const size_t colon = text.find(':');
  // A drive letter names nothing here.
  if (colon == std::string_view::npos || colon == 1) return NullCID;
  // Lower-casing makes FTP: and ftp: the same. The message in UnknownSchemeRefusal names the known
  // schemes, so a new one has to be added there too.
  const std::string scheme = qv::AsciiLower(text.substr(0, colon));
  if (scheme == "ftp") return CFTPLeg::ClassKey();
  if (scheme == "sftp") return CSFTPLeg::ClassKey();
  if (scheme == "cv") return CCorvanelStorageLeg::ClassKey();
  if (scheme == "http" || scheme == "https") return ClassOfHttpText(text);
  return NullCID;
}

// device and rest are set only on success, while definedLists may be created or added to even when
// the answer is false. A list passed in should be empty, since entry i is later matched with leg i
// of the device.
bool CFuncPathDefinitions::ParsePathFromString(std::string_view text, CPathBasePtr& device,
                                               CTTPtr<CUnivList>& definedLists, CPathBasePtr& rest,
                                               std::string* refusal) {
  if (!definedLists.Peek()) definedLists = NewList();
  if (!definedLists.Peek()) {
    QV_GENERAL_ERROR("CFuncPathDefinitions::ParsePathFromString");
    return false;
  }
  const LocationText normalised = NormaliseLocationText(text);
  const CID classKey = GetDeviceClassIDByString(normalised);
  if (classKey == NullCID) {
    if (refusal) *refusal = UnknownSchemeRefusal(normalised);
    return false;
  }
  CPathBasePtr leg(CreateObjectByClassKey(classKey));
  CTTPtr<CCombinedPath> deviceLocation = NewLocation();
  if (!leg.Peek() || !deviceLocation.Peek()) return false;
  std::string remainder;
  if (!CreateDeviceLeg(leg.Peek(), deviceLocation.Peek(), definedLists.Peek(), normalised.text,
                       remainder)) {
    if (refusal) *refusal = leg->ParseRefusal();
    return false;
  }
  CTTPtr<CCombinedPath> restLocation = NewLocation();
  if (!AppendRestLegs(restLocation.Peek(), remainder, normalised.separator)) return false;
  device = CPathBasePtr(deviceLocation.Peek());
  // Has to follow the parse of the rest, as it judges by the last name there. It may wrap device
  // but does not change rest, so the name of the zip file stays in it.
  ConvertZipFilePathToLocalArchive(device, restLocation.Peek(), definedLists);
  rest = CPathBasePtr(restLocation.Peek());
  return true;
}

bool CFuncPathDefinitions::CreateDeviceLeg(CPathBase* leg, CCombinedPath* device,
                                           CUnivList* definedLists, std::string_view text,
                                           std::string& remainder) {
  CTTPtr<CUnivList> legs = device ? device->GetLegList() : CTTPtr<CUnivList>();
  const CTTPtr<CUnivList> own = NewList();
  // AddPathLegImpl stands last, so no leg is added when an earlier part is missing.
  if (!legs.Peek() || !leg || !definedLists || !own.Peek() || !device->AddPathLegImpl(leg, false)) {
    QV_GENERAL_ERROR("CFuncPathDefinitions::CreateDeviceLeg");
    return false;
  }
  // Added before the parse, which may append further legs and their lists. This leg's list thus
  // keeps the same position as the leg added above. It is still empty here and is filled by the
  // parse.
  definedLists->AddTail(DaValue(own));
  return leg->ParseFromString(text, legs.Peek(), definedLists, own.Peek(), remainder);
}

bool CFuncPathDefinitions::CreatePathFromDeviceLeg(CCombinedPath* path, std::string_view rest) {
  return AppendRestLegs(path, rest, '\\');
}

// Special folder names are tried first and would win over a date word. The date words are matched
// without regard to case, and the null key tells the caller that the name is no variable.
CID GetVariableLegClassByName(std::string_view name) {
  if (CShellVariableLegNoCase::IsSpecialFolderName(name))
    return CShellVariableLegNoCase::ClassKey();
  const std::string lower = qv::AsciiLower(name);
  if (lower == "date") return CCurrentDateLegNoCase::ClassKey();
  if (lower == "time") return CCurrentTimeLegNoCase::ClassKey();
  if (lower == "datetime") return CCurrentDateTimeLegNoCase::ClassKey();
  if (lower == "day") return CCurrentDayLegNoCase::ClassKey();
  if (lower == "month") return CCurrentMonthLegNoCase::ClassKey();
  if (lower == "year") return CCurrentYearLegNoCase::ClassKey();
  return NullCID;
}

void ConvertZipFilePathToLocalArchive(CPathBasePtr& device, CPathBase* rest,
                                      CTTPtr<CUnivList>& definedLists) {
  auto* restLocation = dynamic_cast<CCombinedPath*>(rest);
  CPathBasePtr last = restLocation ? restLocation->GetLastLeg() : CPathBasePtr();
  if (!last.Peek() || last->GetClassKey() != CFileOrFolderNameLegNoCase::ClassKey()) return;
  const std::string name = dynamic_cast<CStringPathLeg*>(last.Peek())->Text();
  // What follows the last dot decides: backup.ZIP is an archive, backup.zip.txt and a name without
  // a dot are not.
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && qv::AsciiLower(name.substr(dot + 1)) == "zip")
    CreateLocalArchivePath(device, definedLists);
}

// Puts the device location inside a new archive leg, which becomes the one leg of a new location.
// The key lists get the same extra level, so entry 0 still stands for the first leg. Both
// arguments are assigned at the end, so a missing part or a refused leg leaves them as they were.
void CreateLocalArchivePath(CPathBasePtr& device, CTTPtr<CUnivList>& definedLists) {
  CTTPtr<CCombinedPath> location = NewLocation();
  CTTPtr<CLocalArchiveLeg> archive(CreateObjectByClassKey(CLocalArchiveLeg::ClassKey()));
  CTTPtr<CUnivList> lists = NewList();
  auto* real = dynamic_cast<CCombinedPath*>(device.Peek());
  if (!location.Peek() || !archive.Peek() || !lists.Peek() || !real) return;
  archive->m_RealPath = CTTPtr<CCombinedPath>(real);
  lists->AddTail(DaValue(definedLists));
  if (!location->AddPathLeg(archive.Peek())) return;
  device = CPathBasePtr(location.Peek());
  definedLists = lists;
}

// Merging an edit

namespace {

// The legs whose text names the host or share a password belongs to.
bool NamesAServer(CPathBase* leg) {
  const CID key = leg ? leg->GetClassKey() : NullCID;
  return key == CFTPLeg::ClassKey() || key == CSFTPLeg::ClassKey() ||
         key == CWebDAVLeg::ClassKey() || key == CIKeepInCloudLeg::ClassKey() ||
         key == CServerNameLegNoCase::ClassKey() || key == CMappedDriveLetterLeg::ClassKey();
}

// Lower-cased, so a server typed in another case still counts as the same one.
std::string ServerOf(CPathBase* location) {
  std::string server;
  location->GetAsStringWithoutPrefix(server);
  return qv::AsciiLower(server);
}

std::string LoginOf(CPathBase* leg) {
  std::string login;
  GetStringObjectText(leg->GetMember(LoginName), login);
  return login;
}

constexpr std::array<CID, 7> kServerCredentials{
    Password, MSPassword, AccessKeyID, SecretAccessKeyID, SharedKey, AccessToken, RefreshToken};

bool Defines(CUnivList* keys, const CID& key) {
  for (const DaValue& item : ItemsOf(keys))
    if (item.IsKey() && item.GetKey() == key) return true;
  return false;
}

// A password is for its server and login: one the text did not give is not
// carried to another host, share or login.
void DropCredentialsOfAnotherServer(CPathBase* current, CPathBase* edited, CUnivList* lists) {
  CPathBase* was = GetDeviceLegOfPath(current);
  CPathBase* now = GetDeviceLegOfPath(edited);
  if (!NamesAServer(now)) return;
  // This runs after the carry-over, so a login the text left out already equals the old one and
  // does not count as a change.
  if (ServerOf(current) == ServerOf(edited) && LoginOf(was) == LoginOf(now)) return;
  const std::vector<DaValue> perLeg = ItemsOf(lists);
  // The first list is that of the device leg, because CreateDeviceLeg adds it before the parse can
  // add others.
  CUnivList* defined = perLeg.empty() ? nullptr : ListOf(perLeg.front());
  for (const CID& key : kServerCredentials) {
    // A credential given in the text is kept for the new server. The second test passes over keys
    // of other storages, for which this leg holds no text.
    if (Defines(defined, key) || !dynamic_cast<CDaString*>(now->GetMember(key).GetPtr())) continue;
    now->LSet(key, DaValue(NewStringObject("")));
  }
}

}  // namespace

// device is both input and result: on success it holds either the same object with members changed
// or the newly parsed location. A refused text leaves it untouched. On success rest holds the
// parsed names, whichever way the merge goes.
bool CFuncPathDefinitions::CreatePathFromString(std::string_view text, CPathBasePtr& device,
                                                CPathBasePtr& rest, std::string* refusal) {
  CPathBasePtr edited;
  CTTPtr<CUnivList> lists;
  if (!ParsePathFromString(text, edited, lists, rest, refusal)) return false;
  if (!edited.Peek()) {
    QV_GENERAL_ERROR("CFuncPathDefinitions::CreatePathFromString");
    return false;
  }
  CPathBase* current = device.Peek();
  const int32_t kind = edited->GetDeviceKind();
  if (!current || current->IsVariableLeg() || edited->IsVariableLeg()) {
    device = edited;
    return true;
  }
  const bool wasVirtual = current->IsVirtualLeg();
  const bool isVirtual = edited->IsVirtualLeg();
  if (!wasVirtual && !isVirtual) {
    // Settings are carried over between legs of the same kind and class only. Going from ftp to
    // sftp starts with the new leg's defaults and what the text gave.
    if (current->GetDeviceKind() != kind ||
        GetDeviceLegClassKey(current) != GetDeviceLegClassKey(edited.Peek())) {
      device = edited;
    } else if (IsSamePath(current, edited.Peek(), false)) {
      CopyDefinedMembersOfPath(current, edited.Peek(), lists.Peek());
    } else {
      const CTTPtr<CUnivList> undefined = NewList();
      // Say current is an sftp location with port 2222 and the text gives no port. Then edited has
      // the default 22, PortNumber is collected as undefined, and 2222 is copied into edited.
      // Credentials are dropped after the copy, which would otherwise bring them back.
      CollectUndefinedCharacteristics(edited.Peek(), lists.Peek(), undefined.Peek());
      CopyDefinedMembersOfPath(edited.Peek(), current, undefined.Peek());
      DropCredentialsOfAnotherServer(current, edited.Peek(), lists.Peek());
      device = edited;
    }
  } else if (wasVirtual != isVirtual) {
    device = edited;
  } else {
    CopyDefinedMembersOfPath(current, edited.Peek(), lists.Peek());
    auto* was = dynamic_cast<CVirtualPath*>(GetVirtualDeviceLeg(current));
    auto* now = dynamic_cast<CVirtualPath*>(GetVirtualDeviceLeg(edited.Peek()));
    // The current virtual leg stays in place; when the device kinds differ, it takes over the
    // location inside the edited one.
    if (current->GetDeviceKind() != kind && was && now) was->m_RealPath = now->m_RealPath;
  }
  return true;
}

// Builds a list shaped like defined: first the characteristics the text did not give, then a
// nested list per leg. Copying by it pairs entry i with leg i, so a path with legs must contribute
// no keys of its own ahead of the nested lists.
void CollectUndefinedCharacteristics(CPathBase* path, CUnivList* defined, CUnivList* undefined) {
  if (!path || !defined || !undefined) return;
  for (const auto& [key, value] : ConnectionCharacteristics(path))
    if (!Defines(defined, key)) undefined->AddTail(DaValue(key));
  const std::vector<DaValue> items = ItemsOf(defined);
  const std::vector<CPathBasePtr> legs = LegsOf(path->GetLegList().Peek());
  // Stops at the shorter of the two, so a leg without a key list gets nothing carried over.
  for (size_t i = 0; i < legs.size() && i < items.size(); ++i) {
    const CTTPtr<CUnivList> nested = NewList();
    if (!nested.Peek()) return;
    CollectUndefinedCharacteristics(legs[i].Peek(), ListOf(items[i]), nested.Peek());
    undefined->AddTail(DaValue(nested));
  }
}

// Nested lists among the keys are skipped here; CopyDefinedMembersOfPath goes into them. A null
// member of the source leaves the target's value alone, and duplicating gives the target objects
// of its own.
void CopyDefinedMembers(CPathBase* target, CPathBase* source, CUnivList* keys) {
  if (!target || !source) return;
  for (const DaValue& item : ItemsOf(keys)) {
    if (!item.IsKey()) continue;
    const DaValue value = source->GetMember(item.GetKey());
    if (value.IsNotNull()) target->LSet(item.GetKey(), DaValue::Duplicate(value));
  }
}

// Copies at this level, then pairs legs and lists by position and goes down. The answer is true in
// each case, so it does not tell whether anything was copied.
bool CopyDefinedMembersOfPath(CPathBase* target, CPathBase* source, CUnivList* keys) {
  CopyDefinedMembers(target, source, keys);
  if (!target || !source) return true;
  const std::vector<CPathBasePtr> targets = LegsOf(target->GetLegList().Peek());
  const std::vector<CPathBasePtr> sources = LegsOf(source->GetLegList().Peek());
  const std::vector<DaValue> items = ItemsOf(keys);
  for (size_t i = 0; i < targets.size() && i < sources.size() && i < items.size(); ++i)
    CopyDefinedMembersOfPath(targets[i].Peek(), sources[i].Peek(), ListOf(items[i]));
  return true;
}

// Unlike CopyDefinedMembers, this needs both target and source to be there.
void CopyMemberValues(CPathBase* target, CPathBase* source, std::initializer_list<CID> keys) {
  for (const CID& key : keys) {
    const DaValue value = source->GetMember(key);
    if (value.IsNotNull()) target->LSet(key, DaValue::Duplicate(value));
  }
}

// Comparisons

bool HaveEqualCharacteristics(CPathBase* path, CPathBase* other) {
  const auto mine = ConnectionCharacteristics(path);
  const auto theirs = ConnectionCharacteristics(other);
  if (mine.empty() && theirs.empty()) return true;
  if (mine.size() != theirs.size()) return false;
  for (const auto& [key, value] : mine) {
    // The other side is read by key, so the order of its characteristics does not matter. Integers
    // and texts are compared by value.
    const DaValue their = other->GetMember(key);
    if (value.IsInteger()) {
      if (!their.IsInteger() || their.GetInt() != value.GetInt()) return false;
    } else if (auto* text = dynamic_cast<CDaString*>(value.GetPtr())) {
      auto* theirText = dynamic_cast<CDaString*>(their.GetPtr());
      if (!theirText || theirText->Text() != text->Text()) return false;
    }
  }
  return true;
}

// Two nulls are the same, a null and a path are not. Legs are compared in pairs, so their number
// and order count at each level.
bool IsSamePath(CPathBase* path, CPathBase* other, bool compareLegs) {
  if (!path || !other) return !path && !other;
  if (compareLegs && !path->IsSameLeg(other)) return false;
  if (!HaveEqualCharacteristics(path, other)) return false;
  const std::vector<CPathBasePtr> legs = LegsOf(path->GetLegList().Peek());
  const std::vector<CPathBasePtr> others = LegsOf(other->GetLegList().Peek());
  if (legs.size() != others.size()) return false;
  for (size_t i = 0; i < legs.size(); ++i)
    if (!IsSamePath(legs[i].Peek(), others[i].Peek(), compareLegs)) return false;
  return true;
}

int64_t GetDefaultWinnerRank(CPathBase* path) {
  int64_t rank = -1;
  switch (const int32_t deviceKind = GetPathDeviceKind(path)) {
    case qv::leg::kStartUpDrive:
    case qv::leg::kDriveLetter:
      rank = 1;
      break;
    case qv::leg::kWindowsDrive:
    case qv::leg::kServerName:
      rank = 3;
      break;
    case qv::leg::kLocalArchive:
      rank = 10;
      break;
    default: {
      const qv::StorageDescriptor* kind = qv::StorageOfLegKind(deviceKind);
      if (!kind || !kind->Has(qv::kStorageOnServer)) return -1;
      rank = 50;
    }
  }
  // With the security layer on, a drive's 3 becomes 30, an archive's 10 becomes 100 and a server's
  // 50 becomes 500. A protected drive letter gets 10, level with a plain archive.
  return path->IsSecurityLayerOn() ? rank * 10 : rank;
}

// Wizards, defaults and the security layer

int CFuncPathDefinitions::CreateWizard(CPathBase* path, CPathBase* secondPath, const DaValue& owner,
                                       CSPtr& wizard) {
  std::string_view key;
  // Without a path, the wizard for a Windows drive is chosen.
  switch (const int32_t deviceKind = path ? GetPathDeviceKind(path) : qv::leg::kWindowsDrive) {
    // Whatever resolves to a local folder is one; a fixed drive's own leg
    // kind is its storage's.
    case 0:
    case qv::leg::kStartUpDrive:
    case qv::leg::kDriveLetter:
    case qv::leg::kServerName:
    case qv::leg::kSystemVariable:
    case qv::leg::kShellVariable:
      key = qv::storages::kFixedDrive.wizard;
      break;
    default: {
      const qv::StorageDescriptor* kind = qv::StorageOfLegKind(deviceKind);
      // A kind without a wizard is no error: the answer is 0 and wizard stays as it was. A failed
      // creation answers 0 too, so a caller has to look at wizard itself.
      if (!kind || kind->wizard.empty()) return 0;
      key = kind->wizard;
    }
  }
  CSPtr created(CreateObjectByClassKey(CID(key)));
  auto* editor = dynamic_cast<qv::IPathWizard*>(created.Get());
  if (!editor) {
    QV_GENERAL_ERROR("CFuncPathDefinitions::CreateWizard");
    return 0;
  }
  // Handed out before Initialize runs, so the caller holds the wizard whatever Initialize answers.
  wizard = created;
  return editor->Initialize(CSPtr(path), CSPtr(secondPath), owner, CID("M_ChangedPathFromWizard"));
}

// location is assigned last, so a failed creation leaves the caller's as it was. Asking for a kind
// without a leg class is a programming error, hence the check besides the false answer.
bool CFuncPathDefinitions::CreateDefaultDevicePath(int32_t deviceKind, CPathBasePtr& location) {
  const qv::StorageDescriptor* kind = qv::StorageOfLegKind(deviceKind);
  if (!kind || kind->legClass.empty()) {
    QV_CHECK(false);
    return false;
  }
  CTTPtr<CCombinedPath> created = NewLocation();
  CPathBasePtr leg(CreateObjectByClassKey(CID(kind->legClass)));
  if (!created.Peek() || !leg.Peek()) return false;
  // The system's drive is the root of the file system.
  if (deviceKind == qv::leg::kWindowsDrive)
    leg->SetValue(DaValue(NewStringObject(local::kSeparator)));
  if (!created->AddPathLeg(leg.Peek())) return false;
  location = CPathBasePtr(created.Peek());
  return true;
}

// Works on the first leg of each side, or on the path itself if it is a plain leg. The same path
// on both sides succeeds without copying, and the answer is false if either leg does not support
// the layer. A setting that is null in the source leaves the target's as it is.
bool CFuncPathDefinitions::CopySecurityLayerSettings(CPathBase* target, CPathBase* source) {
  if (!target || !source) return false;
  if (target == source) return true;
  CPathBase* to = GetFirstLegOrSelf(target);
  CPathBase* from = GetFirstLegOrSelf(source);
  if (!to || !from || !to->SupportsSecurityLayer() || !from->SupportsSecurityLayer()) return false;
  CopyMemberValues(to, from,
                   {SecurityLayerState, SecurityLayerPassword, SecurityLayerEncryptMethod,
                    SecurityLayerCompressMethod, SecurityLayerCompressLevel});
  return true;
}

CID GetDeviceLegClassKey(CPathBase* path) {
  CPathBase* leg = GetDeviceLegOfPath(path);
  return leg ? leg->GetClassKey() : NullCID;
}

// Null for an ordinary device, so the result also tells whether the path is virtual.
CPathBase* GetVirtualDeviceLeg(CPathBase* path) {
  CPathBase* leg = GetDeviceLegOfPath(path);
  return leg && leg->IsVirtualLeg() ? leg : nullptr;
}

bool AddLegByClassKey(CCombinedPath* path, const CID& classKey) {
  CPathBasePtr leg(CreateObjectByClassKey(classKey));
  return path && leg.Peek() && path->AddPathLeg(leg.Peek());
}

// No leg list means a plain leg, which answers itself; an empty list means a location without
// legs, which answers null. This goes one level down, while GetDeviceLegOfPath follows nested
// locations to the innermost first leg.
CPathBase* GetFirstLegOrSelf(CPathBase* path) {
  if (!path) return nullptr;
  CTTPtr<CUnivList> legs = path->GetLegList();
  if (!legs.Peek()) return path;
  return legs->GetItemCount() > 0 ? PathOf(legs->GetHead()) : nullptr;
}
