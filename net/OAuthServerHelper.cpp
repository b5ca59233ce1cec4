/*
 * Carries a browser sign-in from the request for it to the requester's answer. StartCloudSignIn
 * wraps a configured service in two callbacks, StartOAuthAuthorization finds or makes the global
 * helper, and Start listens, builds the address, registers the done event and opens the browser,
 * in that order. The signalled event brings control to MOnWin32ObjectSignaled, which copies the
 * outcome, frees the listener and only then invokes the requester. A set m_pListener marks a
 * sign-in as running, so a Start that finds one stops it and leaves its own arguments in m_Pending
 * for that handler.
 */
#include "net/OAuthServerHelper.h"

#include <mutex>

#include "framework/core/ClassRegistry.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/threads/MessageLoop.h"
#include "framework/values/StringObjects.h"
#include "messages/MessageKeys.h"
#include "messages/TraceMessages.h"
#include "net/CloudServices.h"
#include "net/OAuthExchanges.h"
#include "platform/Browser.h"
#include "settings/localisation/LocText.h"

QV_REGISTER_CLASS(COAuthServerHelper)
QV_REGISTER_METHOD(COAuthServerHelper, OnWin32ObjectSignaled)
QV_REGISTER_METHOD(COAuthServerHelper, OnBeforeDestruct)

namespace {

constexpr CID C_CExitNotificator("C_CExitNotificator");
constexpr CID M_OnGetOAuthTokens("M_OnGetOAuthTokens");

std::mutex gOpenerMutex;
qv::OAuthBrowserOpener gOpener;

bool OpenInBrowser(const std::string& address) {
  qv::OAuthBrowserOpener opener;
  {
    // The opener is copied under the lock but called after it is released, so one that itself
    // calls SetBrowserOpener cannot deadlock on this non-recursive mutex.
    const std::lock_guard lock(gOpenerMutex);
    opener = gOpener;
  }
  if (opener) return opener(address);
  return qv::Succeeded(qv::OpenAddress(address));
}

// The product site's host, where the browser is sent after the sign-in.
std::string ResultPageHost() {
  std::string address = CThreadGlobals::Instance().GetHomeURL();
  if (const size_t scheme = address.find("://"); scheme != std::string::npos)
    address.erase(0, scheme + 3);
  return address.substr(0, address.find('/'));
}

DaValue Text(const std::string& text) { return DaValue(NewStringObject(text)); }

}  // namespace

COAuthServerHelper::~COAuthServerHelper() { DropListener(); }

void COAuthServerHelper::PostConstruct() {
  CStdFunc::PostConstruct();
  if (CFunc* exit = LookupGlobalObject(C_CExitNotificator).GetPtr(); IsAliveObject(exit))
    AddEventHandler(exit, M_OnBeforeDestruct, this);
}

void COAuthServerHelper::SetBrowserOpener(qv::OAuthBrowserOpener opener) {
  const std::lock_guard lock(gOpenerMutex);
  gOpener = std::move(opener);
}

bool COAuthServerHelper::Start(int port, const std::string& serviceTag,
                               qv::OAuthUrlBuilder urlBuilder,
                               qv::OAuthRedirectHandler redirectHandler, const CSPtr& requester) {
  if (m_pListener) {
    // Only one start can wait: a later one overwrites the arguments stored here.
    m_Pending = {port, serviceTag, requester, std::move(urlBuilder), std::move(redirectHandler)};
    m_bRestartPending = true;
    // The running sign-in ends as a failure; its end starts the pending one.
    m_pListener->Stop("recreate OAuth");
    return true;
  }
  m_bRestartPending = false;
  m_spRequester = requester;
  auto listener = std::make_unique<qv::COAuthListenerThread>(
      port, qv::SignInWaitTime(), serviceTag, std::move(redirectHandler), ResultPageHost());
  // Listening comes before the address is built, because a port of 0 is known only once the system
  // has chosen one.
  if (!listener->Listen()) return false;
  // The address names the port the listener got; without one (no client
  // registration, no service) no browser opens and nothing waits for it.
  const std::string address = urlBuilder ? urlBuilder(*listener) : std::string();
  // Until this succeeds the listener belongs to the local pointer, so an early return frees it and
  // leaves m_pListener null; the next Start then begins at once instead of waiting for an event.
  if (address.empty() || !RegisterWin32Object(listener->DoneEvent(), this)) return false;
  m_pListener = std::move(listener);
  // A browser that cannot be opened still returns true: Stop sets the done event, and the
  // requester gets "error" by the same path as other outcomes.
  if (!OpenInBrowser(address)) m_pListener->Stop("error");
  return true;
}

void COAuthServerHelper::DropListener() {
  if (!m_pListener) return;
  m_pListener->StopAndJoin();
  // The event is a member of the listener, so it must leave the wait set before the reset frees
  // it.
  UnregisterWin32Object(m_pListener->DoneEvent());
  m_pListener.reset();
}

void COAuthServerHelper::MOnWin32ObjectSignaled(DaValueList&, DaValueList&) {
  if (!m_pListener) return;
  // The outcome is whole before the event; the thread ends promptly after it.
  m_pListener->StopAndJoin();
  // Taken as a copy, since DropListener destroys the listener that holds it.
  const qv::OAuthOutcome outcome = m_pListener->GetOutcome();
  DropListener();
  // The requester is moved out and the listener is gone before the call below, so a Start made
  // from within that call finds no sign-in running and begins directly. Such a Start also clears
  // m_bRestartPending, and the waiting one is then not run.
  const CSPtr requester = std::move(m_spRequester);
  if (requester) {
    if (outcome.result.empty()) {
      CreateSystemTextMessage(GetLocText(CID("msg_oauth_access_allow")));
      Invoke2(requester.Get(), M_OnGetOAuthTokens, PR_Key, Text(outcome.accessToken), PR_Value,
              Text(outcome.refreshToken));
    } else {
      CreateSystemTextMessage(GetLocText1(CID("msg_oauth_access_error"), outcome.result));
      Invoke1(requester.Get(), M_OnGetOAuthTokens, ATTR_ERROR, Text(outcome.result));
    }
  }
  if (m_bRestartPending) {
    m_bRestartPending = false;
    // Moved to a local so that the references passed to Start do not point into the member, which
    // is emptied first.
    Pending pending = std::move(m_Pending);
    m_Pending = {};
    Start(pending.port, pending.serviceTag, std::move(pending.urlBuilder),
          std::move(pending.redirectHandler), pending.requester);
  }
}

void COAuthServerHelper::MOnBeforeDestruct(DaValueList&, DaValueList&) {
  // The application ends: the wizard is not told.
  m_bRestartPending = false;
  m_Pending = {};
  m_spRequester = CSPtr();
  DropListener();
}

bool StartOAuthAuthorization(int port, const std::string& serviceTag,
                             qv::OAuthUrlBuilder urlBuilder,
                             qv::OAuthRedirectHandler redirectHandler, const CSPtr& requester) {
  const CID key = COAuthServerHelper::ClassKey();
  auto* helper = dynamic_cast<COAuthServerHelper*>(LookupGlobalObject(key).GetPtr());
  // A helper that is missing or no longer alive is replaced under the same key; if the creation
  // yields no such object, nothing is stored and the result is false.
  if (!helper || !IsAliveObject(helper)) {
    const CSPtr created = CreateObjectByClassKey(key);
    helper = dynamic_cast<COAuthServerHelper*>(created.Get());
    if (helper) SetGlobalObject(key, DaValue(created));
  }
  return helper && helper->Start(port, serviceTag, std::move(urlBuilder),
                                 std::move(redirectHandler), requester);
}

bool StartCloudSignIn(const std::string& serviceTag, const CSPtr& requester) {
  const auto service = qv::FindCloudService(serviceTag);
  if (!service || service->clientId.empty()) return false;
  // Both callbacks hold `service` by value, because the redirect handler runs after this function
  // has returned.
  return StartOAuthAuthorization(
      service->port, service->tag,
      [service](qv::COAuthListenerThread& listener) {
        return qv::AuthorizationUrl(*service, listener.Port(), listener.MakeState());
      },
      [service](qv::COAuthListenerThread& listener, const std::string& request) {
        return qv::OnOAuthRedirect(*service, listener, request);
      },
      requester);
}
