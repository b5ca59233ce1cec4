/*
 * Checks that the functor, run over a list of names, answers the smallest positive number that no
 * "New job N" name holds. NextNumber builds the list, sends it through ForEachNameNumber and only
 * then reads Result, since a later element can still take a number. A null element must leave an
 * error in the scoped context that names the functor's operator.
 */
#include <gtest/gtest.h>

#include "engine/documents/GetMaxIndexForName.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/values/StringObjects.h"

namespace {

std::string NameOfString(const DaValue& element) {
  std::string name;
  GetStringObjectText(element, name);
  return name;
}

int64_t NextNumber(std::initializer_list<const char*> names) {
  CTTPtr<CUnivList> elements(CreateObjectByClassKey(CUnivList::ClassKey()));
  for (const char* name : names) elements->AddTail(DaValue(NewStringObject(name)));
  GetMaxIndexForName_Functor functor(
      "New job", NameOfString, CTTPtr<CUnivList>(CreateObjectByClassKey(CUnivList::ClassKey())));
  ForEachNameNumber(elements, functor);
  return functor.Result();
}

}  // namespace

TEST(GetMaxIndexForName, SmallestFreeNumber) {
  struct Case {
    std::initializer_list<const char*> names;
    int64_t expected;
  };
  // Gaps are filled: with 1, 2 and 4 taken the answer is 3. Extra blanks around the digits are
  // accepted, while another base name, a tail such as x or 1a, or a number too large for int64_t
  // takes no number and raises no error.
  const Case cases[] = {
      {{}, 1},
      {{"New job 1", "New job 2"}, 3},
      {{"New job 3", "New job  1 "}, 2},
      {{"New job"}, 1},  // no digits count as 0
      {{"New job 2", "New job x", "Other 1", "New job 1a"}, 1},
      {{"New job 1", "New job 1", "New job 2", "New job 4"}, 3},
      {{"New job 99999999999999999999999", "New job 1"}, 2},
  };
  for (const Case& c : cases) {
    ScopedErrorContext context;
    EXPECT_EQ(NextNumber(c.names), c.expected);
    EXPECT_FALSE(context.HasError());
  }
}

TEST(GetMaxIndexForName, NullElementIsReported) {
  ScopedErrorContext context;
  CTTPtr<CUnivList> elements(CreateObjectByClassKey(CUnivList::ClassKey()));
  elements->AddTail(DaValue(NewStringObject("New job 1")));
  elements->AddTail(DaValue());
  GetMaxIndexForName_Functor functor(
      "New job", NameOfString, CTTPtr<CUnivList>(CreateObjectByClassKey(CUnivList::ClassKey())));
  ForEachNameNumber(elements, functor);
  const std::vector<std::string> texts = context.ErrorTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_NE(texts[0].find("GetMaxIndexForName_Functor::operator ()"), std::string::npos);
}
