/*
 * Checks what the settings classes register with the object framework: class keys that create
 * objects, member tables with their flags, and method maps linked to their base classes. The tests
 * read the static tables directly and create objects only where a new object's state matters.
 * Lookups in a class's own table are kept apart from lookups that follow the base classes, so a
 * test can tell where an entry is registered and not just that it is reachable. The expected
 * option members are derived from the option tables, so those tables and the registrations must
 * change together.
 */
#include <gtest/gtest.h>

#include "framework/core/Invoke.h"
#include "framework/core/MemberDescriptor.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/values/StringObjects.h"
#include "settings/model/AppOptionTable.h"
#include "settings/model/AppSettings.h"
#include "settings/model/SettingsKeys.h"
#include "settings/model/TreeOptionTable.h"
#include "settings/model/TreeSettings.h"
#include "settings/options/CVRTOptionNode.h"

namespace qv {
namespace {

using Keys = std::vector<std::string>;

struct Member {
  std::string key;
  uint32_t flags;
};

// Keys and descriptors are parallel arrays joined by index. Inherited members are not included:
// m_Options shows up for CBaseSettings but not for CAppSettings.
std::vector<Member> OwnMembers(const CMemberTable& table) {
  std::vector<Member> members;
  for (size_t i = 0; i < table.m_Keys.size(); ++i)
    members.push_back({table.m_Keys[i].ToString(), table.m_Descriptors[i]->Flags()});
  return members;
}

TEST(SettingsRegistrations, EveryClassKeyCreatesItsClass) {
  const char* keys[] = {"C_COptionNode", "C_CIntOptionNode", "C_CIDOptionNode",
                        "C_CFilterOptionNode", "C_CCVRTOptionNode", "C_CAppSettings",
                        "C_CTreeSettings",
                        // The system functions' classes built so far.
                        "C_CStdRegKey", "C_CFileReaderWriter", "C_CRegistryConfigDataMaster",
                        "C_CFileConfigDataMaster", "C_CDefConfigDataMaster",
                        "C_CAdminConfigDataMaster", "C_CCommonApplicationFileConfigDataMaster",
                        "C_CAggregatedConfigDataMaster", "C_CSettingsStateMaster"};
  // Collects errors from all the creations below, including the two that are meant to return null.
  ScopedErrorContext context;
  for (const char* key : keys) {
    const CSPtr object = CreateObjectByClassKey(CID(key));
    ASSERT_TRUE(object) << key;
    EXPECT_EQ(object->GetClassKey(), CID(key));
  }
  // The two base classes cannot be created by key. Asking for them yields null without reporting
  // an error.
  EXPECT_FALSE(CreateObjectByClassKey(CID("C_CBaseSettings")));
  EXPECT_FALSE(CreateObjectByClassKey(CID("C_CConfigDataMasterBase")));
  EXPECT_FALSE(context.HasError());
}

TEST(SettingsRegistrations, OptionNodeMembersAndANewNode) {
  const std::vector<Member> members = OwnMembers(COptionNode::StaticMemberTable());
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].key, "m_sName");
  EXPECT_EQ(members[1].key, "m_Value");
  EXPECT_EQ(members[2].key, "m_lNodes");
  EXPECT_EQ(members[0].flags, 0u);
  EXPECT_EQ(members[1].flags, 0u);
  EXPECT_EQ(members[2].flags, 1u);
  // These node classes add no members of their own.
  for (const CMemberTable* table :
       {&CIntOptionNode::StaticMemberTable(), &CCVRTOptionNode::StaticMemberTable()})
    EXPECT_TRUE(table->m_Keys.empty());

  const COptionNodePtr node(OptionNodeOf(DaValue(CreateObjectByClassKey(C_COptionNode))));
  // Starts as "x" so that an empty result proves the call wrote the text. After the first check it
  // is already empty, so the second one rests on the call's return value.
  std::string text = "x";
  EXPECT_TRUE(GetStringObjectText(DaValue(node.Peek()->GetName()), text));
  EXPECT_EQ(text, "");
  EXPECT_TRUE(GetStringObjectText(DaValue(node.Peek()->GetValue()), text));
  EXPECT_EQ(text, "");
  // A new node already has its child list, empty but not null.
  ASSERT_NE(node.Peek()->GetChildList(), nullptr);
  EXPECT_EQ(node.Peek()->GetChildList()->GetClassKey(), CUnivList::ClassKey());
  EXPECT_EQ(node.Peek()->GetChildList()->GetCount(), 0);
}

TEST(SettingsRegistrations, TheSeventeenPageMethodsAreFoundFromEveryNodeClass) {
  const CID methods[] = {M_GetNodeName,      M_GetNodeType,    M_GetCollapsibleState,
                         M_GetNodeValue,     M_GetNodeCaption, M_GetNodeDescription,
                         M_SetNodeValue,     M_GetNodeParent,  M_GetFirstItem,
                         M_GetLastItem,      M_GetNextItem,    M_GetPrevItem,
                         M_GetNodeByIndex,   M_GetNodeByName,  M_GetNodeByValue,
                         M_IsEquivalentNode, M_ButtonPressed};
  for (const CID& method : methods) {
    // COptionNode must hold the handler itself, while CCVRTOptionNode may reach it through its
    // base maps.
    EXPECT_NE(COptionNode::StaticMethodMap().m_Handlers.Find(method), nullptr) << method.ToString();
    EXPECT_NE(CCVRTOptionNode::StaticMethodMap().FindInChain(method), nullptr) << method.ToString();
  }
  // The chain runs from CCVRTOptionNode over CIntOptionNode and COptionNode to CFuncWEvents. A
  // wrong link would cut the derived nodes off from the page methods.
  EXPECT_EQ(CCVRTOptionNode::StaticMethodMap().m_pBase, &CIntOptionNode::StaticMethodMap());
  EXPECT_EQ(CIntOptionNode::StaticMethodMap().m_pBase, &COptionNode::StaticMethodMap());
  EXPECT_EQ(COptionNode::StaticMethodMap().m_pBase, &CFuncWEvents::StaticMethodMap());
}

TEST(SettingsRegistrations, OptionMembersCarryTheirOptionsNamesInTableOrder) {
  Keys expected;
  // Members follow the option table with one exception: ShowEventsInProfile is skipped at its own
  // place and expected right after SeverityEvents. Names go through CID and back so that both
  // sides have the same textual form.
  for (const COptionRecord& record : AppOptionRecords())
    if (std::string(record.name) != "ShowEventsInProfile") {
      expected.push_back(CID(record.name).ToString());
      if (std::string(record.name) == "SeverityEvents")
        expected.push_back(CID("ShowEventsInProfile").ToString());
    }
  Keys registered;
  for (const Member& member : OwnMembers(CAppSettings::StaticMemberTable())) {
    registered.push_back(member.key);
    // The flags are compared exactly, so an extra flag fails as well as a missing one.
    EXPECT_EQ(member.flags, MEMBER_CREATE_EMPTY | MEMBER_NOT_STORED) << member.key;
  }
  EXPECT_EQ(registered, expected);

  const std::vector<Member> tree = OwnMembers(CTreeSettings::StaticMemberTable());
  ASSERT_EQ(tree.size(), 1u);
  // The tree settings register a single option member, named by the first record of their table.
  EXPECT_EQ(tree[0].key, CID(TreeOptionRecords()[0].name).ToString());
  EXPECT_EQ(tree[0].flags, MEMBER_CREATE_EMPTY | MEMBER_NOT_STORED);

  const std::vector<Member> base = OwnMembers(CBaseSettings::StaticMemberTable());
  ASSERT_EQ(base.size(), 1u);
  EXPECT_EQ(base[0].key, "m_Options");
  // Unlike the option members, m_Options lacks MEMBER_NOT_STORED.
  EXPECT_EQ(base[0].flags, MEMBER_CREATE_EMPTY);
}

TEST(SettingsRegistrations, MemberLookupsPerSettingsClass) {
  struct Case {
    const CMemberTable* table;
    const char* member;
    bool found;
  };
  // m_Options is found from both classes although it is registered in CBaseSettings, so the lookup
  // follows the base tables. Culture and AlwaysWinner each belong to one class and must not be
  // found from the other.
  const Case cases[] = {
      {&CAppSettings::StaticMemberTable(), "m_Options", true},
      {&CTreeSettings::StaticMemberTable(), "m_Options", true},
      {&CAppSettings::StaticMemberTable(), "Culture", true},
      {&CTreeSettings::StaticMemberTable(), "Culture", false},
      {&CTreeSettings::StaticMemberTable(), "AlwaysWinner", true},
      {&CAppSettings::StaticMemberTable(), "AlwaysWinner", false},
  };
  for (const Case& test : cases)
    EXPECT_EQ(FindMemberDescriptor(test.table, CID(test.member)) != nullptr, test.found)
        << test.member;
}

TEST(SettingsRegistrations, SetDefaultOptionsIsAnsweredByTheSettingsClasses) {
  // Find looks at a class's own handlers, so both classes must register the method themselves.
  // CBaseSettings has none to fall back on.
  EXPECT_NE(CAppSettings::StaticMethodMap().m_Handlers.Find(M_SetDefaultOptions), nullptr);
  EXPECT_NE(CTreeSettings::StaticMethodMap().m_Handlers.Find(M_SetDefaultOptions), nullptr);
  EXPECT_EQ(CBaseSettings::StaticMethodMap().m_Handlers.Find(M_SetDefaultOptions), nullptr);
  EXPECT_EQ(CAppSettings::StaticMethodMap().m_pBase, &CBaseSettings::StaticMethodMap());
  EXPECT_EQ(CBaseSettings::StaticMethodMap().m_pBase, &CStdFunc::StaticMethodMap());
}

}  // namespace
}  // namespace qv
