// The descriptions of filter definitions, in the shipped English texts.
#include <gtest/gtest.h>

#include "engine/filters/FilterDescription.h"
#include "framework/errors/ErrorReporting.h"
#include "tests/engine/filters/FilterTestSupport.h"
#include "tests/support/LocTestSupport.h"

namespace qv::test {
namespace {

// Definitions are made in the exclusion filter of fresh job settings, changed through their option
// nodes, and compared with the whole text, whose parts are joined by a bar.
class FilterDescriptionTest : public ::testing::Test {
 protected:
  ScopedErrorContext context;
  EnglishTexts english;  // before the settings: their captions are localised when made
  CTTPtr<CAssociationSettings> settings = NewJobSettings();

  COptionNodePtr Definition(std::string_view mask, int64_t applyTo) {
    COptionNodePtr definition = AddDefinition(settings->ExclusionFilter.Peek(), mask);
    // The number selects the scope: the tests use 0, 1 and 3 for scopes with a text, 7 and 9 for
    // values without one.
    SetNumber(CriterionNode(definition.Peek(), "Apply_to"), applyTo);
    return definition;
  }
  static COptionNode* Choice(COptionNode* definition, const char* criterion, const char* which) {
    COptionNode* choice = CriterionNode(definition, criterion)->GetByName(which).Peek();
    // Switches this choice on and leaves the others alone, so one criterion can hold several at
    // once.
    SetNumber(choice, 1);
    return choice;
  }
};

TEST_F(FilterDescriptionTest, AFreshDefinitionShowsItsMaskAndScope) {
  // The temporary returned by Definition lives until the end of the full expression, which keeps
  // the peeked node valid during the call.
  EXPECT_EQ(GetFilterDescription(Definition("*.txt", 1).Peek()),
            "Mask: *.txt|Apply to: Files only");
  // An empty mask drops its whole part, caption included.
  EXPECT_EQ(GetFilterDescription(Definition("", 0).Peek()), "Apply to: Files and folders");
  EXPECT_EQ(GetFilterDescription(Definition("*", 7).Peek()), "Mask: *");
}

TEST_F(FilterDescriptionTest, StatesAndAttributesNameTheirSwitches) {
  COptionNodePtr definition = Definition("tmp", 3);
  // The other two status switches are on from the start, so New and Deleted remain.
  SetNumber(CriterionNode(definition.Peek(), "Status_changed"), 0);
  SetNumber(CriterionNode(definition.Peek(), "Hidden"), 1);
  // For an attribute 1 reads as set and 2 as not set; attributes left untouched are not mentioned.
  SetNumber(CriterionNode(definition.Peek(), "System"), 2);
  EXPECT_EQ(GetFilterDescription(definition.Peek()),
            "Mask: tmp|Apply to: Folders and their contents|Status: New, Deleted|"
            "Attributes: Hidden [Set], System [Not set]");
  // With all three status switches off the part stays and says None.
  SetNumber(CriterionNode(definition.Peek(), "Status_new"), 0);
  SetNumber(CriterionNode(definition.Peek(), "Status_deleted"), 0);
  EXPECT_EQ(GetFilterDescription(definition.Peek()),
            "Mask: tmp|Apply to: Folders and their contents|Status: None|"
            "Attributes: Hidden [Set], System [Not set]");
}

TEST_F(FilterDescriptionTest, TimesShowTheCountTheUnitAndTheDatesAsTyped) {
  COptionNodePtr definition = Definition("*", 9);
  COptionNode* last = Choice(definition.Peek(), "Modification_time", "MT_last");
  SetNumber(last->GetByName("File_LastTime_Value").Peek(), 3);
  // 60 selects the unit with the caption 1 hour. The count 3 is put before that caption unchanged,
  // giving 3 1 hour.
  SetNumber(last->GetByName("File_LastTime_Measure").Peek(), 60);
  EXPECT_EQ(GetFilterDescription(definition.Peek()),
            "Mask: *|Modification time: Changed within the last 3 1 hour");
  COptionNode* after = Choice(definition.Peek(), "Modification_time", "MT_after");
  after->GetByName("File_TimeString")->SetValue("2025-01-02");
  EXPECT_EQ(GetFilterDescription(definition.Peek()),
            "Mask: *|Modification time: Changed within the last 3 1 hour,  Changed after "
            "2025-01-02");
  // Switching a choice off removes its text, though its count and unit were not cleared.
  SetNumber(last, 0);
  COptionNode* before = Choice(definition.Peek(), "Modification_time", "MT_before");
  before->GetByName("File_TimeString")->SetValue("2025-03-04");
  EXPECT_EQ(GetFilterDescription(definition.Peek()),
            "Mask: *|Modification time: Changed after 2025-01-02,  Changed before 2025-03-04");
}

TEST_F(FilterDescriptionTest, SizesShowTheirLimitsInTheirUnits) {
  COptionNodePtr definition = Definition("*", 9);
  COptionNode* atLeast = Choice(definition.Peek(), "File_size", "FS_at_least");
  SetNumber(atLeast->GetByName("File_Size_Value").Peek(), 10);
  // 1024 selects KB as the unit; the value 10 is shown as typed, not multiplied.
  SetNumber(atLeast->GetByName("File_Size_Measure").Peek(), 1024);
  EXPECT_EQ(GetFilterDescription(definition.Peek()), "Mask: *|File size: At least 10 KB");
  COptionNode* notMore = Choice(definition.Peek(), "File_size", "FS_not_more");
  SetNumber(notMore->GetByName("File_Size_Value").Peek(), 2);
  SetNumber(notMore->GetByName("File_Size_Measure").Peek(), 1048576);
  EXPECT_EQ(GetFilterDescription(definition.Peek()),
            "Mask: *|File size: At least 10 KB,  At most 2 MB");
  SetNumber(atLeast, 0);
  EXPECT_EQ(GetFilterDescription(definition.Peek()), "Mask: *|File size: At most 2 MB");
}

TEST_F(FilterDescriptionTest, ADefinitionWithoutAMaskHasNoDescription) {
  COptionNodePtr definition = Definition("*", 0);
  // This takes the mask and the scope away together; the result is an empty text, not an error.
  definition->RemoveAllChildNodes();
  EXPECT_EQ(GetFilterDescription(definition.Peek()), "");
  EXPECT_FALSE(context.HasError());
}

}  // namespace
}  // namespace qv::test
