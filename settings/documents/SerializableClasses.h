// The classes a stored document from outside (metadata of shared storages,
// imports, the clipboard) may create: data classes that register here.
// Classes with effects of their own (stores, tasks, readers) never do.
#pragma once

#include "framework/core/CID.h"
#include "framework/core/ClassRegistry.h"

void RegisterSerializableClass(const CID& classKey);
bool IsSerializableClass(const CID& classKey);

#define QV_REGISTER_SERIALIZABLE_CLASS(Class)                                                   \
  namespace {                                                                                   \
  [[maybe_unused]] const bool QV_CONCAT(g_serializable_,                                        \
                                        Class) = (RegisterSerializableClass(Class::ClassKey()), \
                                                  true);                                        \
  }
