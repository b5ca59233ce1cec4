/*
 * Reads the versioning choices of a job out of its option nodes into plain values, with one flag
 * choosing between the nodes for replaced and for deleted files.
 */
#include "engine/tree/VersioningSettings.h"

#include "framework/values/KeyConversions.h"

namespace qv {

bool UserLocationPattern(const CAssociationSettings* settings, bool replaced, int32_t policy,
                         const CID& jobId, const CID& treeId, std::string& pattern) {
  pattern.clear();
  // The pattern is already cleared here, so a policy other than the user location succeeds with an
  // empty pattern even when there are no settings.
  if (policy != kPolicyUserLocation) return true;
  if (!settings) return false;
  const COptionNode* folder = replaced ? settings->change_to_user_location_folder.Peek()
                                       : settings->delete_to_user_location_folder.Peek();
  if (!folder) return false;
  pattern = folder->ValueText() + "/" + IDToHexText(jobId) + "/%s/" + IDToHexText(treeId);
  return true;
}

bool PreviousVersionSettings(const CAssociationSettings& settings, bool replaced, int32_t& kind,
                             int64_t& value) {
  // Use the outputs after a true return only: on false, kind may already hold the stored number
  // while value is untouched.
  const CIntOptionNode* kindNode =
      replaced ? settings.CleanChangePolicy.Peek() : settings.CleanDeletePolicy.Peek();
  if (!kindNode) return false;
  kind = static_cast<int32_t>(kindNode->IntValue());
  const CIntOptionNode* valueNode = nullptr;
  switch (kind) {
    // Keeping all versions needs no number node, so a missing one matters just for the count and
    // days kinds.
    case kCleanUpKeepAll:
      value = -1;
      return true;
    case kCleanUpKeepCount:
      valueNode = replaced ? settings.clean_change_count_value.Peek()
                           : settings.clean_delete_count_value.Peek();
      break;
    case kCleanUpKeepDays:
      valueNode = replaced ? settings.clean_change_date_value.Peek()
                           : settings.clean_delete_date_value.Peek();
      break;
    default:
      return false;
  }
  if (!valueNode) return false;
  value = valueNode->IntValue();
  return true;
}

}  // namespace qv
