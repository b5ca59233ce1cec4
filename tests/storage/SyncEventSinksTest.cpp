/*
 * Checks how progress events travel from a backend's connection point to the sinks connected to
 * it. A sink connects with Advise and gets a cookie, FireSyncEventToSinks calls the sinks in the
 * order they connected, and Unadvise ends a connection by its cookie. The sinks write their
 * numbers into a shared vector, which shows who was called and in what order. The second test
 * changes the connections from inside a running event.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/StorageTestSupport.h"
#include "platform/ComObject.h"
#include "storage/SyncEventSinks.h"

namespace qv {
namespace {

// A backend's part that offers the progress events.
class CEventSource final : public ComObject<IConnectionPointContainer> {
 public:
  // The connection point compares the interface itself; for another one the caller gets
  // CONNECT_E_NOCONNECTION and a null pointer.
  HRESULT FindConnectionPoint(const InterfaceId& iid, IConnectionPoint** point) override {
    return m_Point.Find(iid, point);
  }
  // Knows its owner, so that GetConnectionPointContainer can lead back to this object.
  CSyncEventsConnectionPoint m_Point{*this};
};

// Notes its number at each call and gives the answer it was made with; an answer other than S_OK
// stops the event.
class CRecordingSink final : public ComObject<ISyncPhysicalSystemEvents> {
 public:
  CRecordingSink(std::vector<int>& calls, int name, HRESULT answer)
      : m_Calls(calls), m_nName(name), m_nAnswer(answer) {}
  HRESULT OnProgress(const uint64_t* total, const uint64_t* done) override {
    m_Calls.push_back(m_nName);
    // The progress in percent: 100 of 400 gives 25. The total must not be zero.
    m_nSeen = *done * 100 / *total;
    return m_nAnswer;
  }
  uint64_t m_nSeen = 0;

 private:
  // Only a reference, so the vector has to outlive the sink; the tests declare it first.
  std::vector<int>& m_Calls;
  int m_nName;
  HRESULT m_nAnswer;
};

TEST(SyncEventSinks, SinksAreCalledInConnectionOrderUntilOneStops) {
  ComPtr<CEventSource> source(NewComObject<CEventSource>());
  IConnectionPoint* point = nullptr;
  ASSERT_EQ(source->FindConnectionPoint(IID_ISyncPhysicalSystemEvents, &point), S_OK);
  // Takes over the reference that FindConnectionPoint handed out, so the raw pointer stays valid
  // to the end of the test.
  const auto held = ComPtr<IConnectionPoint>::Adopt(point);
  IConnectionPoint* none = nullptr;
  EXPECT_EQ(source->FindConnectionPoint(IID_ISyncBuffer, &none), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(none, nullptr);
  InterfaceId iid{};
  point->GetConnectionInterface(&iid);
  EXPECT_EQ(iid, IID_ISyncPhysicalSystemEvents);

  std::vector<int> calls;
  ComPtr<CRecordingSink> first(NewComObject<CRecordingSink>(calls, 1, S_OK)),
      stopping(NewComObject<CRecordingSink>(calls, 2, 1)),
      last(NewComObject<CRecordingSink>(calls, 3, S_OK));
  uint32_t cookies[4] = {};
  point->Advise(static_cast<ISyncPhysicalSystemEvents*>(first.Get()), &cookies[0]);
  // A sink without the events interface is skipped.
  point->Advise(test::NewNumber(1).Get(), &cookies[1]);
  point->Advise(static_cast<ISyncPhysicalSystemEvents*>(stopping.Get()), &cookies[2]);
  point->Advise(static_cast<ISyncPhysicalSystemEvents*>(last.Get()), &cookies[3]);

  const uint64_t total = 400, done = 100;
  // The answer 1 of the second sink ends the round and becomes the result, so the third sink is
  // not called.
  EXPECT_EQ(FireSyncEventToSinks(source->m_Point, &total, &done), 1);
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));
  EXPECT_EQ(first->m_nSeen, 25u);

  EXPECT_EQ(point->Unadvise(cookies[2]), S_OK);
  // A cookie is good for one disconnect; a used one is refused just like 99, which belongs to no
  // connection.
  EXPECT_EQ(point->Unadvise(cookies[2]), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point->Unadvise(99), CONNECT_E_NOCONNECTION);
  calls.clear();
  // With the stopping sink gone the event reaches the last sink and the result is 0.
  EXPECT_EQ(FireSyncEventToSinks(source->m_Point, &total, &done), 0);
  EXPECT_EQ(calls, (std::vector<int>{1, 3}));
  for (const uint32_t cookie : {cookies[0], cookies[1], cookies[3]}) point->Unadvise(cookie);

  IConnectionPointContainer* container = nullptr;
  point->GetConnectionPointContainer(&container);
  EXPECT_EQ(container, source.Get());
  // The container came with a reference of its own, which has to be given back.
  container->Release();
}

// A sink that, when called, disconnects the connection it is given.
class CDisconnectingSink final : public ComObject<ISyncPhysicalSystemEvents> {
 public:
  CDisconnectingSink(IConnectionPoint& point, std::vector<int>& calls)
      : m_Point(point), m_Calls(calls) {}
  // Disconnects at most once for each cookie set by the test, because the cookie is cleared
  // afterwards. When it disconnects itself, the test's own pointer keeps the object alive for that
  // last assignment.
  HRESULT OnProgress(const uint64_t*, const uint64_t*) override {
    m_Calls.push_back(0);
    if (m_nCookie) {
      EXPECT_EQ(m_Point.Unadvise(m_nCookie), S_OK);
    }
    m_nCookie = 0;
    return S_OK;
  }
  // Zero means there is nothing to disconnect.
  uint32_t m_nCookie = 0;

 private:
  // Not counted: the point is a member of the source, which the test declares before this sink and
  // so destroys after it.
  IConnectionPoint& m_Point;
  std::vector<int>& m_Calls;
};

TEST(SyncEventSinks, ConnectionsComeAndGoWhileSinksAreCalled) {
  ComPtr<CEventSource> source(NewComObject<CEventSource>());
  IConnectionPoint& point = source->m_Point;
  std::vector<int> calls;
  ComPtr<CDisconnectingSink> disconnecting(NewComObject<CDisconnectingSink>(point, calls));
  ComPtr<CRecordingSink> second(NewComObject<CRecordingSink>(calls, 2, S_OK)),
      third(NewComObject<CRecordingSink>(calls, 3, S_OK));
  uint32_t own = 0, cookie2 = 0, cookie3 = 0;
  // Connected first so that it is called first and can act on the connections behind it.
  point.Advise(static_cast<ISyncPhysicalSystemEvents*>(disconnecting.Get()), &own);
  // Copies connect and disconnect by the thousand; the cookies of those
  // still connected stay theirs.
  for (int i = 0; i < 10000; ++i) {
    uint32_t passing = 0;
    ASSERT_EQ(point.Advise(static_cast<ISyncPhysicalSystemEvents*>(third.Get()), &passing), S_OK);
    // However many cookies have been handed out and returned, a new one must not equal one still
    // in use, or Unadvise could end the wrong connection.
    ASSERT_NE(passing, own);
    ASSERT_EQ(point.Unadvise(passing), S_OK);
    ASSERT_EQ(point.Unadvise(passing), CONNECT_E_NOCONNECTION);
  }
  point.Advise(static_cast<ISyncPhysicalSystemEvents*>(second.Get()), &cookie2);
  point.Advise(static_cast<ISyncPhysicalSystemEvents*>(third.Get()), &cookie3);
  EXPECT_NE(cookie2, own);
  EXPECT_NE(cookie2, cookie3);

  // The first sink disconnects the second while the event is under way: the
  // second is not called, the third is.
  disconnecting->m_nCookie = cookie2;
  const uint64_t total = 10, done = 5;
  EXPECT_EQ(FireSyncEventToSinks(source->m_Point, &total, &done), 0);
  // 0 stands for the disconnecting sink and 3 for the third; the second was removed before its
  // turn.
  EXPECT_EQ(calls, (std::vector<int>{0, 3}));
  // And then itself.
  disconnecting->m_nCookie = own;
  calls.clear();
  EXPECT_EQ(FireSyncEventToSinks(source->m_Point, &total, &done), 0);
  // The third sink is still called although the entry before it vanished during the walk.
  EXPECT_EQ(calls, (std::vector<int>{0, 3}));
  calls.clear();
  EXPECT_EQ(FireSyncEventToSinks(source->m_Point, &total, &done), 0);
  EXPECT_EQ(calls, (std::vector<int>{3}));
  // Already disconnected by the first sink during the first event.
  EXPECT_EQ(point.Unadvise(cookie2), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point.Unadvise(cookie3), S_OK);
}

}  // namespace
}  // namespace qv
