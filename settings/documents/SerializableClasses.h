// The classes a stored document from outside (metadata of shared storages,
// the clipboard, imports) may create: data classes that register here.
// Classes with effects of their own (stores, tasks, readers) never do.
// A file the user chose to import may also create the importable classes:
// the profile's, a job's and the settings' own documents, which neither a
// storage's metadata nor the clipboard ever holds.
#pragma once

#include "framework/core/CID.h"
#include "framework/core/ClassRegistry.h"

void RegisterSerializableClass(const CID& classKey);
bool IsSerializableClass(const CID& classKey);
void RegisterImportableClass(const CID& classKey);
bool IsImportableClass(const CID& classKey);

#define QV_REGISTER_SERIALIZABLE_CLASS(Class)                                                   \
  namespace {                                                                                   \
  [[maybe_unused]] const bool QV_CONCAT(g_serializable_,                                        \
                                        Class) = (RegisterSerializableClass(Class::ClassKey()), \
                                                  true);                                        \
  }

#define QV_REGISTER_IMPORTABLE_CLASS(Class)                                                   \
  namespace {                                                                                 \
  [[maybe_unused]] const bool QV_CONCAT(g_importable_,                                        \
                                        Class) = (RegisterImportableClass(Class::ClassKey()), \
                                                  true);                                      \
  }
