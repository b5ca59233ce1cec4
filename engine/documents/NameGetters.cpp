/*
 * Turns container entries into plain names for the search for a free default number. The getters
 * share the NameOfElement signature, so CreateDefaultName can work on jobs, groups and string
 * objects alike.
 */
#include "engine/documents/NameGetters.h"

#include "engine/documents/JobDocument.h"
#include "engine/documents/SyncGroupDoc.h"
#include "framework/values/StringObjects.h"

namespace {

std::string TextOfStringObject(const CSPtr& object) {
  std::string text;
  // An absent or destroyed string object counts as an empty name, not as an error.
  if (object && !object->IsDestroyed()) GetStringObjectText(DaValue(object), text);
  return text;
}

// The text of the name member of the object the value holds.
template <typename T>
std::string NameMemberOf(const DaValue& value, CSPtr T::*name, const char* place) {
  CFunc* object = value.GetPtr();
  const T* named = LiveCast<T>(object);
  if (!named) {
    QV_GENERAL_ERROR(place);
    return {};
  }
  return TextOfStringObject(named->*name);
}

}  // namespace

std::string Association2Name(const DaValue& value) {
  const qv::IJobDocument* job = qv::LiveJobDocument(value.GetPtr());
  if (!job) {
    QV_GENERAL_ERROR("Association2Name");
    return {};
  }
  std::string name;
  // A job without a given name is legal, so a false answer is not reported.
  job->GetGivenName(name);
  return name;
}

std::string Group2NameFromGroupFunc(const DaValue& value) {
  return NameMemberOf(value, &CSyncGroupDoc::m_spGroupName, "Group2NameFromGroupFunc");
}

std::string Group2NameFromValue(const DaValue& value) {
  std::string text;
  if (!GetStringObjectText(value, text)) QV_GENERAL_ERROR("Group2NameFromValue");
  return text;
}

// A new list for each functor, so that numbers gathered for one default name do not count for
// another.
CTTPtr<CUnivList> NewNumberList() {
  return CTTPtr<CUnivList>(CreateObjectByClassKey(CUnivList::ClassKey()));
}
