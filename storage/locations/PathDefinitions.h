// Location texts turned into locations, and what the rest of the system asks
// of locations as wholes: the wizard that edits one, a default location of a
// storage kind, the security layer copied between two, whether two are the
// same, and the rank by which the default winning side is chosen.
//
// A text is a device part and a rest. Local texts ("/..." , "~", "~/...", the
// display form "LABEL (/mount)" and "Bound drive:") keep "/" as their
// separator and "\" as a character of names. Every other text has "/" turned
// into "\" before the device legs read it, so "//server/share" and
// "ftp://host/x" read as "\\server\share" and "ftp:\\host\x".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/containers/UnivList.h"
#include "storage/locations/CombinedPath.h"

// A text made ready for the legs, and what separates the names of its rest.
struct LocationText {
  std::string text;
  char separator = '\\';
};

struct CFuncPathDefinitions {
  // Parses the text and merges it with the current device location (none
  // allowed), so that what the text cannot say (login, password, security
  // layer, the bound volume) survives an edit. False leaves both as they were,
  // and says in `refusal`, when given, which part of the text is wrong (empty
  // when the text is no location at all).
  static bool CreatePathFromString(std::string_view text, CPathBasePtr& device, CPathBasePtr& rest,
                                   std::string* refusal = nullptr);
  // The device location, the legs after it, and per leg of the device location
  // the list of the member keys the text gave (created when none is given).
  static bool ParsePathFromString(std::string_view text, CPathBasePtr& device,
                                  CTTPtr<CUnivList>& definedLists, CPathBasePtr& rest,
                                  std::string* refusal = nullptr);
  // The class of the device leg a normalised text starts with; the null key for none.
  static CID GetDeviceClassIDByString(const LocationText& text);
  static bool CreateDeviceLeg(CPathBase* leg, CCombinedPath* device, CUnivList* definedLists,
                              std::string_view text, std::string& remainder);
  // Appends a leg per name of a rest whose names "\" separates.
  static bool CreatePathFromDeviceLeg(CCombinedPath* path, std::string_view rest);
  // Creates the wizard for the location's storage kind and hands it the
  // locations and the owner; its answer, 0 without a wizard.
  static int CreateWizard(CPathBase* path, CPathBase* secondPath, const DaValue& owner,
                          CSPtr& wizard);
  // A location holding only a new device leg of the kind (3: the root drive).
  static bool CreateDefaultDevicePath(int32_t deviceKind, CPathBasePtr& location);
  static bool CopySecurityLayerSettings(CPathBase* target, CPathBase* source);
};

// Trimmed, one pair of enclosing quotes gone; a local text keeps its slashes
// ("~" made the home folder), any other loses every quote and turns "/" to "\".
LocationText NormaliseLocationText(std::string_view text);

// The leg class of a name between angle brackets: a special folder or a part
// of the date; case does not matter. The null key for any other name.
CID GetVariableLegClassByName(std::string_view name);

// A device location whose rest ends in a ".zip" file becomes an archive
// location over it; the rest stays as it is.
void ConvertZipFilePathToLocalArchive(CPathBasePtr& device, CPathBase* rest,
                                      CTTPtr<CUnivList>& definedLists);
void CreateLocalArchivePath(CPathBasePtr& device, CTTPtr<CUnivList>& definedLists);

// Same connection characteristics, leg by leg; with `compareLegs` also equal legs.
bool IsSamePath(CPathBase* path, CPathBase* other, bool compareLegs);
// Lower is preferred; -1 for a location that is never the default winner.
int64_t GetDefaultWinnerRank(CPathBase* path);

CID GetDeviceLegClassKey(CPathBase* path);
CPathBase* GetVirtualDeviceLeg(CPathBase* path);
bool AddLegByClassKey(CCombinedPath* path, const CID& classKey);
CPathBase* GetFirstLegOrSelf(CPathBase* path);
bool HaveEqualCharacteristics(CPathBase* path, CPathBase* other);
// The characteristics the text did not give, as nested lists like the defined ones.
void CollectUndefinedCharacteristics(CPathBase* path, CUnivList* defined, CUnivList* undefined);
void CopyDefinedMembers(CPathBase* target, CPathBase* source, CUnivList* keys);
bool CopyDefinedMembersOfPath(CPathBase* target, CPathBase* source, CUnivList* keys);
void CopyMemberValues(CPathBase* target, CPathBase* source, std::initializer_list<CID> keys);
