/*
 * Checks that releasing the global settings object also drops the cached error action list, and
 * that three settings classes carry the expected class keys and serialize nothing.
 */
#include <gtest/gtest.h>

#include "framework/core/Serialization.h"
#include "settings/model/AdminSettings.h"
#include "settings/model/GlobalSettings.h"
#include "settings/model/JobOptionLists.h"
#include "settings/model/SkinSupport.h"
#include "tests/support/ContainerTestSupport.h"

namespace qv {
namespace {

TEST(GlobalSettings, GoingAwayReleasesTheSharedValueLists) {
  CTTPtr<CGlobalSettings> global(CreateObjectByClassKey(CGlobalSettings::ClassKey()));
  ASSERT_NE(global.Peek(), nullptr);
  const CTTPtr<CUnivList> before = GetErrorActionList();
  ASSERT_NE(before.Peek(), nullptr);
  // Repeated calls share one list as long as the global settings live.
  EXPECT_EQ(GetErrorActionList().Peek(), before.Peek());
  global.Release();
  const CTTPtr<CUnivList> after = GetErrorActionList();
  ASSERT_NE(after.Peek(), nullptr);
  // The old list is still held by before, so its address cannot be reused and a different pointer
  // proves a new list.
  EXPECT_NE(after.Peek(), before.Peek());
}

TEST(GlobalSettings, TheApplicationWideSettingsClassesHaveNoMembers) {
  const CID classes[] = {CSkinSupport::ClassKey(), CAdminSettings::ClassKey(),
                         CGlobalSettings::ClassKey()};
  const char* keys[] = {"C_CSkinSupport", "C_CAdminSettings", "C_CGlobalSettings"};
  for (size_t i = 0; i < std::size(classes); ++i) {
    SCOPED_TRACE(keys[i]);
    EXPECT_EQ(classes[i], CID(keys[i]));
    CSPtr object = CreateObjectByClassKey(classes[i]);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->GetClassKey(), classes[i]);
    // The visitor records each key that Serialize hands it, so an empty record means no members.
    CRecordingVisitor visitor;
    object->Serialize(visitor);
    EXPECT_TRUE(visitor.keys.empty());
  }
}

}  // namespace
}  // namespace qv
