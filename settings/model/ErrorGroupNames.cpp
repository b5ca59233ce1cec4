/*
 * Turns the number of an error group into the name of its option node and its text keys, and a
 * node name back into the number. The keys sit in a constant table that is read through one
 * lookup, which falls back to the unspecified group for a number outside 1 to 16. Nothing here
 * changes at run time, so the calls may come in any order.
 */
#include "settings/model/ErrorGroupNames.h"

#include <array>

namespace {

constexpr std::string_view kGroupPrefix = "error_group_";

struct GroupKeys {
  CID caption;
  CID description;
  std::string_view textKeyName;  // the description key's name, which help pages are named by
};

constexpr GroupKeys kUnspecifiedGroup{CID("eh_unspecified_group"), CID("e_unspecified_group"),
                                      "e_unspecified_group"};

#define QV_ERROR_GROUP(word) \
  GroupKeys { CID("eh_" word), CID("e_" word), "e_" word }
// The position gives the number: group N stands at index N - 1, so group 13 takes index 12,
// access_denied. Moving a row would give groups already stored by number another text.
constexpr std::array<GroupKeys, kErrorGroupCount> kGroupKeys = {
    QV_ERROR_GROUP("file_not_found"),   QV_ERROR_GROUP("file_locked"),
    QV_ERROR_GROUP("file_too_large"),   QV_ERROR_GROUP("path_not_found"),
    QV_ERROR_GROUP("path_too_long"),    QV_ERROR_GROUP("path_invalid"),
    QV_ERROR_GROUP("device_not_found"), QV_ERROR_GROUP("device_failure"),
    QV_ERROR_GROUP("disk_full"),        QV_ERROR_GROUP("disk_protected"),
    QV_ERROR_GROUP("network_failure"),  QV_ERROR_GROUP("too_many_conns"),
    QV_ERROR_GROUP("access_denied"),    QV_ERROR_GROUP("login_failure"),
    QV_ERROR_GROUP("out_of_resources"), QV_ERROR_GROUP("cant_create_item"),
};
#undef QV_ERROR_GROUP

const GroupKeys& KeysOf(int32_t group) {
  return group >= 1 && group <= kErrorGroupCount ? kGroupKeys[static_cast<size_t>(group - 1)]
                                                 : kUnspecifiedGroup;
}

}  // namespace

int32_t ParseErrorGroupNumber(std::string_view name) {
  if (name.size() <= kGroupPrefix.size() || !name.starts_with(kGroupPrefix)) return 0;
  int32_t group = 0;
  for (const char c : name.substr(kGroupPrefix.size())) {
    if (c < '0' || c > '9') return 0;
    group = group * 10 + (c - '0');
    // Testing after every digit stops a long number before it can overflow: error_group_12 passes
    // as 1 and 12, while error_group_17 ends at 17 with 0.
    if (group > kErrorGroupCount) return 0;
  }
  return group;
}

std::string MakeErrorGroupName(int32_t group) {
  return std::string(kGroupPrefix) +
         std::to_string(group >= 0 && group <= kErrorGroupCount ? group : 0);
}

namespace qv {

CID ErrorGroupCaptionKey(int32_t group) { return KeysOf(group).caption; }
CID ErrorGroupDescriptionKey(int32_t group) { return KeysOf(group).description; }
std::string_view ErrorGroupDescriptionKeyName(int32_t group) { return KeysOf(group).textKeyName; }

}  // namespace qv
