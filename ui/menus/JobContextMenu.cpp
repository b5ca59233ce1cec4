/*
 * Assembles the context menu of one job. CreateJobContextMenu appends the entries in display order
 * and stops at the first required one that fails. Sub-menus come from builders with a common
 * signature, which AppendFilledPopup runs on a detached popup and attaches only on success.
 * Entries refer to the job weakly, and those for direction and folders carry a command key, with a
 * folder's ID as argument where one is needed. Builders that ignore the result of single appends
 * check HasPendingError at their end instead.
 */
#include "ui/menus/JobContextMenu.h"

#include <string>
#include <utility>

#include "engine/documents/JobTrees.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/TriggerKeys.h"
#include "engine/tree/VersioningSettings.h"
#include "framework/core/Invoke.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/KeyConversions.h"
#include "framework/values/StringObjects.h"
#include "messages/MessageItems.h"
#include "settings/localisation/LocText.h"
#include "settings/model/JobOptionTable.h"
#include "settings/options/IntOptionNode.h"
#include "settings/options/OptionRecord.h"
#include "ui/menus/CollectionItems.h"
#include "ui/menus/FolderItems.h"
#include "ui/menus/JobCommandItems.h"
#include "ui/menus/JobManagementItems.h"
#include "ui/menus/MenuAppend.h"
#include "ui/options/OptionMenuItems.h"

namespace qv::menus {

namespace {

// The policy values beside kPolicyUserLocation: versions not kept, kept in
// the trash, kept in each folder's own versioning folder.
constexpr int64_t kPolicyOff = 0;
constexpr int64_t kPolicyTrash = 1;
constexpr int64_t kPolicyJobFolders = 2;

// The folders of the job, the one that wins checked, or the all-way entry.
bool CreateSyncModeMenu(CSlnDoAssocSync& job, CMenuItemPopup& popup) {
  popup.SetCaptionKey(CID("menu_Sync_Mode"));
  const DaValue direction = InvokeGet(&job, M_GetSyncDirection);
  // The job answers either with a key, meaning that no single folder wins, or with a reference to
  // the winning folder. A key, or a folder that has gone, gives a null leader.
  const CFunc* leader = direction.IsKey() ? nullptr : LiveObjectOf(direction);
  const CWPtr target(&job);
  ForEachSuperTree(job, [&](CSyncSuperTreeDoc& folder) {
    const bool appended = AppendUserCommandOneArgMenuItem(
        popup, target, COMMAND_CHANGE_DIRECTION, folder.GetViewName(),
        DaValue(ObjectIdOf(DaValue::Weak(&folder))));
    // The check mark goes to the last item, so it is set only if this folder's entry was really
    // appended. The folder is compared by identity, not by name.
    if (appended && &folder == leader) GetLastMenuItem(popup)->m_nCheckedMenuItem = 1;
    return true;
  });
  AppendUserCommandOneArgMenuItem(popup, target, COMMAND_CHANGE_DIRECTION,
                                  LocalisedCaption("ombrixSyncronizationMode"),
                                  DaValue(DIRECTION_OMBRIX));
  // With no live winning folder the all-way entry, appended just above, is the one in force.
  if (!leader) GetLastMenuItem(popup)->m_nCheckedMenuItem = 1;
  return !HasPendingError();
}

bool CreateAdvancedMenu(CSlnDoAssocSync& job, CMenuItemPopup& popup) {
  popup.SetCaptionKey(CID("menu_Advanced"));
  const CWPtr target(&job);
  AppendUserCommandMenuItem(popup, target, COMMAND_NEW_TREE, LocalisedCaption("menu_Add Sync Folder"));
  // The popup is in the menu before it is filled, so a job without folders still shows it, empty.
  CMenuItemPopup& remove = AppendNewItem<CMenuItemPopup>(popup);
  remove.SetCaptionKey(CID("menu_Remove Sync Folder"));
  ForEachSuperTree(job, [&](CSyncSuperTreeDoc& folder) {
    // The view name is only the caption. The command identifies the folder by its object ID, so
    // two folders with the same caption remain distinct.
    AppendUserCommandOneArgMenuItem(remove, target, COMMAND_REMOVE_TREE, folder.GetViewName(),
                                    DaValue(ObjectIdOf(DaValue::Weak(&folder))));
    return true;
  });
  return !HasPendingError();
}

// The one entry of a versioning policy, captioned with the title naming
// its mode; null for a value that names no mode.
CTTPtr<CMenuItemDescrBase> CreateSimpleBackUpPolicy(CSlnDoAssocSync& job, CIntOptionNode& policy,
                                                    const CID& title) {
  // Puts the text of the mode into the title text. The same mode texts therefore serve both
  // policies: the recycle bin text, for instance, appears once under the deletion title and once
  // under the change title.
  const auto caption = [&](const char* mode) {
    return NewStringObject(GetLocText1(title, GetLocText(CID(mode))));
  };
  const auto openFolder = [](const CSPtr& name, std::string path) {
    CTTPtr<CMenuItemOpenFolder> open = NewItem<CMenuItemOpenFolder>();
    open->m_WinDisplayNamePtr = name;
    open->m_sFolderPath = std::move(path);
    return CTTPtr<CMenuItemDescrBase>(open.Peek());
  };
  switch (policy.IntValue()) {
    case kPolicyOff: {
      CTTPtr<CMenuItemStaticEnableState> off = NewItem<CMenuItemStaticEnableState>();
      // There is nothing to open in this mode, so the entry is a greyed line that only tells the
      // state.
      off->m_nEnabledMenuItem = 0;
      off->m_WinDisplayNamePtr = caption("menu_BackUpNotUse");
      return CTTPtr<CMenuItemDescrBase>(off.Peek());
    }
    case kPolicyTrash: {
      CTTPtr<CMenuItemOpenRecycleBin> trash = NewItem<CMenuItemOpenRecycleBin>();
      trash->m_WinDisplayNamePtr = caption("menu_BackUpRecycleBin");
      return CTTPtr<CMenuItemDescrBase>(trash.Peek());
    }
    case kPolicyJobFolders: {
      CTTPtr<CMenuItemPopup> folders = NewItem<CMenuItemPopup>();
      folders->m_WinDisplayNamePtr = caption("menu_BackUpSyncFolder");
      ForEachSuperTree(job, [&](CSyncSuperTreeDoc& folder) {
        // The caption comes from GetViewName but the path from GetName, so what the user reads
        // need not be the path that is opened.
        folders->m_Items.push_back(openFolder(folder.GetViewName(),
                                              StringObjectText(folder.GetName()) + "/_QUELVAR/Versioning"));
        return true;
      });
      return CTTPtr<CMenuItemDescrBase>(folders.Peek());
    }
    case kPolicyUserLocation: {
      // Relies on the shape of the option tree: the child at index 3, counted from 0, is the user
      // location choice, and its first child holds the folder. If either is absent an error is
      // raised, so reordering the option's children requires a change here.
      const COptionNodePtr choice = policy.GetChildNodeByIndex(3);
      if (!choice.Peek()) {
        QV_GENERAL_ERROR("CreateSimpleBackUpPolicy");
        return {};
      }
      const COptionNodePtr folder = choice.Peek()->GetChildNodeByIndex(0);
      if (!folder.Peek()) {
        QV_GENERAL_ERROR("CreateSimpleBackUpPolicy");
        return {};
      }
      const int32_t type = folder.Peek()->m_nNodeType;
      // Only the two edit types are read as a path here. Another type gives no entry, and no error
      // either.
      if (type != kNodeTypeEdit && type != kNodeTypeChoiceEdit) return {};
      // The job's ID in hexadecimal is the last part of the path, so jobs that share one user
      // folder open different subfolders. A value of /backup and a job whose ID reads 1a2b give
      // /backup/1a2b.
      return openFolder(caption("menu_BackUpUserFolder"),
                        folder.Peek()->ValueText() + "/" + IDToHexText(job.JobID()));
    }
    default:
      return {};
  }
}

// An entry for each policy that names a mode; false when neither does.
bool CreateBackUpPolicy(CSlnDoAssocSync& job, CMenuItemPopup& popup) {
  popup.SetCaptionKey(CID("option_delete_change_policy_menu"));
  CAssociationSettings* settings = job.Settings();
  if (!settings || !settings->DeletePolicy.Peek() || !settings->ChangePolicy.Peek()) {
    QV_GENERAL_ERROR("CreateBackUpPolicy");
    return false;
  }
  // Deletion comes before change in the menu. The policies are independent: if one value names no
  // mode, the other still gets its entry.
  for (const auto& [policy, title] :
       {std::pair{settings->DeletePolicy.Peek(), "menu_BackUpDeletePolicy"},
        std::pair{settings->ChangePolicy.Peek(), "menu_BackUpChangePolicy"}})
    if (const CTTPtr<CMenuItemDescrBase> entry = CreateSimpleBackUpPolicy(job, *policy, CID(title));
        entry.Peek())
      popup.m_Items.push_back(entry);
  // A policy that is switched off still yields its greyed entry, so two such policies count as a
  // filled popup.
  return !popup.m_Items.empty();
}

// A sub-menu the builder fills, appended once filled.
template <typename Fill>
bool AppendFilledPopup(CMenuItemPopup& parent, CSlnDoAssocSync& job, Fill fill) {
  const CTTPtr<CMenuItemPopup> popup = NewItem<CMenuItemPopup>();
  // On failure the popup was never attached, so it is dropped here and the parent stays as it was.
  if (!fill(job, *popup.Peek())) return false;
  parent.m_Items.push_back(CTTPtr<CMenuItemDescrBase>(popup.Peek()));
  // An error still pending fails the call even though the popup has been attached by now.
  return !HasPendingError();
}

}  // namespace

bool CreateJobContextMenu(CSlnDoAssocSync* job, CMenuItemPopup& root) {
  if (!job) return false;
  root.SetCaptionKey(CID("menu_Association"));
  // This value is not empty, which makes the command items act on this job and not on the one
  // selected in the profile. Being weak, it does not keep the job alive while the menu exists.
  const DaValue bound = DaValue::Weak(job);
  if (!AppendMenuItemOfClass<CMenuItemCurrentAnalyze>(root, bound) ||
      !AppendMenuItemOfClass<CMenuItemCurrentSynchronize>(root, bound) ||
      !AppendMenuItemOfClass<CMenuItemCurrentStop>(root, bound))
    return false;
  AppendMenuSeparator(root);
  if (!AppendFilledPopup(root, *job, CreateSyncModeMenu)) return false;
  // A job whose policies name no mode has no versioning sub-menu.
  AppendFilledPopup(root, *job, CreateBackUpPolicy);
  if (!AppendMenuItemOfClass<CMenuItemPropagateDeletion>(root, bound) ||
      !AppendMenuItemOfClass<CMenuItemPropagateModification>(root, bound))
    return false;
  AppendMenuSeparator(root);
  if (!AppendFilledPopup(root, *job, CreateAdvancedMenu) ||
      !AppendMenuItemOfClass<CMenuItemRenameAssociation>(root, bound))
    return false;
  CAssociationSettings* settings = job->Settings();
  if (!settings || !AppendMenuItemOfClass<CMenuItemSpecificOptions>(
                       root, CWPtr(settings->Options()),
                       LocalisedCaption("menu_Properties")))
    return false;
  AppendMenuSeparator(root);
  // Making a new job concerns the whole profile, so that entry takes no job, while removing and
  // copying need the bound one.
  return AppendMenuItemOfClass<CMenuItemNewAssociation>(root) &&
         AppendMenuItemOfClass<CMenuItemRemoveAssociation>(root, bound) &&
         AppendMenuItemOfClass<CMenuItemCloneAssociation>(root, bound);
}

}  // namespace qv::menus
