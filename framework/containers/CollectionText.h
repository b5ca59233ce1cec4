// "M_ToString" of containers: a header at completeness above 5000 ("Map(%d) %s\n",
// "List(%d) %s\n"), then one line per element, each indented by the options'
// "MM_IndentSize" raised by 2, the last without a line break.
#pragma once

#include "framework/containers/CollectionObject.h"

struct ContainerTextForm {
  const char* header;         // filled with the element count and the class key's text
  CID walkMethod;             // walks the container calling "M_AddAnythingToStringBuf"
  const char* toStringPlace;  // named by general errors
  const char* addPlace;
};

void ContainerToString(CCollectionObject& container, const ContainerTextForm& form, DaValueList& in,
                       DaValueList& out);

// "M_AddAnythingToStringBuf": appends "key = value", or the item alone when
// `key` is null, to the string object under "PR_StringBuf".
void AppendElementText(const DaValueList& in, const DaValue* key, const DaValue& value,
                       const ContainerTextForm& form);
