/*
 * Turns a service's JSON reply into a tree and reads typed members from it. Parsing comes first;
 * the getters then search whichever member map they are handed and report a missing member by
 * their result. Sizes and dates go straight into the fields of a file record.
 */
#include "net/JsonReply.h"

#include <cmath>

#include "attributes/InternetEngine.h"
#include "net/ReplyDates.h"

namespace qv {

CJsonReply::CJsonReply(ISyncBuffer* buffer) {
  if (const SyncByteArray bytes = CInternetEngine::SyncBufferToByteArray(buffer)) Parse(bytes.View());
}

bool CJsonReply::Parse(std::string_view utf8) {
  m_pRoot = JsonParse(utf8);
  return m_pRoot && m_pRoot->type == JsonType::Object;
}

// Without an object at the root this gives one shared empty map, so a getter may run after a
// failed parse and just finds nothing.
const JsonMembers& CJsonReply::Members() const {
  static const JsonMembers kNone;
  return m_pRoot && m_pRoot->type == JsonType::Object ? m_pRoot->members : kNone;
}

bool CJsonReply::GetString(std::string_view name, const JsonMembers& members, std::string& text) {
  const auto found = members.find(name);
  if (found == members.end() || found->second->type != JsonType::String) return false;
  text = found->second->text;
  return true;
}

const JsonValue* CJsonReply::GetMember(std::string_view name, const JsonMembers& members,
                                      JsonType type) {
  const auto found = members.find(name);
  return found != members.end() && found->second->type == type ? found->second.get() : nullptr;
}

bool CJsonReply::GetSize(std::string_view name, const JsonMembers& members, FindData& record) {
  const auto found = members.find(name);
  if (found == members.end()) return false;
  const double number = std::trunc(found->second->number);
  // Written as a negated range so that NaN fails too; the upper bound keeps the cast within 64
  // bits. A size of 5000000000 splits into high 1 and low 705032704.
  if (!(number >= 0 && number < 9.2e18)) return false;
  const auto size = static_cast<uint64_t>(number);
  record.nFileSizeHigh = static_cast<uint32_t>(size >> 32);
  record.nFileSizeLow = static_cast<uint32_t>(size);
  return true;
}

bool CJsonReply::GetDateTime(std::string_view name, const JsonMembers& members, FindData& record) {
  std::string text;
  return GetString(name, members, text) &&
         ReplyDateToFileTime(text, ReplyDateForms::Json, record.ftLastWriteTime);
}

}  // namespace qv
