/*
 * Turns a request's field list into flags and writes job groups as JSON objects with the members
 * those flags select. ParseGroupFields runs once per request text; its result is then passed
 * unchanged through JobGroupListToJson to each group.
 */
#include "ui/rest/JsonGroupObjects.h"

#include "engine/documents/SyncGroupDoc.h"
#include "framework/core/CachedCast.h"
#include "framework/values/StringObjects.h"
#include "ui/rest/JsonTexts.h"
#include "ui/rest/JsonWalk.h"

namespace qv {

std::vector<std::string> SplitFieldList(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text) {
    if (c == ' ' || c == ',') {
      // Empty words are dropped, so "status, jobIDs" gives two words although a comma and a blank
      // stand between them. The exchange also empties `word` for the next one.
      if (!word.empty()) words.push_back(std::exchange(word, {}));
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

JsonGroupFields ParseGroupFields(std::string_view text) {
  JsonGroupFields fields;
  for (const std::string& word : SplitFieldList(text)) {
    // Or-ing keeps a flag once it is set, so order and repetition of the words do not matter.
    fields.collapsed |= word == "collapsed";
    fields.status |= word == "status";
    fields.jobIDs |= word == "jobIDs";
  }
  return fields;
}

void AppendJobIdJson(std::string& list, const DaValue& value) {
  if (value.IsKey()) AppendJsonListItem(list, JsonIdentifier(value.GetKey()));
}

void AppendJobGroupJson(std::string& list, const JsonGroupFields& fields, CSyncGroupDoc& group) {
  std::string name;
  if (group.m_spGroupName) GetStringObjectText(DaValue(group.m_spGroupName), name);
  std::string object = "{\"groupID\":" + JsonQuoted(name);
  if (fields.collapsed)
    object += std::string(",\"collapsed\":") +
              (group.m_nState == CSyncGroupDoc::kCollapsed ? "true" : "false");
  if (fields.status) object += ",\"status\":" + std::to_string(group.m_nGroupStatus);
  if (fields.jobIDs) {
    std::string ids;
    // A group without a job list still gets "jobIDs":[], so a selected member is never absent.
    if (CUnivList* jobs = group.m_spAssociationIDs.Peek()) {
      CWalkToken token;
      // Held until the end of this block, to keep entries from being removed under the walk.
      jobs->TakeWalkToken(token);
      for (Position position = jobs->GetFirstPosition(); position;) {
        AppendJobIdJson(ids, jobs->GetNextValue(position));
        // An error ends the identifiers early, but the group is still appended with those gathered
        // so far; the same pending error then stops WalkCollectionObjects after this group.
        if (HasPendingError()) break;
      }
    }
    object += ",\"jobIDs\":[" + ids + ']';
  }
  AppendJsonListItem(list, object + '}');
}

void JobGroupListToJson(CFunc* groups, const JsonGroupFields& fields, std::string& list) {
  WalkCollectionObjects(groups, [&](CFunc* object) {
    if (auto* group = LiveCast<CSyncGroupDoc>(object)) AppendJobGroupJson(list, fields, *group);
  });
}

}  // namespace qv
