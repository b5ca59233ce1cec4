// Order generators: the job a view is bound to, and what each kind admits.
#include <gtest/gtest.h>

#include "framework/errors/ErrorReporting.h"
#include "messages/OrderGenerators.h"
#include "tests/messages/MessageViewSupport.h"

namespace {

// Checks which messages each order generator admits: by job, by severity, by the state of the
// message or its item, and by the find criterion. NewGenerator binds a generator to a job, by
// default to 1, which stands for every job, so that tests of the other conditions are not decided
// by the job. The tests then change fields of the generator, message or fake item and ask Admits
// again, which shows that these are read at each call. The find tests take criterion and matches
// from the tables of FakeItemQueries, keyed by raw pointers, so the items must outlive their
// entries.
template <typename Generator>
CTTPtr<Generator> NewGenerator(const DaValue& job = 1) {
  CTTPtr<Generator> generator = MakeNewObject<Generator>();
  generator->SetJob(job);
  return generator;
}

// The message is passed as a weak value, so the caller's pointer has to keep it alive during the
// call; any result other than 0 counts as admitted.
bool Admits(CUserMessagesOrderGenerator* generator, const CTTPtr<CUserMessage>& message) {
  return generator->FilterNewItem(DaValue::Weak(message.Peek())) != 0;
}

TEST(OrderGenerators, TheBaseAdmitsTheMessagesOfItsJob) {
  ScopedErrorContext context;
  CTTPtr<CFakeItem> job = MakeNewObject<CFakeItem>();
  CTTPtr<CFakeItem> otherJob = MakeNewObject<CFakeItem>();
  CTTPtr<CUserMessage> ofJob = NewJobMessage(job.Peek(), "job");
  CTTPtr<CUserMessage> ofOther = NewJobMessage(otherJob.Peek(), "other");
  CTTPtr<CUserMessage> ofNone = NewJobMessage(nullptr, "none");
  // A job bound strongly or weakly gives the same answers. The null value is a binding of its own,
  // taking just the messages without a job, while 1 takes all three.
  const struct {
    DaValue bound;
    bool ofJob, ofOther, ofNone;
  } cases[] = {
      {DaValue(job), true, false, false},
      {DaValue::Weak(job.Peek()), true, false, false},
      {DaValue(), false, false, true},
      {DaValue(1), true, true, true},
  };
  for (const auto& c : cases) {
    CTTPtr<CUserMessagesOrderGenerator> generator =
        NewGenerator<CUserMessagesOrderGenerator>(c.bound);
    EXPECT_EQ(Admits(generator.Peek(), ofJob), c.ofJob);
    EXPECT_EQ(Admits(generator.Peek(), ofOther), c.ofOther);
    EXPECT_EQ(Admits(generator.Peek(), ofNone), c.ofNone);
  }
  EXPECT_FALSE(context.HasError());
  CTTPtr<CUserMessagesOrderGenerator> generator = NewGenerator<CUserMessagesOrderGenerator>();
  // A value that is no object is refused and reported. This comes after the check for a clean
  // context, since it leaves an error there.
  EXPECT_EQ(generator->FilterNewItem(DaValue(5)), 0);
  EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "CUserMessagesOrderGenerator::FilterNewItem"));
}

TEST(OrderGenerators, SeverityRangesIncludeBothEnds) {
  ScopedErrorContext context;
  // Equal ends admit a single value: 1000..1000 takes 1000 but neither 999 nor 1001.
  const struct {
    int32_t min, max, severity;
    bool admitted;
  } cases[] = {
      {1000, 1000, 1000, true},   {1000, 1000, 999, false},  {1000, 1000, 1001, false},
      {3001, 10000, 3000, false}, {3001, 10000, 3001, true}, {3001, 10000, 10000, true},
      {6501, 10000, 6500, false}, {0, 10000, 10001, false},
  };
  for (const auto& c : cases) {
    CTTPtr<CSeverityOrderGenerator> generator = NewGenerator<CSeverityOrderGenerator>();
    generator->m_nMinSeverity = c.min;
    generator->m_nMaxSeverity = c.max;
    EXPECT_EQ(Admits(generator.Peek(), NewJobMessage(nullptr, "m", c.severity)), c.admitted)
        << c.min << ".." << c.max << " " << c.severity;
  }
  CTTPtr<CProgressAssociationOrderGenerator> progress =
      NewGenerator<CProgressAssociationOrderGenerator>();
  // Read without being set, so these are the limits the generator starts with.
  EXPECT_EQ(progress->m_nMinSeverity, 0);
  EXPECT_EQ(progress->m_nMaxSeverity, 10000);
  EXPECT_FALSE(context.HasError());
}

TEST(OrderGenerators, TheKindsReadTheMessagesItem) {
  ScopedErrorContext context;
  CTTPtr<CFakeItem> item = MakeNewObject<CFakeItem>();
  CTTPtr<CUserMessage> itemMessage = NewItemMessage(nullptr, item.Peek(), "item");
  // This message has no item behind it, so the kinds that look at an item must refuse it without
  // reporting an error.
  CTTPtr<CUserMessage> plain = NewJobMessage(nullptr, "plain");

  CTTPtr<CUSISOrderGenerator> anyState = NewGenerator<CUSISOrderGenerator>();
  // With m_DaUSIS left as created, having an item is enough, even though the message has no
  // ATTR_USIS yet.
  EXPECT_TRUE(Admits(anyState.Peek(), itemMessage));
  EXPECT_FALSE(Admits(anyState.Peek(), plain));
  CTTPtr<CUSISOrderGenerator> newOnes = NewGenerator<CUSISOrderGenerator>();
  newOnes->m_DaUSIS = DaValue(CID("USIS_SyncItemNew"));
  EXPECT_FALSE(Admits(newOnes.Peek(), itemMessage));
  // The state is set on the message, not on its item.
  itemMessage->LSet(ATTR_USIS, DaValue(CID("USIS_SyncItemNew")));
  EXPECT_TRUE(Admits(newOnes.Peek(), itemMessage));

  CTTPtr<CAuthorityOrderGenerator> questionable = NewGenerator<CAuthorityOrderGenerator>();
  questionable->m_nAuthority = 256;
  item->m_WinnerAuthority = 256;
  EXPECT_TRUE(Admits(questionable.Peek(), itemMessage));
  // The authority has to be equal, not just at least as high: 257 is refused where 256 was asked
  // for.
  item->m_WinnerAuthority = 257;
  EXPECT_FALSE(Admits(questionable.Peek(), itemMessage));
  EXPECT_FALSE(Admits(questionable.Peek(), plain));

  CTTPtr<CUserActionOrderGenerator> chosen = NewGenerator<CUserActionOrderGenerator>();
  EXPECT_FALSE(Admits(chosen.Peek(), itemMessage));
  item->m_UserSelectAuthority = 1;
  EXPECT_TRUE(Admits(chosen.Peek(), itemMessage));

  CTTPtr<CNotAvailableOrderGenerator> failed = NewGenerator<CNotAvailableOrderGenerator>();
  EXPECT_FALSE(Admits(failed.Peek(), plain));
  // The mark is on the message itself, so a message without an item can be admitted here.
  plain->LSet(ATTR_ERROR, 1);
  EXPECT_TRUE(Admits(failed.Peek(), plain));

  CTTPtr<CAutomaticallyRetryOrderGenerator> retrying =
      NewGenerator<CAutomaticallyRetryOrderGenerator>();
  // So far the message's only error has a text but no retry text, and the new message below has no
  // error at all; both are refused quietly.
  EXPECT_FALSE(Admits(retrying.Peek(), plain));
  EXPECT_FALSE(Admits(retrying.Peek(), MakeNewObject<CUserMessage>()));
  Invoke1(plain.Peek(), M_AddError, EATTR_AUTOMATIC_RETRY_TXT, qv::test::StringValue("in 30 s"));
  EXPECT_TRUE(Admits(retrying.Peek(), plain));
  EXPECT_FALSE(context.HasError());
}

TEST(OrderGenerators, TheFindViewTakesMatchingItemsOutsideHiddenFolders) {
  ScopedErrorContext context;
  FakeItemQueries queries;
  CTTPtr<CFakeItem> job = MakeNewObject<CFakeItem>();
  CTTPtr<CFakeItem> folder = MakeNewObject<CFakeItem>();
  CTTPtr<CFakeItem> item = MakeNewObject<CFakeItem>();
  AddChild(folder.Peek(), item);
  CTTPtr<CUserMessage> folderMessage = NewItemMessage(job.Peek(), folder.Peek(), "folder");
  CTTPtr<CUserMessage> itemMessage = NewItemMessage(job.Peek(), item.Peek(), "item");
  CTTPtr<CFindOrderGenerator> find = NewGenerator<CFindOrderGenerator>(DaValue(job));
  EXPECT_FALSE(Admits(find.Peek(), itemMessage));  // nothing typed in the find window
  const CSPtr criterion = CreateObjectByClassKey(CUnivMap::ClassKey());
  queries.criteria[job.Peek()] = criterion;
  EXPECT_FALSE(Admits(find.Peek(), itemMessage));  // no match
  queries.matching.insert({item.Peek(), criterion.Get()});
  // The folder is entered as a match too, so that its refusal below comes from its place at the
  // root and not from a missing match.
  queries.matching.insert({folder.Peek(), criterion.Get()});
  EXPECT_TRUE(Admits(find.Peek(), itemMessage));
  EXPECT_FALSE(Admits(find.Peek(), folderMessage));  // the root folder is never found

  // The choice is made on the folder, but the item below it is asked for. It is left out when the
  // winner is WIN_HIDE, WIN_NO_SYNC or WIN_REMOVE_ALL and the authority lies from 1536 to
  // 2147481424; 1535 and 2147481425 are one step outside and let it through. WIN_COPY_LEFT does
  // not hide the item even with an authority inside that range.
  const struct {
    CID winner;
    int32_t authority;
    bool found;
  } folderChoices[] = {
      {CID("WIN_HIDE"), 2147481424, false}, {CID("WIN_NO_SYNC"), 1536, false},
      {CID("WIN_REMOVE_ALL"), 1600, false}, {CID("WIN_HIDE"), 2147481425, true},
      {CID("WIN_HIDE"), 1535, true},        {CID("WIN_COPY_LEFT"), 2147481424, true},
  };
  for (const auto& c : folderChoices) {
    folder->m_DaProperWinner = DaValue(c.winner);
    folder->m_ProperWinnerAuthority = c.authority;
    EXPECT_EQ(Admits(find.Peek(), itemMessage), c.found) << c.winner.ToString() << c.authority;
  }
  // Bound to every job, the find view has no criterion to ask for.
  folder->m_ProperWinnerAuthority = 0;
  EXPECT_FALSE(Admits(NewGenerator<CFindOrderGenerator>(1).Peek(), itemMessage));
  EXPECT_FALSE(context.HasError());
}

TEST(OrderGenerators, AFindWalkAnswersEachFolderAsAloneAndReadsAgainAfterwards) {
  ScopedErrorContext context;
  FakeItemQueries queries;
  CTTPtr<CFakeItem> job = MakeNewObject<CFakeItem>();
  CTTPtr<CFakeItem> shown = MakeNewObject<CFakeItem>();
  CTTPtr<CFakeItem> hidden = MakeNewObject<CFakeItem>();
  CTTPtr<CFakeItem> first = MakeNewObject<CFakeItem>();
  CTTPtr<CFakeItem> second = MakeNewObject<CFakeItem>();
  CTTPtr<CFakeItem> inHidden = MakeNewObject<CFakeItem>();
  AddChild(shown.Peek(), first);
  AddChild(hidden.Peek(), inHidden);
  AddChild(shown.Peek(), second);
  hidden->m_DaProperWinner = DaValue(CID("WIN_HIDE"));
  // The highest authority that still hides, as in the table of the test before.
  hidden->m_ProperWinnerAuthority = 2147481424;
  const CSPtr criterion = CreateObjectByClassKey(CUnivMap::ClassKey());
  queries.criteria[job.Peek()] = criterion;
  // All three items match, so only the folder's choice can tell them apart.
  for (CFakeItem* item : {first.Peek(), second.Peek(), inHidden.Peek()})
    queries.matching.insert({item, criterion.Get()});
  CTTPtr<CUserMessage> firstMessage = NewItemMessage(job.Peek(), first.Peek(), "first");
  CTTPtr<CUserMessage> secondMessage = NewItemMessage(job.Peek(), second.Peek(), "second");
  CTTPtr<CUserMessage> hiddenMessage = NewItemMessage(job.Peek(), inHidden.Peek(), "hidden");
  CTTPtr<CFindOrderGenerator> find = NewGenerator<CFindOrderGenerator>(DaValue(job));

  // The walk goes from the shown folder to the hidden one and back, so an answer remembered for
  // one folder and given for the next would fail here.
  find->BeginWalk();
  EXPECT_TRUE(Admits(find.Peek(), firstMessage));
  EXPECT_FALSE(Admits(find.Peek(), hiddenMessage));
  EXPECT_TRUE(Admits(find.Peek(), secondMessage));
  find->EndWalk();
  // Once the walk has ended, the folder's choice and the criterion count as they are now.
  hidden->m_ProperWinnerAuthority = 0;
  // With authority 0, below 1536, WIN_HIDE no longer counts, and the item refused during the walk
  // is found.
  EXPECT_TRUE(Admits(find.Peek(), hiddenMessage));
  queries.criteria.erase(job.Peek());
  EXPECT_FALSE(Admits(find.Peek(), firstMessage));
  // A second walk must not bring back the criterion of the first: the job has none now, so even a
  // matching item is refused.
  find->BeginWalk();
  EXPECT_FALSE(Admits(find.Peek(), secondMessage));
  find->EndWalk();
  EXPECT_FALSE(context.HasError());
}

}  // namespace
