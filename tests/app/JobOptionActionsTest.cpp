// What the job's buttons and its system task option do: the job's system task,
// and the folder dialog for the user's locations.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/job/SlnDoAssocSync.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/errors/ErrorReporting.h"
#include "settings/model/AssociationSettings.h"
#include "settings/model/SettingsKeys.h"
#include "settings/model/AppSettings.h"
#include "tests/support/ScopedAppSettings.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"
#include "ui/FolderBrowser.h"
#include "ui/options/OptionHandle.h"

namespace qv::test {

// An options window that records what it is asked to show.
class CRecordingOptionHandle : public COptionHandle {
  QV_DECLARE_CLASS(CRecordingOptionHandle, COptionHandle)
 public:
  qv::WindowHandle GetWindow() const override { return m_hWnd; }
  // Keeps only the name, in call order and with repeats, so a test can compare the whole list at
  // once.
  void RefreshView(COptionNode* node, int32_t) override { m_Refreshed.push_back(node->NameText()); }
  qv::WindowHandle m_hWnd = qv::kNoWindow;
  std::vector<std::string> m_Refreshed;
};

QV_REGISTER_CLASS(CRecordingOptionHandle)

namespace {

template <typename Settings>
CTTPtr<Settings> NewSettings() {
  return CTTPtr<Settings>(CreateObjectByClassKey(Settings::ClassKey()));
}

// No window is needed: the message goes straight to the button node, as the first value of the
// input list, and the output is dropped.
void Press(COptionNode* button) {
  DaValueList in{M_ButtonPressed}, out;
  Invoke(button, in, out);
}

// Gives a job whose system tasks land in a scratch folder, so that a task can be counted as a
// directory entry. The order of the members matters: the folder's name is made before the variable
// that points to it, and the variable is set before the job exists.
class JobTaskTest : public ::testing::Test {
 protected:
  size_t TaskCount() const {
    // The error code keeps a missing folder from throwing: the iterator then equals the end and
    // the count is 0. The fixture itself does not create the folder.
    std::error_code error;
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder, error))
      ++count;
    return count;
  }

  ScratchFolder scratch;
  std::string folder = scratch / "units";
  ScopedEnvironment redirected{"QUELVAR_SYSTEMD_USER_DIR", folder};
  ScopedErrorContext context;
  CTTPtr<CSlnDoAssocSync> job{CreateObjectByClassKey(CSlnDoAssocSync::ClassKey())};
  // Borrowed from the job, so it is valid only as long as the job is.
  CAssociationSettings* settings = job->m_Settings.Peek();
};

TEST_F(JobTaskTest, TheButtonRegistersTheTaskAndSwitchingTheOptionOffDeletesIt) {
  Press(settings->WTS_button_scheduler.Peek());
  EXPECT_EQ(TaskCount(), 1u);
  // The task is already there from the button, so switching on must leave the count at 1 and not
  // add a second entry.
  settings->using_WTS_scheduler->SetValue("1");
  EXPECT_EQ(TaskCount(), 1u);
  settings->using_WTS_scheduler->SetValue("0");
  EXPECT_EQ(TaskCount(), 0u);
  EXPECT_FALSE(context.HasError());
}

TEST_F(JobTaskTest, SettingsWithoutAJobTouchNoTask) {
  CTTPtr<CAssociationSettings> alone = NewSettings<CAssociationSettings>();
  // This press is on the job's own settings and makes the one task; the steps on the lone settings
  // after it must neither add to it nor delete it.
  Press(settings->WTS_button_scheduler.Peek());
  alone->using_WTS_scheduler->SetValue("1");
  alone->using_WTS_scheduler->SetValue("0");
  Press(alone->WTS_button_scheduler.Peek());
  EXPECT_EQ(TaskCount(), 1u);
  EXPECT_FALSE(context.HasError());
}

// ---- The folders of the user's locations ----

class UserLocationTest : public ::testing::Test {
 protected:
  UserLocationTest() {
    InstallFolderDialog([this](WindowHandle owner, int, std::string& path) {
      m_Asked.push_back(path);
      EXPECT_EQ(owner, window->GetWindow());
      path = "/home/me/Versions";
      return m_bChooses;
    });
  }
  ~UserLocationTest() override {
    InstallFolderDialog(nullptr);
    SetGlobalObject(COptionHandle::ClassKey(), DaValue());
  }
  void OpenWindow(WindowHandle handle) {
    window->m_hWnd = handle;
    SetGlobalObject(COptionHandle::ClassKey(), DaValue(CSPtr(window.Peek())));
  }

  ScopedErrorContext context;
  // A window handle follows the application's skin setting.
  CTTPtr<CAppSettings> appSettings = NewSettings<CAppSettings>();
  ScopedAppSettings appSettingsSource{appSettings.Peek()};
  CTTPtr<CAssociationSettings> settings = NewSettings<CAssociationSettings>();
  CTTPtr<CRecordingOptionHandle> window{CreateObjectByClassKey(CRecordingOptionHandle::ClassKey())};
  std::vector<std::string> m_Asked;
  bool m_bChooses = true;
};

TEST_F(UserLocationTest, TheChosenFolderBecomesTheOptionsValueAndIsShown) {
  OpenWindow(7);
  settings->change_to_user_location_folder->SetValue("/srv/old");
  Press(settings->change_to_user_location_button.Peek());
  EXPECT_EQ(m_Asked, (std::vector<std::string>{"/srv/old"}));
  EXPECT_EQ(settings->change_to_user_location_folder->ValueText(), "/home/me/Versions");
  EXPECT_EQ(window->m_Refreshed, (std::vector<std::string>{"change_to_user_location_folder"}));

  m_bChooses = false;
  Press(settings->delete_to_user_location_button.Peek());
  EXPECT_EQ(settings->delete_to_user_location_folder->ValueText(), "");
  EXPECT_EQ(m_Asked.size(), 2u);
  EXPECT_FALSE(context.HasError());
}

TEST_F(UserLocationTest, NoDialogWithoutAShownWindowOrForAFieldThatIsNoFolderField) {
  OpenWindow(kNoWindow);
  Press(settings->delete_to_user_location_button.Peek());
  OpenWindow(7);
  // The window is shown now, so only the changed node type can keep the dialog away.
  settings->delete_to_user_location_folder->m_nNodeType = kNodeTypeButton;
  Press(settings->delete_to_user_location_button.Peek());
  EXPECT_TRUE(m_Asked.empty());
  EXPECT_FALSE(context.HasError());
}

TEST_F(UserLocationTest, AMissingOptionsWindowOrFolderFieldIsReported) {
  Press(settings->delete_to_user_location_button.Peek());
  EXPECT_TRUE(context.HasError());
  // A context of its own, since the first already holds an error and would make the second check
  // pass by itself.
  ScopedErrorContext inner;
  OpenWindow(7);
  settings->delete_to_user_location->RemoveAllChildNodes();
  DaValueList in{DaValue::Strong(settings->delete_to_user_location_button.Peek())}, out;
  settings->OnClick_user_policy_location_Button(in, out);
  EXPECT_TRUE(inner.HasError());
  EXPECT_TRUE(m_Asked.empty());
}

}  // namespace
}  // namespace qv::test
