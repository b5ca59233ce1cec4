// Errors shown to the user: the box by severity, the report offer, and what is
// shown when showing fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/Keys.h"
#include "framework/errors/ErrorBox.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/StdError.h"
#include "messages/ErrorReportMaster.h"
#include "platform/Clipboard.h"
#include "tests/support/ErrorTestSupport.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/RecordingErrorBox.h"

namespace {

using qv::test::MakeError;
// Checks which box an error's severity brings up, how often a report is offered, and what the user
// sees when showing fails. An error made with a severity goes to CErrorReportMaster::ShowErrorBox3
// or to the error's own M_ShowErrorBoxForThisError; RecordingErrorBox collects the requested boxes
// and ScopedErrorContext the errors left behind. Both must exist before the call that shows the
// error.
DaValue String(const char* text) { return qv::test::StringValue(text); }

// The object is made from CErrorReportMaster's own class key, which is what makes the callers'
// static_cast to that class valid.
CSPtr NewReportMaster() { return CreateObjectByClassKey(CErrorReportMaster::ClassKey()); }

}  // namespace

TEST(ErrorBoxes, TheSeverityChoosesTheBox) {
  const qv::test::StagedApplicationFolder staged;
  const qv::test::ScopedGlobalLocMaster english(qv::test::NewLocMaster());
  // The edges: 6999 is refused with an error, 7000 is the first severity with a plain box, and
  // 8000 gives the box that offers a report.
  const struct {
    int64_t severity;
    size_t boxes;
    qv::BoxButtons buttons;
  } cases[] = {{6999, 0, qv::BoxButtons::Ok},
               {7000, 1, qv::BoxButtons::Ok},
               {8000, 1, qv::BoxButtons::YesNo}};
  for (const auto& c : cases) {
    RecordingErrorBox box;
    ScopedErrorContext context;
    const CSPtr error = MakeError(
        {EATTR_SEVERITY, c.severity, EATTR_PLACE_CTX_STR, String("General Error: boxed")});
    const CSPtr master = NewReportMaster();
    CErrorReportMaster::ShowErrorBox3(static_cast<CErrorReportMaster*>(master.Get()), error.Get(),
                                      7);
    ASSERT_EQ(box.shown.size(), c.boxes) << c.severity;
    // With no box recorded there is no shown[0] to read, so this case ends here.
    if (c.boxes == 0) {
      EXPECT_EQ(context.ErrorTexts(), std::vector<std::string>{"Error severity is invalid"});
      continue;
    }
    EXPECT_FALSE(context.HasError());
    const qv::ErrorBoxRequest& shown = box.shown[0];
    EXPECT_EQ(shown.owner, 7);
    EXPECT_EQ(shown.buttons, c.buttons);
    const std::string brief = ErrorToText(error.Get(), 3000);
    if (c.buttons == qv::BoxButtons::Ok) {
      EXPECT_EQ(shown.text, brief);
      EXPECT_TRUE(shown.systemModal);
    } else {
      EXPECT_EQ(shown.text, brief +
                                "\r\n\r\nThe details of the problem have been copied to the "
                                "clipboard.\r\nWould you like to send an error report?");
      // The clipboard gets the text made with 7000, while the box shows the one made with 3000.
      EXPECT_EQ(qv::ReadClipboardText(), ErrorToText(error.Get(), 7000));
    }
  }
}

TEST(ErrorBoxes, OneMasterOffersAReportAtMostFiveTimes) {
  RecordingErrorBox box;
  ScopedErrorContext context;
  const CSPtr error = MakeError({EATTR_SEVERITY, 9000});
  const CSPtr master = NewReportMaster();
  // The master is kept across all six calls, so the sixth finds the five offers used up and
  // records no box.
  for (int i = 0; i < 6; ++i)
    CErrorReportMaster::ShowErrorBox3(static_cast<CErrorReportMaster*>(master.Get()), error.Get(),
                                      0);
  EXPECT_EQ(box.shown.size(), 5u);
}

TEST(ErrorBoxes, AFailureToShowAnErrorIsShownInsteadAndTheCallerStaysClean) {
  RecordingErrorBox box;
  ScopedErrorContext context;
  // 5000 is below 7000, so showing fails as it does for 6999 above. Called through the error
  // itself, the failure becomes the text of a box and the caller's context stays empty.
  const CSPtr error = MakeError({EATTR_SEVERITY, 5000});
  InvokeGet(error.Get(), M_ShowErrorBoxForThisError);
  ASSERT_EQ(box.shown.size(), 1u);
  EXPECT_NE(box.shown[0].text.find("Error severity is invalid"), std::string::npos);
  EXPECT_FALSE(context.HasError());
}
