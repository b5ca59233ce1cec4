// What the option trees and the settings classes make known when the library
// loads: class keys with their creators, members and methods, in this order.
// Option members are created with their object and never stored on their own:
// the settings are written through the tree under "m_Options".
#include "framework/MemberKinds.h"
#include "settings/AdminSettings.h"
#include "settings/AppSettings.h"
#include "settings/CVRTOptionNode.h"
#include "settings/FilterOptionNode.h"
#include "settings/GlobalSettings.h"
#include "settings/IDOptionNode.h"
#include "settings/SkinSupport.h"
#include "settings/TreeSettings.h"

namespace {

// Combines creation along with the object and exclusion from storage. Both matter for an option:
// its node has to exist as soon as the settings object does, and without the second flag it would
// be written once under its own name and again through the tree. The members that carry the tree
// itself, `m_Options` and a node's `m_lNodes`, are therefore registered with MEMBER_CREATE_EMPTY
// alone, and a node's `m_sName` and `m_Value` with no flags. Giving those the option flags would
// take the tree's content out of the stored settings.
constexpr uint32_t kOptionMemberFlags = MEMBER_CREATE_EMPTY | MEMBER_NOT_STORED;

}  // namespace

// Registers one option as an object member with the shared flags, so that a new option cannot miss
// one of them. For example, `AlwaysWinner` of `CTreeSettings` becomes a
// `CObjectMember<CIntOptionNode>` with `kOptionMemberFlags`. The last argument sets the node class
// and must be chosen for each option, since similar names can differ: `BeforeSync_man` uses
// `CIntOptionNode`, but `AfterSync_man` uses `COptionNode`. The macro takes the class name and the
// member name as they stand, so renaming a member means changing its line here too.
#define QV_REGISTER_OPTION(Class, Name, NodeClass) \
  QV_REGISTER_MEMBER(Class, Name, CObjectMember<NodeClass>, kOptionMemberFlags)

// ---- The option tree ----

QV_REGISTER_CLASS(COptionNode)
QV_REGISTER_MEMBER(COptionNode, m_sName, CStringMember, 0)
QV_REGISTER_MEMBER(COptionNode, m_Value, CStringMember, 0)
QV_REGISTER_MEMBER(COptionNode, m_lNodes, CObjectMember<CUnivList>, MEMBER_CREATE_EMPTY)
QV_REGISTER_METHOD(COptionNode, GetNodeName)
QV_REGISTER_METHOD(COptionNode, GetNodeType)
QV_REGISTER_METHOD(COptionNode, GetCollapsibleState)
QV_REGISTER_METHOD(COptionNode, GetNodeValue)
QV_REGISTER_METHOD(COptionNode, GetNodeCaption)
QV_REGISTER_METHOD(COptionNode, GetNodeDescription)
QV_REGISTER_METHOD(COptionNode, SetNodeValue)
QV_REGISTER_METHOD(COptionNode, GetNodeParent)
QV_REGISTER_METHOD(COptionNode, GetFirstItem)
QV_REGISTER_METHOD(COptionNode, GetLastItem)
QV_REGISTER_METHOD(COptionNode, GetNextItem)
QV_REGISTER_METHOD(COptionNode, GetPrevItem)
QV_REGISTER_METHOD(COptionNode, GetNodeByIndex)
QV_REGISTER_METHOD(COptionNode, GetNodeByName)
QV_REGISTER_METHOD(COptionNode, GetNodeByValue)
QV_REGISTER_METHOD(COptionNode, IsEquivalentNode)
QV_REGISTER_METHOD(COptionNode, ButtonPressed)

QV_REGISTER_CLASS(CIntOptionNode)
QV_REGISTER_CLASS(CIDOptionNode)
QV_REGISTER_CLASS(CFilterOptionNode)
QV_REGISTER_CLASS(CCVRTOptionNode)

// ---- The settings ----

QV_REGISTER_MEMBER(CBaseSettings, m_Options, CObjectMember<COptionNode>, MEMBER_CREATE_EMPTY)

QV_REGISTER_CLASS(CAppSettings)
QV_REGISTER_OPTION(CAppSettings, Culture, COptionNode)
QV_REGISTER_OPTION(CAppSettings, EnableAutoUpdate, CIntOptionNode)
QV_REGISTER_OPTION(CAppSettings, StartOnUserLogin, CIntOptionNode)
QV_REGISTER_OPTION(CAppSettings, Ludmoor, CIntOptionNode)
QV_REGISTER_OPTION(CAppSettings, DefaultBrowser, CIntOptionNode)
QV_REGISTER_OPTION(CAppSettings, Presentation_form, COptionNode)
QV_REGISTER_OPTION(CAppSettings, MemorizeWindow, CIntOptionNode)
QV_REGISTER_OPTION(CAppSettings, ItemsPerPage, CIntOptionNode)
QV_REGISTER_OPTION(CAppSettings, ShowBalloonWhenSuccess, CIntOptionNode)
QV_REGISTER_OPTION(CAppSettings, ShowBalloonWhenFailed, CIntOptionNode)
QV_REGISTER_OPTION(CAppSettings, ShowFullFileName, CIntOptionNode)
QV_REGISTER_OPTION(CAppSettings, CollapseFileName, CIntOptionNode)
QV_REGISTER_OPTION(CAppSettings, ShowBanner, CIntOptionNode)
QV_REGISTER_OPTION(CAppSettings, Skin, COptionNode)
QV_REGISTER_OPTION(CAppSettings, ShowToolBarInProfile, CIntOptionNode)
QV_REGISTER_OPTION(CAppSettings, DoNotShowToolBar, CIntOptionNode)
QV_REGISTER_OPTION(CAppSettings, ShowSmallToolBarIcon, CIntOptionNode)
QV_REGISTER_OPTION(CAppSettings, ShowLargeToolBarIcon, CIntOptionNode)
QV_REGISTER_OPTION(CAppSettings, ToolbarCollection, COptionNode)
QV_REGISTER_OPTION(CAppSettings, Event_form, COptionNode)
QV_REGISTER_OPTION(CAppSettings, EventLogOutput, COptionNode)
QV_REGISTER_OPTION(CAppSettings, VisibleEventsCount, CIntOptionNode)
QV_REGISTER_OPTION(CAppSettings, SaveEventsInFile, CIntOptionNode)
QV_REGISTER_OPTION(CAppSettings, FileSizeEvents, CIntOptionNode)
QV_REGISTER_OPTION(CAppSettings, SeverityEvents, CIntOptionNode)
QV_REGISTER_OPTION(CAppSettings, ShowEventsInProfile, CIntOptionNode)
QV_REGISTER_OPTION(CAppSettings, Notification_form, COptionNode)
QV_REGISTER_OPTION(CAppSettings, Empty_mode_definition, COptionNode)
QV_REGISTER_OPTION(CAppSettings, Manual_mode_definition, COptionNode)
QV_REGISTER_OPTION(CAppSettings, Automatic_mode_definition, COptionNode)
QV_REGISTER_OPTION(CAppSettings, NotificationList, COptionNode)
QV_REGISTER_OPTION(CAppSettings, BeforeSyncNotification, COptionNode)
QV_REGISTER_OPTION(CAppSettings, BeforeSync_man, CIntOptionNode)
QV_REGISTER_OPTION(CAppSettings, BeforeSync_aut, CIntOptionNode)
QV_REGISTER_OPTION(CAppSettings, AfterSyncNotification, COptionNode)
QV_REGISTER_OPTION(CAppSettings, AfterSync_man, COptionNode)
QV_REGISTER_OPTION(CAppSettings, AfterSync_aut, COptionNode)
QV_REGISTER_OPTION(CAppSettings, ErrorSyncNotification, COptionNode)
QV_REGISTER_OPTION(CAppSettings, ErrorSync_man, COptionNode)
QV_REGISTER_OPTION(CAppSettings, ErrorSync_aut, COptionNode)
QV_REGISTER_METHOD(CAppSettings, SetDefaultOptions)

QV_REGISTER_CLASS(CTreeSettings)
QV_REGISTER_OPTION(CTreeSettings, AlwaysWinner, CIntOptionNode)
QV_REGISTER_METHOD(CTreeSettings, SetDefaultOptions)

// ---- Application-wide objects without members ----

QV_REGISTER_CLASS(CSkinSupport)
QV_REGISTER_CLASS(CAdminSettings)
QV_REGISTER_CLASS(CGlobalSettings)
