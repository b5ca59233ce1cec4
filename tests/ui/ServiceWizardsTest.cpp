// The wizards of ZIP archives, WebDAV servers, the online backup service and
// the storage server over locations of their own legs; the online backup's
// account requests against the tests' own service.
#include <gtest/gtest.h>

#include "framework/containers/UnivList.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/values/StringObjects.h"
#include "settings/localisation/LocText.h"
#include "storage/locations/CombinedPath.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/TolbraneTestServer.h"
#include "tests/support/WizardTestSupport.h"
#include "ui/wizards/PathWizards.h"

namespace qv {
namespace {

using test::Text;
using test::TextIn;
using LegWizard = test::WizardDriver;

// Keeps the order of the names, so comparing the result with a wizard's properties checks the
// places of the rows as well as their presence.
std::vector<CID> Rows(std::initializer_list<const char*> names) {
  std::vector<CID> keys;
  for (const char* name : names) keys.emplace_back(name);
  return keys;
}

TEST(ServiceWizards, EachPageListsItsRowsInTheirPlaces) {
  ScopedErrorContext context;
  // These wizards are opened over a leg made from its class key, with no location text to parse.
  // The archive has no login and no security layer, while the three servers end with the same
  // three security rows.
  EXPECT_EQ(LegWizard("C_CPathLocalArchiveWizard", "C_CLocalArchiveLeg").Properties(),
            Rows({"property_URL", "ArchivePassword", "EncryptMethod", "CompressLevel",
                  "CompressMethod"}));
  EXPECT_EQ(LegWizard("C_CPathWebDAVWizard", "C_CWebDAVLeg").Properties(),
            Rows({"property_URL", "LoginName", "Password", "SecurityMode", "SecurityLayerState",
                  "SecurityLayerPassword", "SecurityLayerEncryptMethod"}));
  EXPECT_EQ(LegWizard("C_CPathTolbraneWizard", "C_CTolbraneLeg").Properties(),
            Rows({"property_URL", "LoginName", "Password", "EmailAddress", "SecurityLayerState",
                  "SecurityLayerPassword", "SecurityLayerEncryptMethod"}));
  EXPECT_EQ(LegWizard("C_CPathCorvanelStorageWizard", "C_CCorvanelStorageLeg").Properties(),
            Rows({"property_URL", "LocationMethod", "HostName", "PortNumber", "MSName",
                  "MSPassword", "SecurityMode", "LoginName", "Password", "SecurityLayerState",
                  "SecurityLayerPassword", "SecurityLayerEncryptMethod"}));
  EXPECT_FALSE(context.HasError());
}

TEST(ServiceWizards, ArchiveLevelsAndMethodsByTheirExactNames) {
  ScopedErrorContext context;
  LegWizard zip("C_CPathLocalArchiveWizard", "C_CLocalArchiveLeg");
  // Store puts the raw number into the location, while Set goes through the wizard and its texts.
  // Starting from 0 makes the later change to 3 visible.
  zip.Store("CompressLevel", DaValue(int64_t{0}));
  zip.Store("CompressMethod", DaValue(int64_t{0}));
  EXPECT_EQ(TextIn(zip.Get("CompressLevel")), "Store");
  EXPECT_EQ(TextIn(zip.Get("CompressMethod")), "Deflate");
  zip.Set("CompressLevel", Text("Maximum"));
  EXPECT_EQ(zip.Member("CompressLevel").GetInt(), 3);
  // Names of levels must match exactly, so the lower case text is ignored: the level stays 3 and
  // no error is recorded. The captions of the security layer are matched without regard to case.
  zip.Set("CompressLevel", Text("maximum"));
  zip.Set("CompressMethod", Text("BZIP2"));
  EXPECT_EQ(zip.Member("CompressLevel").GetInt(), 3);
  EXPECT_EQ(zip.Member("CompressMethod").GetInt(), 2);
  EXPECT_EQ(TextIn(zip.Call("M_DescriptionForAvailableState", "CompressMethod", Text("LZMA"))
                       .LookupByKey(PR_Def)),
            GetLocText(CID("ArcLZMAMethodDesc")));
  EXPECT_FALSE(context.HasError());
  // No level has the number 7, so there is no name to give: the property comes back as an empty
  // list with a single error.
  zip.Store("CompressLevel", DaValue(int64_t{7}));
  EXPECT_TRUE(zip.Call("M_GetProperty", "CompressLevel").IsEmpty());
  EXPECT_EQ(context.ErrorTexts().size(), 1u) << "the protocol's null result alone";
}

TEST(ServiceWizards, WebDavPortsFollowTheSecureModeOnlyFromTheStandardOnes) {
  struct Case {
    int64_t port, mode, expected;
  };
  // Switching security on turns 80 into 443 and switching it off turns 443 into 80. A port of
  // one's own such as 8080 stays, and so does 80 when the mode is 0 already.
  for (const Case c : {Case{80, 1, 443}, Case{8080, 1, 8080}, Case{443, 0, 80}, Case{80, 0, 80}}) {
    ScopedErrorContext context;
    LegWizard dav("C_CPathWebDAVWizard", "C_CWebDAVLeg");
    // The port goes in first, because setting the mode is the step that looks at it and may
    // replace it.
    dav.Store("PortNumber", DaValue(c.port));
    dav.Set("SecurityMode", DaValue(c.mode));
    EXPECT_EQ(dav.Member("PortNumber").GetInt(), c.expected) << c.port << " " << c.mode;
    EXPECT_FALSE(context.HasError());
  }
}

TEST(ServiceWizards, TheOnlineBackupAsksNothingWithoutLoginOrAddress) {
  ScopedErrorContext context;
  LegWizard backup("C_CPathTolbraneWizard", "C_CTolbraneLeg");
  // Before the first request there is no result text at all, not even an empty text object.
  EXPECT_FALSE(backup.Call("M_GetRegistrationResultString").LookupByKey(PR_Def).IsObject());
  // Makes the request first and then reads the result text, which tells the outcome of the latest
  // request.
  const auto outcome = [&](const char* method) {
    const DaValueList out = backup.Call(method);
    return std::make_pair(out.LookupByKey(PR_Def).GetInt(),
                          TextIn(backup.Call("M_GetRegistrationResultString").LookupByKey(PR_Def)));
  };
  // The login is checked before the address: with both absent the text is about the login, and
  // once a login is stored the sign-up asks for the address.
  EXPECT_EQ(outcome("M_RegistryUser"), std::make_pair(int64_t{0}, GetLocText(CID("Login_not_defined"))));
  EXPECT_EQ(outcome("M_IsRegistryUser"),
            std::make_pair(int64_t{0}, GetLocText(CID("Login_not_defined"))));
  backup.Store("LoginName", Text("anna"));
  EXPECT_EQ(outcome("M_RegistryUser"), std::make_pair(int64_t{0}, GetLocText(CID("Email_not_defined"))));
  EXPECT_EQ(TextIn(backup.Call("M_GetPropertyInputRegExp", "EmailAddress").LookupByKey(PR_Def))
                .front(),
            '^');
  EXPECT_FALSE(context.HasError());
}

// The sign-up and the login check at the test service, which knows one
// account: what the page is answered and shown, what the service was sent,
// and the login and password the location keeps. A refusal keeps them as
// they were; no outcome shows the password.
TEST(ServiceWizards, TheOnlineBackupsOutcomesAtItsService) {
  test::TolbraneTestServer::Names names;
  // The wizard's storage is a new one with the client's own service host.
  names.serviceHost = "online.tolbrane.net";
  test::TolbraneTestServer service("1", names);
  // A service that cannot start skips the test with its reason, so a machine without the means to
  // run it does not report a failure.
  if (!service.Started()) GTEST_SKIP() << service.SkipReason();
  const test::EnglishTexts texts;
  // The sentence contains characters that XML must escape. The reply below carries them as
  // entities, and the page has to show them decoded.
  const std::string refusal = "The service is closed for maintenance & back at <noon>.";
  const std::string refusalReply =
      "<m s=\"error\"><d><e>The service is closed for maintenance &amp; back at &lt;noon&gt;.</e></d></m>";
  struct Case {
    const char* what;
    const char* method;
    std::string login;
    // The service's answer to the next message of that name, instead of its
    // own; one without a length is no reply of the service's.
    const char* repliedMessage;
    std::string reply;
    bool noLength;
    int64_t answer;
    std::string text;
  };
  // The answer 1 depends on the method: for M_RegistryUser the account was made, for
  // M_IsRegistryUser the login is already taken. A free login therefore answers 0 to the check
  // without any failure. Cases with a null message leave the reply to the service's own behaviour.
  const Case cases[] = {
      {"a free login signs up", "M_RegistryUser", "bob@example.test", nullptr, "", false,
       1, GetLocText(CID("Success_Registration"))},
      {"a taken login is refused", "M_RegistryUser", test::TolbraneTestServer::kLogin, nullptr, "",
       false, 0, GetLocText(CID("TBX_LoginAlreadyExists"))},
      {"a refusal in the service's words", "M_RegistryUser", "carol@example.test",
       "CreateAccount", refusalReply, false, 0, refusal},
      {"a reply that is not the service's", "M_RegistryUser", "dave@example.test", "CreateAccount",
       "<m s=\"ok\"><d></d></m>", true, 0, GetLocText(CID("Unexpected_Error"))},
      {"a taken login is found", "M_IsRegistryUser", test::TolbraneTestServer::kLogin, nullptr, "",
       false, 1, GetLocText(CID("AccountAlreadyRegistered"))},
      {"a free login may sign up", "M_IsRegistryUser", "erin@example.test", nullptr, "", false,
       0, GetLocText(CID("AccountCanRegister"))},
      {"a check in the service's words", "M_IsRegistryUser", "frank@example.test", "AccountExists",
       refusalReply, false, 0, refusal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedErrorContext context;
    const std::string password = "pw&<" + c.login + ">";
    // Differs from the login, so the check on SetEmail would notice if the login were sent as the
    // address.
    const std::string address = "signed." + c.login;
    LegWizard backup("C_CPathTolbraneWizard", "C_CTolbraneLeg");
    backup.Store("LoginName", Text(c.login));
    backup.Store("Password", Text(password));
    backup.Store("EmailAddress", Text(address));
    // The prepared reply must be queued before the request, as it is used for the next message of
    // that name.
    if (c.repliedMessage) service.AddReply(c.repliedMessage, c.reply, c.noLength);
    // One service runs through all the cases and keeps the earlier messages, so a new account
    // shows as one more than this count.
    const size_t created = service.Bodies("CreateAccount").size();

    EXPECT_EQ(backup.Result(c.method).GetInt(), c.answer);
    const std::string shown = TextIn(backup.Result("M_GetRegistrationResultString"));
    EXPECT_EQ(shown, c.text);
    EXPECT_EQ(shown.find(password), std::string::npos);
    EXPECT_EQ(TextIn(backup.Member("LoginName")), c.login);
    EXPECT_EQ(TextIn(backup.Member("Password")), password);
    // Failed requests may record errors; the check is on their wording, which must not contain the
    // password.
    for (const std::string& error : context.ErrorTexts()) EXPECT_EQ(error.find(password), std::string::npos);
    if (c.answer == 1 && std::string(c.method) == "M_RegistryUser") {
      // The account is made with the location's password, then given its address.
      ASSERT_EQ(service.Bodies("CreateAccount").size(), created + 1);
      EXPECT_NE(service.Bodies("CreateAccount").back().find("<lg>" + c.login + "</lg>"), std::string::npos);
      EXPECT_NE(service.Bodies("SetEmail").back().find("<m>" + address + "</m>"), std::string::npos);
    }
  }
  EXPECT_EQ(service.Faults(), "");
}

TEST(ServiceWizards, TheStorageServerShowsOneWayToFindItAndItsTlsChoice) {
  ScopedErrorContext context;
  LegWizard server("C_CPathCorvanelStorageWizard", "C_CCorvanelStorageLeg");
  // Method 0 finds the server by host name and port, method 1 by the MSName and MSPassword rows.
  // The rows of the way not chosen are hidden.
  server.Store("LocationMethod", DaValue(int64_t{0}));
  EXPECT_TRUE(server.Visible("HostName"));
  EXPECT_TRUE(server.Visible("PortNumber"));
  EXPECT_FALSE(server.Visible("MSName"));
  EXPECT_FALSE(server.Visible("MSPassword"));
  server.Store("LocationMethod", DaValue(int64_t{1}));
  EXPECT_FALSE(server.Visible("HostName"));
  EXPECT_TRUE(server.Visible("MSPassword"));

  // Two stored numbers, 0 and 1, share one text, so the text alone does not tell which was stored.
  // The numbers do not rank the strictness: 2 is required and 3 is allowed.
  const std::vector<std::pair<int64_t, const char*>> shown = {
      {0, "wizard_CV_SSL_Never"}, {1, "wizard_CV_SSL_Never"},
      {2, "wizard_CV_SSL_Required"}, {3, "wizard_CV_SSL_Allowed"}};
  for (const auto& [stored, key] : shown) {
    server.Store("SecurityMode", DaValue(stored));
    EXPECT_EQ(TextIn(server.Get("SecurityMode")), GetLocText(CID(key))) << stored;
  }
  std::string allowed = GetLocText(CID("wizard_CV_SSL_Allowed"));
  // The cast to unsigned char is needed because toupper is undefined for negative values, which
  // bytes outside ASCII can have. The upper case text must still select 3, so this row ignores
  // case, unlike the names of archive levels.
  for (char& c : allowed) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  server.Set("SecurityMode", Text(allowed));
  EXPECT_EQ(server.Member("SecurityMode").GetInt(), 3);
  EXPECT_FALSE(context.HasError());

  // A number outside 0 to 3 reads as the text for no TLS and records an error. It comes last
  // because the context is shared and was checked to be free of errors just before.
  server.Store("SecurityMode", DaValue(int64_t{5}));
  EXPECT_EQ(TextIn(server.Get("SecurityMode")), GetLocText(CID("wizard_CV_SSL_Never")));
  EXPECT_TRUE(context.HasError());
}

}  // namespace
}  // namespace qv
