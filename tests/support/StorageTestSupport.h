// Values, error info and path attributes the storage tests make.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "attributes/AttributeFactory.h"
#include "attributes/SyncErrors.h"
#include "platform/ComErrorInfo.h"
#include "platform/ComPtr.h"
#include "platform/FileTime.h"
#include "storage/local/VersionPolicies.h"

namespace qv::test {

template <class I, class Create>
ComPtr<I> Made(Create create, const CID& id) {
  I* created = nullptr;
  EXPECT_EQ(create(&created, id), S_OK);
  return ComPtr<I>(created);
}

inline ComPtr<ISyncNumberAttribute> NewNumber(uint64_t value, const CID& id = NullCID) {
  auto number = Made<ISyncNumberAttribute>(CreateNumberAttribute, id);
  number->Set(value);
  return number;
}

inline ComPtr<ISyncFileTimeAttribute> NewFileTime(uint64_t value, const CID& id = NullCID) {
  auto time = Made<ISyncFileTimeAttribute>(CreateFileTimeAttribute, id);
  time->Set(value);
  return time;
}

inline ComPtr<ISyncIDAttribute> NewID(const CID& value, const CID& id = NullCID) {
  auto made = Made<ISyncIDAttribute>(CreateIDAttribute, id);
  made->Set(value);
  return made;
}

inline ComPtr<ISyncStringAttribute> NewString(const char* text, const CID& id = NullCID) {
  auto string = Made<ISyncStringAttribute>(CreateStringAttribute, id);
  string->SetText(text);
  return string;
}

inline ComPtr<ISyncBlobAttribute> NewBlob(const std::vector<uint8_t>& bytes,
                                          const CID& id = NullCID) {
  auto blob = Made<ISyncBlobAttribute>(CreateBlobAttribute, id);
  blob->Set(bytes.data(), bytes.size());
  return blob;
}

inline ComPtr<ISyncAttributeMap> NewMap() {
  ISyncAttributeMap* map = nullptr;
  EXPECT_EQ(CreateAttributeMap(&map), S_OK);
  return ComPtr<ISyncAttributeMap>(map);
}

// The settings of a versioning policy that keeps the versions in the
// storage's own folder, dated now.
inline ComPtr<ISyncAttributeMap> SyncFolderVersioningSettings() {
  const auto settings = NewMap();
  settings->SetElement(kTypeVersioningPolicy,
                       NewID(kSyncFolderVersioningPolicy, kTypeVersioningPolicy).Get());
  settings->SetElement(kAttributeInitialTimePolicy,
                       NewNumber(CurrentFileTime(), kAttributeInitialTimePolicy).Get());
  return settings;
}

inline std::string TextOf(ISyncAttribute* attribute) {
  const auto string = QueryAs<ISyncStringAttribute>(attribute);
  const char* text = nullptr;
  return string && Succeeded(string->GetText(&text)) ? text : "<no string>";
}

// Takes the thread's error info.
inline ComPtr<IErrorInfo> TakeErrorInfo() {
  IErrorInfo* info = nullptr;
  GetErrorInfo(&info);
  return ComPtr<IErrorInfo>::Adopt(info);
}

inline std::string DescriptionOf(const ComPtr<IErrorInfo>& info) {
  Bstr description;
  if (!info || Failed(info->GetDescription(&description)) || !description) return "<none>";
  return *description;
}

// The description of the error info the last call published, taken.
inline std::string PublishedDescription() { return DescriptionOf(TakeErrorInfo()); }

// The storage error the last call published, taken; empty texts and a null
// key when there was none or it was no storage error.
struct PublishedError {
  std::string description, label;
  int32_t code = kNoSystemCode;
  CID key;
};
inline PublishedError TakePublishedError() {
  const auto info = TakeErrorInfo();
  PublishedError published;
  if (const std::string text = DescriptionOf(info); text != "<none>") published.description = text;
  const auto sync = QueryAs<ISyncErrorInfo>(info);
  if (!sync) return published;
  Bstr label;
  if (Succeeded(sync->GetLabel(&label)) && label) published.label = *label;
  sync->GetSystemCode(&published.code);
  sync->GetSystemKey(&published.key);
  return published;
}

}  // namespace qv::test
