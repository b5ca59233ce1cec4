// A dialog drawn in its owner's page: DoModal waits in the loop, nested,
// while the page's requests reach the dialog, and returns once it ended.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/errors/ErrorReporting.h"
#include "tests/ui/browse/BrowseTestSupport.h"
#include "ui/PageDialog.h"

namespace qv::test {
namespace {

class HeardDialog final : public PageDialog {
 public:
  explicit HeardDialog(std::vector<std::string>& heard) : m_Heard(heard) {
    DialogControl ok;
    ok.id = 1;
    ok.kind = DialogControlKind::DefaultButton;
    m_Model.controls.push_back(ok);
  }

 protected:
  void OnEvent(const DialogEvent& event) override {
    m_Heard.push_back("event " + std::to_string(event.control));
    if (event.control == 1) EndDialog(7);
  }

 private:
  std::vector<std::string>& m_Heard;
};

TEST(PageDialog, DoModalServesTheLoopUntilTheDialogEndsAndAnswersItsCode) {
  ScopedErrorContext context;
  DialogPageHost host;
  std::vector<std::string> heard;
  host.onDraw = [&](const JsonValue& model) {
    heard.push_back("drawn");
    UserDoes(model, "click", 5);
    // A request naming another dialog reaches none.
    DeliverDialogEvent("1", *JsonParse(R"({"dialog":999,"action":"click","control":1})"));
    UserDoes(model, "click", 1);
  };
  HeardDialog dialog(heard);
  const int ended = dialog.DoModal(kDialogOwner);
  heard.push_back("returned");
  EXPECT_EQ(ended, 7);
  EXPECT_EQ(heard, (std::vector<std::string>{"drawn", "event 5", "event 1", "returned"}));
  EXPECT_EQ(host.calls, (std::vector<std::string>{std::string(kShimDialog), std::string(kShimDialogEnd)}));
  EXPECT_FALSE(dialog.IsShown());
}

// A task that ends while a model is on its way changes the model: the page
// gets the newer one after the first, never both at once, whose answers
// could come back in either order and leave the older one drawn.
TEST(PageDialog, ADrawAskedForDuringADrawFollowsItWithTheNewerModel) {
  ScopedErrorContext context;
  DialogPageHost host;
  std::vector<std::string> heard;
  HeardDialog dialog(heard);
  host.duringDraw = [&] {
    dialog.m_Model.status = "newer";
    dialog.Draw();
  };
  host.onDraw = [&](const JsonValue& model) {
    if (Status(model) == "newer") UserDoes(model, "click", 1);
  };
  EXPECT_EQ(dialog.DoModal(kDialogOwner), 7);
  ASSERT_EQ(host.models.size(), 2u);
  EXPECT_EQ(Status(*JsonParse(host.models.back())), "newer");
  EXPECT_EQ(host.deepest, 1);
}

TEST(PageDialog, AnOwnerWithoutAPageShowsNothing) {
  ScopedErrorContext context;
  DialogPageHost host;
  host.loaded = false;
  std::vector<std::string> heard;
  HeardDialog dialog(heard);
  EXPECT_EQ(dialog.DoModal(kDialogOwner), -1);
  EXPECT_EQ(dialog.DoModal(kNoWindow), -1);
  EXPECT_TRUE(host.calls.empty());
}

// Names come from storages: the page gets them as JSON texts, whatever they hold.
TEST(PageDialog, TheModelCarriesNamesAsTexts) {
  DialogModel model;
  DialogControl list;
  list.id = 221;
  list.kind = DialogControlKind::List;
  list.entries = {"<img src=x onerror=alert(1)>", "a \"quoted\" \\ name"};
  model.controls.push_back(list);
  const std::unique_ptr<JsonValue> parsed = JsonParse(DialogModelJson(model, 3));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(Entries(*parsed), list.entries);
}

}  // namespace
}  // namespace qv::test
