// Settings documents far wider than any real one are refused quickly.
#include <gtest/gtest.h>

#include <chrono>

#include "XMLTestSupport.h"
#include "platform/XmlAttributeLimit.h"

namespace {

TEST(WideDocuments, AnObjectWithTooManyAttributesIsRefusedAtOnce) {
  std::string attributes;
  for (int i = 0; i < 200000; ++i) attributes += " m_n" + std::to_string(100000 + i) + "=\"1\"";
  const std::string document = Document("<f c=\"C_CXmlSample\"" + attributes + "/>");
  ScopedErrorContext errors;
  DaValue value;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(ReadText(document, value));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_TRUE(ErrorsMention(errors, "an element has more than 1000 attributes"));
  EXPECT_FALSE(value.IsNotNull());
}

}  // namespace
