#include <gtest/gtest.h>

#include "engine/SlnDoChildrenSync.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/values/StringObjects.h"

namespace {

template <typename Node>
CTTPtr<Node> New() {
  return CTTPtr<Node>(CreateObjectByClassKey(Node::ClassKey()));
}

TEST(JobController, ChildrenNodesReachTheirJobThroughTheirItemAndTheJobIsItsOwn) {
  ScopedErrorContext context;
  CTTPtr<CSlnDoAssocSync> job = New<CSlnDoAssocSync>();
  CTTPtr<CSlnDoItemSync> item = New<CSlnDoItemSync>();
  CTTPtr<CSlnDoTrivialChildrenSync> children = New<CSlnDoTrivialChildrenSync>();
  EXPECT_EQ(children->GetParentDoItemSync().Peek(), nullptr);
  EXPECT_EQ(children->GetAssocSync().Peek(), nullptr);

  children->m_ParentSolutionPtr.Assign(item.Peek());
  EXPECT_EQ(children->GetParentDoItemSync().Peek(), item.Peek());
  EXPECT_EQ(children->GetAssocSync().Peek(), nullptr);
  item->m_SlnDoAssocSyncWPtr.Assign(job.Peek());
  EXPECT_EQ(children->GetAssocSync().Peek(), job.Peek());

  job->m_ParentSolutionPtr.Assign(item.Peek());
  EXPECT_EQ(job->GetParentDoItemSync().Peek(), nullptr);
  EXPECT_EQ(job->GetAssocSync().Peek(), job.Peek());

  job = CTTPtr<CSlnDoAssocSync>();
  EXPECT_EQ(children->GetAssocSync().Peek(), nullptr);
  EXPECT_FALSE(context.HasError());
}

TEST(JobController, ANewJobHasAnIdentifierAndSettingsThatKnowIt) {
  CTTPtr<CSlnDoAssocSync> job = New<CSlnDoAssocSync>();
  CTTPtr<CSlnDoAssocSync> other = New<CSlnDoAssocSync>();
  EXPECT_FALSE(job->m_AssocID.IsNull());
  EXPECT_NE(job->m_AssocID, other->m_AssocID);
  ASSERT_NE(job->m_Settings.Peek(), nullptr);
  EXPECT_EQ(job->m_Settings->m_wpOwner.Get(), job.Peek());
  EXPECT_EQ(job->GetAssocName(), "");
  job->m_sGivenName = NewStringObject("Photos");
  EXPECT_EQ(job->GetAssocName(), "Photos");

  // Settings that belong to a job already stay with it.
  job->SetSettings(other->m_Settings.Peek());
  EXPECT_EQ(other->m_Settings->m_wpOwner.Get(), other.Peek());
}

}  // namespace
