#include "engine/documents/NameGetters.h"

#include "engine/SlnDoChildrenSync.h"
#include "engine/SyncGroupDoc.h"
#include "framework/values/StringObjects.h"

namespace {

template <typename T>
T* LiveObjectOf(const DaValue& value) {
  CFunc* object = value.GetPtr();
  return object && !object->IsDestroyed() ? dynamic_cast<T*>(object) : nullptr;
}

std::string TextOfStringObject(const CSPtr& object) {
  std::string text;
  if (object && !object->IsDestroyed()) GetStringObjectText(DaValue(object), text);
  return text;
}

}  // namespace

std::string Association2Name(const DaValue& value) {
  const auto* job = LiveObjectOf<CSlnDoAssocSync>(value);
  if (!job) {
    QV_GENERAL_ERROR("Association2Name");
    return {};
  }
  return TextOfStringObject(job->m_sGivenName);
}

std::string Group2NameFromGroupFunc(const DaValue& value) {
  const auto* group = LiveObjectOf<CSyncGroupDoc>(value);
  if (!group) {
    QV_GENERAL_ERROR("Group2NameFromGroupFunc");
    return {};
  }
  return TextOfStringObject(group->m_spGroupName);
}

std::string Group2NameFromValue(const DaValue& value) {
  std::string text;
  if (!GetStringObjectText(value, text)) QV_GENERAL_ERROR("Group2NameFromValue");
  return text;
}

CTTPtr<CUnivList> NewNumberList() {
  return CTTPtr<CUnivList>(CreateObjectByClassKey(CUnivList::ClassKey()));
}
