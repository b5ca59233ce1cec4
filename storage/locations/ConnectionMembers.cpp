/*
 * Reads and writes string members as plain text, and gathers the members of a leg that describe
 * its connection.
 */
#include "storage/locations/ConnectionMembers.h"

#include "framework/core/MemberDescriptor.h"
#include "framework/values/StringObjects.h"
#include "storage/locations/LocationKeys.h"

std::string MemberText(const CSPtr& member) {
  std::string text;
  GetStringObjectText(DaValue(member), text);
  return text;
}

// Puts a new string object in the member instead of changing the old one, so another holder of the
// old object keeps its text.
void SetMemberText(CSPtr& member, std::string_view text) { member = NewStringObject(text); }

const LegAttributeNames& SecurityLayerAttributeNames() {
  static const LegAttributeNames names(nullptr, {{SecurityLayerState, "esl_mode"},
                                                 {SecurityLayerPassword, "esl_password"},
                                                 {SecurityLayerEncryptMethod, "esl_method"}});
  return names;
}

std::vector<std::pair<CID, DaValue>> ConnectionCharacteristics(CStdFunc* leg) {
  constexpr uint32_t kCharacteristic = MEMBER_LISTED | MEMBER_CREATE_EMPTY;
  std::vector<std::pair<CID, DaValue>> found;
  if (!leg) return found;
  ForEachMemberDescriptor(leg->GetMemberTable(),
                          [&](const CID& key, const CMemberDescriptor& member) {
                            // Both flags are required, so the masked value is compared with the
                            // whole mask; a member with just one of them is left out.
                            if ((member.Flags() & kCharacteristic) == kCharacteristic)
                              found.emplace_back(key, leg->GetMember(key));
                            return true;
                          });
  return found;
}
