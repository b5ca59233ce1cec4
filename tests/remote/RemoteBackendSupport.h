// What the tests of the server backends do with a backend: open its
// session, name a path below its root and list a folder.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>

#include "tests/support/StorageTestSupport.h"
#include "attributes/AttributeFactory.h"
#include "attributes/AttributeHelpers.h"
#include "platform/ComPtr.h"
#include "storage/SyncPhysicalSystem.h"

namespace qv::test {

// The backend with its session open; the session's information text goes
// to `information`.
inline ComPtr<ISyncPhysicalSystem> Opened(ComPtr<ISyncPhysicalSystem> system,
                                          std::string* information = nullptr) {
  EXPECT_TRUE(system);
  if (!system) return system;
  ComPtr<ISyncItemCharacteristics> root;
  ComPtr<ISyncAttribute> text;
  EXPECT_EQ(system->OpenSession(root.Out(), information ? text.Out() : nullptr), S_OK)
      << PublishedDescription();
  if (information && text) GetStringAttributeText(text.Get(), *information);
  return system;
}

// The text the backend shows for its root; "(none)" where it shows none.
inline std::string ShownRoot(ISyncPhysicalSystem* system) {
  ComPtr<ISyncPathAttribute> root;
  if (Failed(system->GetSpecialPath(0, root.Out()))) return "(none)";
  ComPtr<ISyncAttribute> shown;
  if (Failed(system->GetHumanReadablePath(root.Get(), shown.Out()))) return "(none)";
  return TextOf(shown.Get());
}

// The path of `names` below the backend's root.
inline ComPtr<ISyncPathAttribute> Path(ISyncPhysicalSystem* system,
                                       std::initializer_list<std::string> names) {
  ComPtr<ISyncPathAttribute> path;
  for (const std::string& name : names) {
    ComPtr<ISyncAttribute> value;
    EXPECT_EQ(MakeStringAttribute(CID(name.c_str()), name.c_str(), value), S_OK);
    ComPtr<ISyncPathAttribute> child;
    EXPECT_EQ(system->CreatePathAttribute(value.Get(), path.Get(), child.Out()), S_OK);
    path = child;
  }
  return path;
}

// The names in the folder, the state folder left out.
inline std::set<std::string> List(ISyncPhysicalSystem* system, ISyncPathAttribute* folder) {
  std::set<std::string> names;
  SyncFindHandle handle = nullptr;
  ComPtr<ISyncItemCharacteristics> item;
  EXPECT_EQ(system->FindFirstItem(folder, &handle, item.Out()), S_OK) << PublishedDescription();
  while (item) {
    ComPtr<ISyncAttribute> name;
    std::string text;
    item->GetElement(kItemFileName, name.Out());
    GetStringAttributeText(name.Get(), text);
    if (text != "_QUELVAR") names.insert(text);
    EXPECT_EQ(system->FindNextItem(&handle, item.Out()), S_OK);
  }
  if (handle) system->FindCloseItem(handle);
  return names;
}

}  // namespace qv::test
