// Default names of new jobs and groups ("New job 3"): the base text is a
// localised text, the number the first one no entry of the container uses.
#pragma once

#include <string>

#include "engine/documents/GetMaxIndexForName.h"
#include "framework/values/LocalizedText.h"

// The name of a job, a group or a string object; empty when it has none. A
// value that holds no object of the kind is a General Error.
std::string Association2Name(const DaValue& value);
std::string Group2NameFromGroupFunc(const DaValue& value);
std::string Group2NameFromValue(const DaValue& value);

CTTPtr<CUnivList> NewNumberList();

// "<localised text of baseKey> <first free number>" over the entries' names;
// the blank separates them also before the number 1.
template <typename Container, typename H>
std::string CreateDefaultName(const CID& baseKey, CTTPtr<Container, H>& entries,
                              GetMaxIndexForName_Functor::NameOfElement nameOf) {
  const std::string baseText = qv::LocalizedText(baseKey);
  GetMaxIndexForName_Functor functor(baseText, nameOf, NewNumberList());
  // An empty base text would make every name count.
  if (!baseText.empty()) ForEachNameNumber(entries, functor);
  return baseText + " " + std::to_string(functor.Result());
}
