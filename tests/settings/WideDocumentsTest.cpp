// Settings documents far wider than any real one are refused quickly.
#include <gtest/gtest.h>

#include <chrono>

#include "XMLTestSupport.h"
#include "platform/XmlAttributeLimit.h"

namespace {

// The names run from m_n100000 to m_n299999, so no two are alike and the document is well formed:
// the count alone gets it refused.
TEST(WideDocuments, AnObjectWithTooManyAttributesIsRefusedAtOnce) {
  std::string attributes;
  for (int i = 0; i < 200000; ++i) attributes += " m_n" + std::to_string(100000 + i) + "=\"1\"";
  const std::string document = Document("<f c=\"C_CXmlSample\"" + attributes + "/>");
  ScopedErrorContext errors;
  DaValue value;
  // The clock starts once the large text is built, so the one-second limit covers reading alone.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(ReadText(document, value));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_TRUE(ErrorsMention(errors, "an element has more than 1000 attributes"));
  EXPECT_FALSE(value.IsNotNull());
}

}  // namespace

// ---- Objects that would hold each other ----

// Counts its living instances.
class CCountedList : public CUnivList {
  QV_DECLARE_CLASS(CCountedList, CUnivList)
 public:
  CCountedList() { ++s_nLiving; }
  ~CCountedList() override { --s_nLiving; }
  // Goes up with each default construction and down with each destruction, so zero after a test
  // means that nothing it read is still held.
  static inline int s_nLiving = 0;
};
QV_REGISTER_CLASS(CCountedList)

namespace {

// The circle comes back, held by a weak reference, and goes with its last
// outside reference.
TEST(CyclicDocuments, AnObjectThatHoldsItselfComesBackAndIsFreed) {
  // In the first document object 1 holds itself; in the second it holds object 2, which refers
  // back to object 1.
  for (const char* inner :
       {"<f a=\"1\" c=\"C_CCountedList\"><f a=\"1\"/></f>",
        "<f a=\"1\" c=\"C_CCountedList\"><f a=\"2\" c=\"C_CCountedList\"><f a=\"1\"/></f></f>"}) {
    {
      ScopedErrorContext errors;
      DaValue value;
      ASSERT_TRUE(ReadText(Document(inner), value)) << inner;
      CFunc* top = value.GetPtr();
      CFunc* inside = dynamic_cast<CCountedList*>(top)->GetHead().GetPtr();
      // Only the second document needs this step: the head of its top list is object 2, whose own
      // head leads back to the top.
      if (inside != top) inside = dynamic_cast<CCountedList*>(inside)->GetHead().GetPtr();
      EXPECT_EQ(inside, top) << inner;
      EXPECT_FALSE(errors.HasError());
    }
    EXPECT_EQ(CCountedList::s_nLiving, 0) << inner;
  }
}

// The second entry has a number but no class, so it refers to the object already read: two
// entries, yet only two living objects including the outer list.
TEST(CyclicDocuments, AnObjectReadBeforeIsSharedAsBefore) {
  {
    ScopedErrorContext errors;
    DaValue value;
    ASSERT_TRUE(
        ReadText(Document("<f a=\"1\" c=\"C_CCountedList\"><f a=\"2\" c=\"C_CCountedList\"/>"
                          "<f a=\"2\"/></f>"),
                 value));
    auto* list = dynamic_cast<CCountedList*>(value.GetPtr());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->GetHead().GetPtr(), list->GetTail().GetPtr());
    EXPECT_EQ(CCountedList::s_nLiving, 2);
  }
  EXPECT_EQ(CCountedList::s_nLiving, 0);
}

}  // namespace
