// The application's one OAuth sign-in at a time: it starts the loopback
// listener, opens the service's sign-in page in the browser, and on the
// user-interface thread, once the listener's done event comes through the
// message loop, tells the user and hands the tokens (or the error) to the
// wizard that asked, by "M_OnGetOAuthTokens". A newer sign-in replaces a
// running one, which then fails with "recreate OAuth".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "framework/core/StdFunc.h"
#include "net/OAuthListener.h"

namespace qv {

// Makes the authorisation address for the listener (its port, its state).
using OAuthUrlBuilder = std::function<std::string(COAuthListenerThread&)>;
// Hands an address to the user's browser; false when it cannot.
using OAuthBrowserOpener = std::function<bool(const std::string& address)>;

}  // namespace qv

class COAuthServerHelper : public CStdFunc {
  QV_DECLARE_CLASS(COAuthServerHelper, CStdFunc)
 public:
  ~COAuthServerHelper() override;

  void PostConstruct() override;

  // True when the sign-in started or waits for the running one to end.
  bool Start(int port, const std::string& serviceTag, qv::OAuthUrlBuilder urlBuilder,
             qv::OAuthRedirectHandler redirectHandler, const CSPtr& requester);

  // The page host installs its own opener while it runs; without one the
  // desktop's browser opens the address.
  static void SetBrowserOpener(qv::OAuthBrowserOpener opener);

  void MOnWin32ObjectSignaled(DaValueList& in, DaValueList& out);
  void MOnBeforeDestruct(DaValueList& in, DaValueList& out);

 private:
  struct Pending {
    int port = 0;
    std::string serviceTag;
    CSPtr requester;
    qv::OAuthUrlBuilder urlBuilder;
    qv::OAuthRedirectHandler redirectHandler;
  };

  // Stops the listener's thread, leaves the wait set and frees it.
  void DropListener();

  std::unique_ptr<qv::COAuthListenerThread> m_pListener;
  CSPtr m_spRequester;
  bool m_bRestartPending = false;
  Pending m_Pending;
};

// Starts a sign-in on the application's helper, made on first use.
bool StartOAuthAuthorization(int port, const std::string& serviceTag,
                             qv::OAuthUrlBuilder urlBuilder,
                             qv::OAuthRedirectHandler redirectHandler, const CSPtr& requester);

// The sign-in of the service of the tag (its configured port, address and
// exchange); false for an unknown service or one without a registration.
bool StartCloudSignIn(const std::string& serviceTag, const CSPtr& requester);
