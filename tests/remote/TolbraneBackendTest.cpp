// The Tolbrane backend against the test service, whose storage is s3rver:
// the storage contract, the session's log-in and notice, what it leaves
// behind, and the account sign-up the location wizards use.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ServerLocationSupport.h"
#include "tests/support/StorageTestSupport.h"
#include "RemoteBackendSupport.h"
#include "attributes/SyncErrors.h"
#include "storage/StorageKinds.h"
#include "storage/locations/LocationKeys.h"
#include "remote/tolbrane/TolbraneBackend.h"
#include "settings/localisation/LocText.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/SyncBufferSupport.h"
#include "tests/support/TolbraneTestServer.h"
#include "tests/support/conformance/StorageConformance.h"

namespace qv::test {
namespace {

// The cast is unchecked, so it holds only for a system made as storage_type::kTolbrane. The
// reference borrows from the caller's pointer and must not outlive it.
CSyncTolbranePhysicalSystem& BackendOf(ISyncPhysicalSystem* system) {
  return *static_cast<CSyncTolbranePhysicalSystem*>(system);
}

// The backend of the account's folder, its client pointed at the test service.
ComPtr<ISyncPhysicalSystem> NewTolbraneBackend(
    const std::string& folder, const std::string& password = TolbraneTestServer::kPassword) {
  LocationMembers members;
  // LocationMembers drops empty texts, so an empty password gives a location with no Password
  // member at all.
  members.Text(::LoginName, TolbraneTestServer::kLogin).Text(::Password, password);
  auto system = NewServerBackend(storage_type::kTolbrane, members, {folder.c_str()});
  // A null system goes back to the caller before BackendOf could dereference it.
  if (!system) return system;
  TolbraneSettings settings;
  settings.serviceHost = TolbraneTestServer::kServiceHost;
  settings.storages[1] = {S3TestServer::kStoreAccessKeyId, TolbraneTestServer::kBucket};
  // NewServerBackend opens no session, so the settings are in place before the first message is
  // sent.
  BackendOf(system.Get()).m_Client.SetServiceSettings(settings);
  return system;
}

// The service of the conformance case running; each case gets its own, gone
// with the case (after its backend), so no case leaves its routes set.
std::unique_ptr<TolbraneTestServer>& CaseService() {
  // ServiceFolder fills this pointer and the listener below empties it. Handing out a reference
  // lets both work on the same one.
  static std::unique_ptr<TolbraneTestServer> service;
  return service;
}

// googletest deletes a test's fixture before it calls OnTestEnd, so a backend held by the fixture
// is gone before its service. The listener hears the end of every test in the program once it is
// added; where no service was made, the reset does nothing.
class CaseServiceEnd final : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override { CaseService().reset(); }
};

// Makes the case's service and a backend for its folder "sync"; the argument is not used. A null
// result goes with a skip already recorded.
ComPtr<ISyncPhysicalSystem> ServiceFolder(const std::string&) {
  // A static's initialiser runs once, so the listener is added by the first case only.
  // googletest's listener list takes ownership of the object, hence the bare new.
  static const bool listening [[maybe_unused]] = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new CaseServiceEnd);
    return true;
  }();
  CaseService() = std::make_unique<TolbraneTestServer>();
  if (!CaseService()->Started()) {
    // GTEST_SKIP contains a return without a value, which this function's return type does not
    // allow. The lambda gives it a void function to return from, and the null pointer is returned
    // after it.
    [] { GTEST_SKIP() << CaseService()->SkipReason(); }();
    return {};
  }
  return NewTolbraneBackend("sync");
}

// itemIsNotOffered matches this backend's GetItemCharacteristics, which fails with E_FAIL by
// design, as a test further down pins.
INSTANTIATE_TEST_SUITE_P(Tolbrane, StorageConformance,
                         testing::Values(ConformanceTarget{
                             .name = "Service", .make = ServiceFolder, .itemIsNotOffered = true}),
                         ConformanceTargetName);

class TolbraneBackend : public ::testing::Test {
 protected:
  // A skip in SetUp keeps the test's body from running, so the bodies can use m_pServer without
  // asking whether it started.
  void SetUp() override {
    m_pServer = std::make_unique<TolbraneTestServer>();
    if (!m_pServer->Started()) GTEST_SKIP() << m_pServer->SkipReason();
  }
  // googletest calls TearDown after a skipped SetUp as well, so the server is asked for faults
  // only if it started. The check gives every test here a second condition: the service found
  // nothing wrong with what it was sent.
  void TearDown() override {
    if (m_pServer && m_pServer->Started()) {
      EXPECT_EQ(m_pServer->Faults(), "");
    }
  }

  std::unique_ptr<TolbraneTestServer> m_pServer;
};

TEST_F(TolbraneBackend, ASessionTakesNoLockAndLeavesNoTemporaryFolder) {
  const auto system = Opened(NewTolbraneBackend("sync"));
  ASSERT_TRUE(system);
  // Zero is not the expected type, so a GetExplicitType that left the value alone would be caught.
  int32_t type = 0;
  EXPECT_EQ(system->GetExplicitType(&type), S_OK);
  EXPECT_EQ(type, 8);
  ASSERT_EQ(system->WriteItem(Path(system.Get(), {"a", "b.txt"}).Get(), BufferOf("b").Get()), S_OK);
  ASSERT_EQ(system->CloseSession(1), S_OK);
  // The metadata's temporary folder went first, then the service session.
  const auto deletes = m_pServer->Bodies("DeleteFolder");
  // The size is asserted first because deletes[0] is read next. Exactly one deletion is expected,
  // and its path lies under _QUELVAR in the account's folder, not among the user's files.
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_NE(deletes[0].find("<p>/sync/_QUELVAR/"), std::string::npos) << deletes[0];
  EXPECT_EQ(m_pServer->Bodies("CloseSession").size(), 1u);
  // The search is for a part of a word and covers every message of the session, so an "unlock"
  // would be caught like a "lock".
  for (const std::string& line : m_pServer->Messages())
    EXPECT_EQ(line.find("lock"), std::string::npos) << line;
}

TEST_F(TolbraneBackend, AnEmptyPasswordFailsBeforeAnyMessage) {
  const auto system = NewTolbraneBackend("sync", "");
  ASSERT_TRUE(system);
  EXPECT_NE(system->OpenSession(nullptr, nullptr), S_OK);
  const PublishedError error = TakePublishedError();
  EXPECT_NE(error.description.find("box::username_or_password_is_empty"), std::string::npos)
      << error.description;
  // The failure has to come from the backend's own check: the service must not have seen even a
  // log-in attempt.
  EXPECT_TRUE(m_pServer->Messages().empty());
}

TEST_F(TolbraneBackend, AWrongPasswordFailsTheSessionWithoutShowingIt) {
  // The password holds a closing tag and an ampersand, characters with a meaning in the XML
  // messages of this service.
  const std::string wrong = "wr0ng</ps>&secret";
  const auto system = NewTolbraneBackend("sync", wrong);
  EXPECT_EQ(system->OpenSession(nullptr, nullptr), ReportSyncSystemError(
                                                        259, nullptr, "tbx::OpenSession::Start",
                                                        CID("TBX_InvalidAuthentification")));
  const PublishedError error = TakePublishedError();
  EXPECT_EQ(error.description.find(wrong), std::string::npos) << error.description;
  SetErrorInfo(nullptr);
}

TEST_F(TolbraneBackend, TheServicesNoticeIsTheSessionsSuccessStatus) {
  // The prepared reply is a success (s="ok") that also carries the notice number 516, the number
  // the expected status is built from below.
  m_pServer->AddReply("OpenSession",
                      "<m s=\"ok\"><d><u>0f8fad5b-d9cb-469f-a165-70867728950e</u><s>S</s>"
                      "<si>1</si><i>516</i></d></m>");
  const auto system = NewTolbraneBackend("sync");
  ComPtr<ISyncItemCharacteristics> root;
  const HRESULT opened = system->OpenSession(root.Out(), nullptr);
  EXPECT_TRUE(Succeeded(opened));
  // A notice makes the result a success code other than S_OK. A caller that compares with S_OK
  // would take this open session for a failed one.
  EXPECT_NE(opened, S_OK);
  EXPECT_EQ(opened, ReportSyncSystemStatus(516, nullptr, CID("TBX_PaymentExpired")));
  int32_t open = 0;
  system->IsSessionOpened(&open);
  EXPECT_EQ(open, 1);
  // Clears the thread's error object so that the notice is not found by a later test.
  SetErrorInfo(nullptr);
}

TEST_F(TolbraneBackend, ItemCharacteristicsAreNotOfferedAndPublishNothing) {
  const auto system = Opened(NewTolbraneBackend("sync"));
  // Whatever the opening may have published is cleared first; otherwise the last check could find
  // an older error and blame this call.
  SetErrorInfo(nullptr);
  ComPtr<ISyncItemCharacteristics> item;
  EXPECT_EQ(system->GetItemCharacteristics(Path(system.Get(), {"x"}).Get(), item.Out()), E_FAIL);
  EXPECT_FALSE(TakeErrorInfo());
}

TEST_F(TolbraneBackend, TheWizardSignsUpAndChecksAccounts) {
  // The sign-up interface is used on a backend whose session is never opened, since an account has
  // to exist before anyone can log in to it.
  const auto system = NewTolbraneBackend("sync");
  const auto registration = QueryAs<ISyncStorageRegistration>(system);
  ASSERT_TRUE(registration);
  const auto settings = NewMap();
  settings->SetElement(::LoginName, NewString("carol@example.test", ::LoginName).Get());
  // The ampersand and angle brackets would break an XML message if they went into it as they are.
  // The same text has to come back in the account's members below.
  settings->SetElement(::Password, NewString("c&<pw>", ::Password).Get());
  settings->SetElement(::EmailAddress, NewString("carol@example.test", ::EmailAddress).Get());

  ComPtr<ISyncAttribute> unknown;
  // Before the sign-up the answer is a failure with an error attribute; the same call with the
  // same settings succeeds after it.
  EXPECT_EQ(registration->IsRegistryStorage(settings.Get(), unknown.Out()), E_FAIL);
  EXPECT_TRUE(unknown);
  ComPtr<ISyncAttributeMap> account;
  ComPtr<ISyncAttribute> error;
  ASSERT_EQ(registration->RegistryStorage(settings.Get(), account.Out(), error.Out()), S_OK);
  EXPECT_FALSE(error);
  ASSERT_TRUE(account);
  ComPtr<ISyncAttribute> password;
  ASSERT_EQ(account->GetElement(::Password, password.Out()), S_OK);
  EXPECT_EQ(TextOf(password.Get()), "c&<pw>");
  // The error output is optional: null is passed where only the result matters.
  EXPECT_EQ(registration->IsRegistryStorage(settings.Get(), nullptr), S_OK);

  // A second sign-up is refused with the service's error, its code's user
  // text, nothing published.
  const EnglishTexts texts;
  SetErrorInfo(nullptr);
  ComPtr<ISyncAttributeMap> again;
  // Fresh pointers are used, so neither the account nor the error can be one left from the first
  // sign-up.
  ComPtr<ISyncAttribute> refusal;
  EXPECT_EQ(registration->RegistryStorage(settings.Get(), again.Out(), refusal.Out()), E_FAIL);
  EXPECT_FALSE(again);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(TextOf(refusal.Get()), GetLocText(CID("TBX_LoginAlreadyExists")));
  EXPECT_FALSE(TakeErrorInfo());

  const size_t sent = m_pServer->Messages().size();
  // The count of messages is the same before and after: the call succeeds without asking the
  // service for anything, so S_OK does not mean that the account was removed there.
  EXPECT_EQ(registration->UnRegistryStorage(settings.Get()), S_OK);
  EXPECT_EQ(m_pServer->Messages().size(), sent);
}

}  // namespace
}  // namespace qv::test
