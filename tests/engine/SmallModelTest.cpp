// The small model classes: a job's thread criterion, the accounting of a
// tree's planned actions, and the chunk holder that worker threads share.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <set>
#include <thread>
#include <vector>

#include "engine/chunks/IncrementalChunkHolder.h"
#include "engine/job/AssociationThreadCriterion.h"
#include "engine/job/TreeAccountingStatistics.h"
#include "tests/support/ContainerTestSupport.h"

namespace {

TEST(AssociationThreadCriterion, EachRunHasANewNumberInTheFirstIdentifier) {
  CTTPtr<CAssociationThreadCriterion> criterion = MakeNewObject<CAssociationThreadCriterion>();
  CTTPtr<CAssociationThreadCriterion> other = MakeNewObject<CAssociationThreadCriterion>();
  EXPECT_EQ(criterion->RunNumber(), 0u);
  EXPECT_EQ(criterion->GetGroupNumber(), 0);
  EXPECT_TRUE(criterion->GroupKey().IsNull());
  EXPECT_FALSE(criterion->Identifier() == other->Identifier());

  criterion->StartNewRun();
  const uint64_t first = criterion->RunNumber();
  EXPECT_GT(first, 0u);
  EXPECT_EQ(criterion->GetGroupNumber(), static_cast<int64_t>(first));
  EXPECT_EQ(criterion->GroupKey().Word(0), 0u);
  EXPECT_EQ(criterion->GroupKey().Word(1), first);
  // The counter is the process's: another job's run takes the next number.
  other->StartNewRun();
  criterion->StartNewRun();
  EXPECT_EQ(other->RunNumber(), first + 1);
  EXPECT_EQ(criterion->RunNumber(), first + 2);
}

TEST(TreeAccountingStatistics, CopiesAndDeletionsAreCountedApart) {
  CTTPtr<CTreeAccountingStatistics> statistics = MakeNewObject<CTreeAccountingStatistics>();
  statistics->AddAction(CTreeAccountingStatistics::kCopy, 100);
  statistics->AddAction(CTreeAccountingStatistics::kCopy, CTreeAccountingStatistics::kUnknownSize);
  statistics->AddAction(CTreeAccountingStatistics::kDelete, 7);
  statistics->AddAction(0, 1000);
  statistics->AddAction(3, 1000);
  EXPECT_EQ(statistics->m_nCopyCount, 2u);
  EXPECT_EQ(statistics->Bytes(CTreeAccountingStatistics::kCopy), 100u);
  EXPECT_EQ(statistics->m_nDeleteCount, 1u);
  EXPECT_EQ(statistics->Bytes(CTreeAccountingStatistics::kDelete), 7u);
  EXPECT_EQ(statistics->Bytes(3), 0u);
  statistics->RemoveAction(CTreeAccountingStatistics::kCopy,
                           CTreeAccountingStatistics::kUnknownSize);
  statistics->RemoveAction(CTreeAccountingStatistics::kDelete, 7);
  EXPECT_EQ(statistics->m_nCopyCount, 1u);
  EXPECT_EQ(statistics->m_nCopyBytes, 100u);
  EXPECT_EQ(statistics->m_nDeleteCount, 0u);
  EXPECT_EQ(statistics->m_nDeleteBytes, 0u);
}

TEST(IncrementalChunkHolder, AnswersItsInterfaceOnly) {
  CIncrementalChunkHolder* holder = CIncrementalChunkHolder::Create("/cache/tree/defch");
  EXPECT_EQ(holder->AddRef(), 1u);
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(holder->QueryInterface(qv::MakeInterfaceId(0x1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}), &out),
            qv::E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  ASSERT_EQ(holder->QueryInterface(qv::IID_IUnknown, &out), qv::S_OK);
  EXPECT_EQ(out, static_cast<qv::IComUnknown*>(holder));
  EXPECT_EQ(holder->Release(), 1u);
  EXPECT_EQ(holder->GetChunkFilePath(), "/cache/tree/defch");

  EXPECT_FALSE(holder->IsUploadRequested());
  EXPECT_EQ(holder->SetUploadRequested(1), 0);
  EXPECT_EQ(holder->SetUploadRequested(1), 1);
  EXPECT_TRUE(holder->IsUploadRequested());
  EXPECT_EQ(holder->SetUploadRequested(0), 1);
  EXPECT_FALSE(holder->IsUploadRequested());

  const std::string name = holder->CreateChunkName();
  ASSERT_EQ(name.size(), 36u);
  EXPECT_TRUE(name.ends_with(".mce"));
  for (size_t i = 0; i < 32; ++i)
    EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(name[i])) && !std::islower(name[i]))
        << name;
  EXPECT_NE(holder->CreateChunkName(), name);
  EXPECT_EQ(holder->Release(), 0u);
}

// Copies run ahead of the tree that asks for a chunk: while one writes the
// chunk asked for, the tree asking again and again makes no second writer;
// a chunk that could not be written is asked for anew.
TEST(IncrementalChunkHolder, OneCopyTakesARequestUntilTheTreeTakesItsChunk) {
  CIncrementalChunkHolder* holder = CIncrementalChunkHolder::Create("defch");
  holder->AddRef();
  EXPECT_FALSE(holder->TakeUploadRequest()) << "nothing asked for";
  holder->RequestUpload();
  EXPECT_TRUE(holder->TakeUploadRequest());
  holder->RequestUpload();
  EXPECT_FALSE(holder->IsUploadRequested());
  EXPECT_FALSE(holder->TakeUploadRequest()) << "the chunk is being written";

  holder->GiveBackUploadRequest();
  EXPECT_TRUE(holder->IsUploadRequested());
  EXPECT_TRUE(holder->TakeUploadRequest());
  EXPECT_EQ(holder->SetUploadRequested(0), 2) << "the tree took the chunk";
  holder->GiveBackUploadRequest();
  EXPECT_FALSE(holder->TakeUploadRequest()) << "a late give-back asks for nothing";
  holder->RequestUpload();
  EXPECT_TRUE(holder->TakeUploadRequest());
  EXPECT_EQ(holder->Release(), 0u);
}

// Copies on several workers take and drop references and race for the upload
// request; exactly one of them wins each request, and the last release frees
// the holder once (the sanitizer builds check the freeing).
TEST(IncrementalChunkHolder, WorkerThreadsShareIt) {
  CIncrementalChunkHolder* holder = CIncrementalChunkHolder::Create("defch");
  holder->AddRef();
  constexpr int kWorkers = 8;
  constexpr int kRounds = 2000;
  std::atomic<int> granted{0}, requested{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    holder->AddRef();
    workers.emplace_back([&, w] {
      for (int i = 0; i < kRounds; ++i) {
        holder->AddRef();
        if ((i + w) % 3 == 0) {
          if (holder->SetUploadRequested(1) == 0) requested.fetch_add(1);
        } else if (holder->IsUploadRequested() && holder->SetUploadRequested(0) == 1) {
          granted.fetch_add(1);
        }
        holder->Release();
      }
      holder->Release();
    });
  }
  for (std::thread& worker : workers) worker.join();
  if (holder->SetUploadRequested(0) == 1) granted.fetch_add(1);
  EXPECT_EQ(granted.load(), requested.load());
  EXPECT_EQ(holder->AddRef(), 2u);
  EXPECT_EQ(holder->Release(), 1u);
  EXPECT_EQ(holder->Release(), 0u);
}

}  // namespace
