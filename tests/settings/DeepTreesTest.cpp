// Trees nested as deep as documents allow are read, written and freed, and as
// deep as walks go copied and merged; deeper documents are refused and deeper
// walks fail cleanly, without running out of stack.
#include <gtest/gtest.h>

#include "OptionTestSupport.h"
#include "XMLTestSupport.h"
#include "framework/containers/UnivList.h"
#include "framework/core/TreeNesting.h"
#include "settings/documents/SettingsFormat.h"
#include "settings/options/OptionRecord.h"
#include "tests/support/ThreadWithStack.h"

namespace {

constexpr char kList[] = "<f c=\"C_CUnivList\">";

// A document of lists inside lists, `levels` elements deep with the root.
std::string NestedListsDocument(size_t levels) {
  std::string inner;
  inner.reserve((levels - 1) * 24);
  for (size_t i = 1; i < levels; ++i) inner += kList;
  for (size_t i = 1; i < levels; ++i) inner += "</f>";
  return Document(inner);
}

// `depth` lists, each holding the next.
CSPtr NestedLists(size_t depth) {
  CSPtr top = CreateObjectByClassKey(CUnivList::ClassKey());
  CFunc* inner = top.Get();
  for (size_t i = 1; i < depth; ++i) {
    CSPtr next = CreateObjectByClassKey(CUnivList::ClassKey());
    static_cast<CUnivList*>(inner)->AddTail(DaValue(next));
    inner = next.Get();
  }
  return top;
}

TEST(DeepTrees, DocumentsNestedDeeperThanTheLimitAreRefused) {
  for (const size_t levels : {qv::kMaxDocumentDepth + 1, size_t{200000}}) {
    ScopedErrorContext errors;
    DaValue value;
    EXPECT_FALSE(ReadText(NestedListsDocument(levels), value)) << levels;
    EXPECT_TRUE(ErrorsMention(errors, "nested more than 5000 levels")) << levels;
    EXPECT_FALSE(value.IsNotNull());
  }
}

TEST(DeepTrees, ATreeAsDeepAsADocumentAllowsIsReadWrittenAndFreed) {
  ScopedErrorContext errors;
  const std::string document = NestedListsDocument(qv::kMaxDocumentDepth);
  DaValue value;
  ASSERT_TRUE(ReadText(document, value));
  const std::string written = WrittenText(value);
  DaValue again;
  ASSERT_TRUE(ReadText(written, again));
  EXPECT_EQ(WrittenText(again), written);
  EXPECT_FALSE(errors.HasError());
}

// On a stack that holds them (sanitizer frames are several times larger).
TEST(DeepTrees, TreesAreCopiedAsDeepAsWalksGoAndDeeperOnesFailCleanly) {
  const CSPtr tree = NestedLists(kMaxTreeNesting);
  const CSPtr deeper = NestedLists(kMaxTreeNesting + 1);
  ASSERT_TRUE(qv::test::RunOnThreadWithStack(64 << 20, [&] {
    {
      ScopedErrorContext errors;
      const DaValue copy = DaValue::Duplicate(DaValue(tree));
      ASSERT_TRUE(copy.IsObject());
      EXPECT_EQ(WrittenText(copy), WrittenText(DaValue(tree)));
      EXPECT_FALSE(errors.HasError());
    }
    ScopedErrorContext errors;
    EXPECT_FALSE(DaValue::Duplicate(DaValue(deeper)).IsNotNull());
    EXPECT_TRUE(ErrorsMention(errors, "nested more than 2048 levels"));
  }));
}

// A thread with a small stack stops a copy its stack cannot hold, whatever
// the level count allows.
TEST(DeepTrees, ACopyStopsCleanlyBeforeItsThreadRunsOutOfStack) {
  const CSPtr tree = NestedLists(kMaxTreeNesting);
  ASSERT_TRUE(qv::test::RunOnThreadWithStack(512 << 10, [&] {
    ScopedErrorContext errors;
    EXPECT_FALSE(DaValue::Duplicate(DaValue(tree)).IsNotNull());
    EXPECT_TRUE(ErrorsMention(errors, "nested more than this thread's stack holds"));
  }));
}

TEST(DeepTrees, TreesDeeperThanADocumentAllowsFailToWriteAndCopyButAreFreed) {
  CSPtr tree = NestedLists(100000);
  {
    ScopedErrorContext errors;
    EXPECT_EQ(WrittenText(DaValue(tree)), "");
    EXPECT_TRUE(ErrorsMention(errors, "nested more than"));
  }
  {
    ScopedErrorContext errors;
    EXPECT_FALSE(DaValue::Duplicate(DaValue(tree)).IsNotNull());
    EXPECT_TRUE(ErrorsMention(errors, "nested more than"));
  }
  tree.Release();
}

// Below the root element, the document holds one level less than the limit.
TEST(DeepTrees, TheWriterWritesNothingTheReaderWouldRefuse) {
  ScopedErrorContext errors;
  EXPECT_NE(WrittenText(DaValue(NestedLists(qv::kMaxDocumentDepth - 1))), "");
  EXPECT_FALSE(errors.HasError());
  EXPECT_EQ(WrittenText(DaValue(NestedLists(qv::kMaxDocumentDepth))), "");
  EXPECT_TRUE(ErrorsMention(errors, "nested more than 5000 levels"));
}

TEST(DeepTrees, OptionTreesTooDeepToWalkFailToMerge) {
  // Built from the leaves up: a node added tells all its ancestors.
  const auto chain = [](std::string_view value) {
    COptionNodePtr top = qv::test::MakeNode(C_COptionNode, "n", value);
    for (int i = 1; i < 100000; ++i) {
      COptionNodePtr parent = qv::test::MakeNode(C_COptionNode, "n", value);
      parent.Peek()->AddChildNode(top.Peek());
      top = parent;
    }
    return top;
  };
  const COptionNodePtr target = chain(""), source = chain("1");
  ScopedErrorContext errors;
  target.Peek()->CopyValuesByName(source.Peek());
  EXPECT_TRUE(ErrorsMention(errors, "nested more than"));
  COptionNodePtr found;
  EXPECT_FALSE(source.Peek()->IsEquivalent(target.Peek(), true, found, {}));
}

}  // namespace
