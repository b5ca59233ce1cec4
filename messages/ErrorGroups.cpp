/*
 * Sorts HRESULT codes into error groups with a fixed table and builds the help address for a
 * message's warning or error. A warning attribute decides first; without one, the HRESULT and the
 * group number pick either the group's page or a page for the bare code. The link takes the group
 * from the error's own attribute and does not look it up in the table.
 */
#include "messages/ErrorGroups.h"

#include <algorithm>
#include <array>

#include "framework/core/Keys.h"
#include "framework/errors/GeneralError.h"
#include "framework/services/MakerSite.h"
#include "messages/MessageKeys.h"
#include "messages/UserMessage.h"
#include "platform/Format.h"
#include "settings/localisation/LocMaster.h"

namespace {

struct CodeGroup {
  uint32_t code;
  int32_t group;
};

// Sorted by code, so a binary search finds any code.
constexpr std::array<CodeGroup, 36> kCodeGroups = {{
    {0x80070002, 1},  {0x80070003, 4},  {0x80070005, 13}, {0x80070008, 15}, {0x8007000E, 15},
    {0x80070013, 10}, {0x80070015, 7},  {0x80070017, 8},  {0x8007001F, 8},  {0x80070020, 2},
    {0x80070021, 2},  {0x80070027, 9},  {0x80070035, 4},  {0x8007003B, 11}, {0x80070040, 11},
    {0x80070041, 13}, {0x80070043, 4},  {0x80070047, 12}, {0x80070052, 16}, {0x80070056, 14},
    {0x8007006F, 5},  {0x80070070, 9},  {0x80070079, 11}, {0x8007007B, 6},  {0x800700A1, 6},
    {0x800700B7, 16}, {0x800700CE, 5},  {0x800700DF, 3},  {0x8007045D, 8},  {0x8007046A, 15},
    {0x800704C3, 12}, {0x8007052E, 14}, {0x80070569, 14}, {0x80070570, 8},  {0x800705AA, 15},
    {0x80070718, 15},
}};

// An entry added out of order fails the build here instead of making the search miss codes.
static_assert(std::is_sorted(kCodeGroups.begin(), kCodeGroups.end(),
                             [](const CodeGroup& a, const CodeGroup& b) {
                               return a.code < b.code;
                             }));

// The help pages are shared with the clients of the other platform, so the
// fixed words of their addresses, "os=win" and "/win/" included, stay.
constexpr const char* kSupport = "support";

const char* WarningPage(const DaValue& warning) {
  // The caller has ruled out null, so the 0 stands for a warning that is no integer, which gets
  // w_conflict.
  switch (warning.IsInteger() ? warning.GetInt() : 0) {
    case 0:
      return "w_conflict";
    case 1:
      return "w_deleted";
    case 2:
      return "w_subst_diff";
    default:
      return "w_other";
  }
}

std::string NoLink() {
  QV_GENERAL_ERROR("GetLinkToOnlineHelpByMessage");
  return {};
}

}  // namespace

int32_t GetErrorGroupByCode(uint32_t code) {
  // lower_bound gives the first entry not below the code, which need not be equal: 0x80070004
  // lands on 0x80070005 and answers 0. A code above the last entry gives the end, so that is
  // tested before the entry is read.
  const auto found =
      std::lower_bound(kCodeGroups.begin(), kCodeGroups.end(), code,
                       [](const CodeGroup& entry, uint32_t wanted) { return entry.code < wanted; });
  return found != kCodeGroups.end() && found->code == code ? found->group : 0;
}

std::string GetLinkToOnlineHelpByMessage(CUserMessage* message) {
  CStdError* error = message ? message->m_StdErrorPtr.Peek() : nullptr;
  if (!error) return {};
  CTTPtr<CLocMaster> localisation = ObtainLocMaster();
  if (!localisation.Peek()) return NoLink();
  const std::string culture = localisation.Peek()->GetCurrentCulture();
  const std::string site = qv::MakerSite();

  const DaValue warning = error->GetMember(EATTR_SYNC_ITEM_WARNING_ID);
  if (warning.IsNotNull())
    return site + qv::Format("/%s/%s/%s?lang=%s", kSupport, "warnings", WarningPage(warning),
                             culture.c_str());

  const DaValue hresult = error->GetMember(EATTR_HRESULT);
  const DaValue group = error->GetMember(EATTR_SYNC_ITEM_GROUP_ERROR_ID);
  // Both attributes must be there but need not be integers: another type counts as 0 below.
  if (!hresult.IsNotNull() || !group.IsNotNull()) return NoLink();
  const auto code = static_cast<unsigned long long>(hresult.IsInteger() ? hresult.GetInt() : 0);
  const int64_t number = group.IsInteger() ? group.GetInt() : 0;
  if (number >= 1 && number <= kErrorGroupCount) {
    const std::string page(qv::ErrorGroupDescriptionKeyName(static_cast<int32_t>(number)));
    return site + qv::Format("/%s/%s/%s?lang=%s&os=win&err=%llX", kSupport, "errors", page.c_str(),
                             culture.c_str(), code);
  }
  // A number outside the groups still gets a page by code: 0x80070002 with group 0 leads to
  // /support/errors/win/80070002.
  return site + qv::Format("/%s/%s/win/%llX?lang=%s", kSupport, "errors", code, culture.c_str());
}
