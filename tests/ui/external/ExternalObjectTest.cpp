#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "engine/job/JobKeys.h"
#include "engine/profile/ProfileKeys.h"
#include "framework/containers/UnivOrderedMap.h"
#include "framework/core/Globals.h"
#include "framework/core/MemberKinds.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/values/KeyConversions.h"
#include "framework/values/StringObjects.h"
#include "messages/MessageKeys.h"
#include "platform/Format.h"
#include "tests/support/RecordingErrorBox.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchHome.h"
#include "ui/bridge/ScriptValues.h"
#include "ui/external/ExternalKeys.h"
#include "ui/external/ExternalMembers.h"
#include "ui/external/ScriptTraceFile.h"
#include "tests/support/Files.h"
#include "tests/support/LoopRunner.h"

namespace {

// An object with members, an echo, a command log and message collections.
class CExternalSample : public CStdFunc {
  QV_DECLARE_CLASS(CExternalSample, CStdFunc)
 public:
  void MEcho(DaValueList& in, DaValueList& out) { out.SetDef(in.LookupByKey(PR_Def)); }
  void MSetUserCommand(DaValueList& in, DaValueList&) {
    commands.push_back(in.LookupByKey(PR_Def).GetKey());
  }
  void MCreateUserMessageCollection(DaValueList& in, DaValueList& out) {
    job = in.LookupByKey(PR_SyncAssoc).GetPtr();
    CSPtr messages = CreateObjectByClassKey(CUnivOrderedMap::ClassKey());
    for (int i = 0; i < 3; ++i) {
      items.push_back(CreateObjectByClassKey(CExternalSample::ClassKey()));
      static_cast<CUnivOrderedMap*>(messages.Get())->AddTail(DaValue(items.back()));
    }
    out.SetDef(DaValue(messages));
  }

  // The item's path collection in a folder, which makes the path it was given.
  void MGetItemCollection(DaValueList&, DaValueList& out) {
    CSPtr collection = CreateObjectByClassKey(ClassKey());
    static_cast<CExternalSample*>(collection.Get())->path = path;
    out.SetDef(DaValue(collection));
  }
  void MCreateFullPath(DaValueList&, DaValueList& out) {
    out.SetDef(DaValue(NewStringObject(path)));
  }

  int64_t m_nCount = 7;
  CSPtr m_pChild;
  std::string path;
  std::vector<CID> commands;
  std::vector<CSPtr> items;
  CFunc* job = nullptr;
};

}  // namespace

QV_REGISTER_CLASS(CExternalSample)
QV_REGISTER_MEMBER(CExternalSample, m_nCount, CInt64Member, MEMBER_KEEP_CONSTRUCTED)
QV_REGISTER_MEMBER(CExternalSample, m_pChild, CStrongMember, 0)
QV_REGISTER_METHOD(CExternalSample, Echo)
QV_REGISTER_METHOD(CExternalSample, SetUserCommand)
QV_REGISTER_METHOD(CExternalSample, CreateUserMessageCollection)
QV_REGISTER_METHOD(CExternalSample, GetItemCollection)
QV_REGISTER_METHOD(CExternalSample, CreateFullPath)

namespace qv::test {
namespace {

// What the page sent: a value, one the page has no counterpart for, or one
// of its proxies.
struct Arg {
  Arg(DaValue v) : value(std::move(v)) {}                  // NOLINT
  Arg(const char* text) : value(NewStringObject(text)) {}  // NOLINT
  static Arg Unconverted() {
    Arg arg{DaValue()};
    arg.unconverted = true;
    return arg;
  }
  static Arg Proxy(const CSPtr& object) {
    Arg arg{DaValue(object)};
    arg.handle = 99;
    return arg;
  }
  DaValue value;
  bool unconverted = false;
  uint32_t handle = 0;
};

class ExternalObjectTest : public ::testing::Test {
 protected:
  CPageSession::MemberOutcome Call(const CSPtr& object, const std::string& member,
                                   std::vector<Arg> args = {}, bool stale = false) {
    CPageSession::MemberCall call;
    call.member = member;
    call.object = object;
    call.handle = 5;
    call.stale = stale;
    for (const Arg& arg : args) {
      call.arguments.push_back(arg.value);
      call.unconverted.push_back(arg.unconverted);
      call.argumentHandles.push_back(arg.handle);
    }
    ExternalTarget target;
    target.object = object;
    target.bound = true;
    target.stale = stale;
    target.handle = 5;
    return CallExternalMember(target, call);
  }
  static std::string Text(const CPageSession::MemberOutcome& outcome) {
    std::string text;
    GetStringObjectText(outcome.result, text);
    return text;
  }
  std::string LastBox() const { return box.shown.empty() ? "" : box.shown.back().text; }

  ScopedErrorContext context;
  RecordingErrorBox box;
  CSPtr sample = CreateObjectByClassKey(CExternalSample::ClassKey());
  CExternalSample& Sample() { return *static_cast<CExternalSample*>(sample.Get()); }
};

TEST_F(ExternalObjectTest, KeysAreNamesOrTheirHexadecimalForm) {
  EXPECT_EQ(Text(Call(sample, "AbbrToHex", {"M_GetCount"})), "756F437465475F4D000000000000746E");
  const std::string echo = Text(Call(sample, "AbbrToHex", {"M_Echo"}));
  EXPECT_EQ(Call(sample, "Method1", {"M_Echo", DaValue(4)}).result.GetInt(), 4);
  EXPECT_EQ(Call(sample, "Method1", {echo.c_str(), DaValue(4)}).result.GetInt(), 4);
  EXPECT_EQ(Call(sample, "Method1", {"M_Echo", DaValue(1)}).result.GetInt(), 1);
  // Get reads the hexadecimal form only; GetM either.
  const auto byName = Call(sample, "Get", {"m_nCount"});
  EXPECT_EQ(byName.code, E_FAIL);
  EXPECT_TRUE(byName.message.empty());
  EXPECT_NE(LastBox().find("Wrong ID string length"), std::string::npos) << LastBox();
  const std::string hex = Text(Call(sample, "AbbrToHex", {"m_nCount"}));
  EXPECT_EQ(Call(sample, "Get", {hex.c_str()}).result.GetInt(), 7);
  EXPECT_EQ(Call(sample, "GetM", {"m_nCount"}).result.GetInt(), 7);
  EXPECT_EQ(Call(sample, "Method0", {"M_NoSuchMethod"}).code, E_FAIL);
  EXPECT_EQ(Call(sample, "NoSuchMember").code, DISP_E_UNKNOWNNAME);
}

TEST_F(ExternalObjectTest, TextsOfKeysWithoutTranslationAreTheKeysOwn) {
  EXPECT_EQ(Text(Call(sample, "LS", {"no_such_text_key"})), "no_such_text_key");
  EXPECT_EQ(Text(Call(sample, "LS1", {"no_such_text_key", "inset"})), "no_such_text_key");
  EXPECT_EQ(Call(sample, "LS", {""}).code, S_OK);
  EXPECT_EQ(Text(Call(sample, "GetAppName")), CThreadGlobals::Instance().ApplicationName());
  EXPECT_TRUE(
      std::regex_match(Text(Call(sample, "GetAppVersionUserStr")), std::regex(R"(\d+\.\d+\.\d+)")));
}

TEST_F(ExternalObjectTest, AValueWithoutCounterpartFailsWithoutABox) {
  const size_t shown = box.shown.size();
  EXPECT_EQ(Call(sample, "Method1", {"M_Echo", Arg::Unconverted()}).code, E_FAIL);
  EXPECT_EQ(Call(sample, "SetM", {"m_nCount", Arg::Unconverted()}).code, E_FAIL);
  EXPECT_EQ(Call(sample, "Method2", {"M_Echo", DaValue(1), Arg::Unconverted()}).code, E_FAIL);
  EXPECT_EQ(box.shown.size(), shown);
  EXPECT_EQ(Sample().m_nCount, 7);
}

TEST_F(ExternalObjectTest, MembersAreSetReadAndHandedOutAsObjects) {
  Sample().m_pChild = CreateObjectByClassKey(CExternalSample::ClassKey());
  const auto child = Call(sample, "GetObjM", {"m_pChild"});
  EXPECT_EQ(child.code, S_OK);
  EXPECT_EQ(child.result.GetPtr(), Sample().m_pChild.Get());
  EXPECT_FALSE(child.own);
  EXPECT_EQ(Call(sample, "SetM", {"m_pChild", DaValue()}).code, S_OK);
  EXPECT_FALSE(Sample().m_pChild);
  EXPECT_EQ(Call(sample, "GetObjM", {"m_pChild"}).code, S_OK);
  EXPECT_EQ(Call(sample, "GetObjM", {"m_nCount"}).code, E_FAIL);
  EXPECT_NE(LastBox().find("GetObjM"), std::string::npos) << LastBox();
  EXPECT_EQ(Call(sample, "SetM", {"m_nCount", DaValue(12)}).code, S_OK);
  EXPECT_EQ(Sample().m_nCount, 12);
}

TEST_F(ExternalObjectTest, CommandsGoToTheBoundObject) {
  for (const char* member :
       {"CommandReset", "CommandStop", "CommandAnalyze", "CommandSynchronize", "CommandPause"})
    EXPECT_EQ(Call(sample, member).code, S_OK) << member;
  // Each runs once the loop turns, in the order called.
  EXPECT_EQ(Sample().commands, std::vector<CID>{});
  ServeDeferredCalls();
  EXPECT_EQ(Sample().commands,
            (std::vector<CID>{COMMAND_STOP, COMMAND_STOP, COMMAND_ANALYZE, COMMAND_SYNCHRONIZE}));
  EXPECT_EQ(Call(sample, "StatusPause").result.GetInt(), -1);
  InvokeWithParams4(sample.Get(), M_SetUserCommand, DaValue(PR_Def), DaValue(COMMAND_SYNCHRONIZE),
                    DaValue(PR_Value), DaValue(1), DaValue(PR_Item), DaValue(), DaValue(PR_Sender),
                    DaValue());
  EXPECT_EQ(Sample().commands.back(), COMMAND_SYNCHRONIZE);
  EXPECT_EQ(Call(sample, "StatusStop").result.GetInt(), 0);
}

TEST_F(ExternalObjectTest, IdentifiersLeadBackToTheirObjects) {
  const std::string id = Text(Call(sample, "objID"));
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(Text(Call(sample, "objID")), id);
  EXPECT_EQ(Call(sample, "ObjByID", {id.c_str()}).result.GetPtr(), sample.Get());
  EXPECT_EQ(Call(sample, "ObjByID", {id.substr(1).c_str()}).code, E_FAIL);
  EXPECT_EQ(Call(sample, "ObjByID", {(id + "0").c_str()}).code, E_FAIL);
  CSPtr gone = CreateObjectByClassKey(CExternalSample::ClassKey());
  const std::string goneId = Text(Call(gone, "objID"));
  gone.Release();
  const auto none = Call(sample, "ObjByID", {goneId.c_str()});
  EXPECT_EQ(none.code, S_OK);
  EXPECT_FALSE(none.result.IsObject());
  EXPECT_EQ(Call(sample, "Addr64").result.GetInt(), 5);
}

// What reaches a page of a member's outcome: its reply as the page reads
// it, and the texts of the boxes drawn in the page.
TEST_F(ExternalObjectTest, NoMemberHandsThePageAnAddress) {
  const CSPtr child = CreateObjectByClassKey(CExternalSample::ClassKey());
  Sample().m_pChild = child;
  // A cycle: the sample, met again inside its child, prints in its short form.
  static_cast<CExternalSample*>(child.Get())->m_pChild = sample;
  const CSPtr bare(new CStdFunc());  // no members: printed by its place alone
  const std::string childId = Text(Call(child, "objID"));
  std::vector<std::string> addresses;
  for (CFunc* object : {sample.Get(), child.Get(), bare.Get()}) {
    const auto place = reinterpret_cast<uintptr_t>(object);
    addresses.push_back(Format("%x", static_cast<uint32_t>(place)));
    addresses.push_back(Format("%lx", static_cast<unsigned long>(place)));
    addresses.push_back(std::to_string(static_cast<int32_t>(static_cast<uint32_t>(place))));
  }
  struct Case {
    const char* what;
    CSPtr object;
    std::string member;
    std::vector<Arg> args;
  };
  const Case cases[] = {
      {"the text of an object graph", sample, "ToString", {}},
      {"the text of an object without members", bare, "ToString", {}},
      {"the text of a child", child, "ToString", {}},
      {"its handle", sample, "Addr64", {}},
      {"its identifier", sample, "objID", {}},
      {"an object member", sample, "GetM", {"m_pChild"}},
      {"an object member as an object", sample, "GetObjM", {"m_pChild"}},
      {"an object by its identifier", sample, "ObjByID", {childId.c_str()}},
      {"an object handed back", sample, "Method1", {"M_Echo", Arg::Proxy(child)}},
      {"a method's own text without its options", sample, "Method0", {"M_ToString"}},
      {"a method that does not exist", sample, "Method0", {"M_NoSuchMethod"}},
      {"a wrong identifier", sample, "ObjByID", {"x"}},
      {"a key's text", sample, "AbbrToHex", {"M_Echo"}},
      {"a missing text", sample, "LS", {"no_such_text"}},
      {"a command interface answer", sample, "ServerGate", {R"({"m":"GetJobs"})"}},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.what);
    box.shown.clear();
    const auto outcome = Call(entry.object, entry.member, entry.args);
    PageObjectTable table;
    std::string reaching = outcome.message;
    if (outcome.code >= 0) {
      EXPECT_TRUE(AppendScriptValue(reaching, outcome.result, outcome.own, table));
    }
    for (const ErrorBoxRequest& shown : box.shown) reaching += "\n" + shown.caption + "\n" + shown.text;
    for (const std::string& address : addresses) EXPECT_EQ(reaching.find(address), std::string::npos) << reaching;
  }
  // Both forms that once printed an address were met: an object met again,
  // and one without members.
  EXPECT_NE(Text(Call(sample, "ToString")).find("= a[C_CExternalSamp"), std::string::npos);
  EXPECT_NE(Text(Call(bare, "ToString")).find("CStdFunc(0x"), std::string::npos);
  EXPECT_EQ(Call(sample, "Addr64").result.GetInt(), 5);
  static_cast<CExternalSample*>(child.Get())->m_pChild.Release();
}

TEST_F(ExternalObjectTest, AProxyOfADestroyedObjectAnswersEmpty) {
  const size_t shown = box.shown.size();
  for (const char* member : {"Method0", "GetM", "objID", "length", "GetFirst", "CommandStop"}) {
    const auto outcome = Call(CSPtr(), member, {"m_nCount"}, true);
    EXPECT_EQ(outcome.code, S_OK) << member;
    EXPECT_FALSE(outcome.result.IsObject() || outcome.result.IsInteger()) << member;
  }
  EXPECT_EQ(Text(Call(CSPtr(), "AbbrToHex", {"M_GetCount"}, true)),
            "756F437465475F4D000000000000746E");
  EXPECT_EQ(box.shown.size(), shown);
}

TEST_F(ExternalObjectTest, AMessageCollectionIsWalkedToItsEnd) {
  CSPtr job = CreateObjectByClassKey(CExternalSample::ClassKey());
  const std::string jobId = Text(Call(job, "objID"));
  const auto made = Call(sample, "CreateUserMessageCollection", {jobId.c_str(), "errors"});
  ASSERT_EQ(made.code, S_OK);
  EXPECT_TRUE(made.own);
  EXPECT_EQ(Sample().job, job.Get());
  const CSPtr collection = made.result.GetSPtr();
  EXPECT_EQ(Call(collection, "length").result.GetInt(), 3);
  std::vector<CFunc*> walked;
  for (auto item = Call(collection, "GetFirst"); item.result.IsObject();
       item = Call(collection, "GetNext", {Arg::Proxy(item.result.GetSPtr())})) {
    EXPECT_FALSE(item.own);
    walked.push_back(item.result.GetPtr());
  }
  ASSERT_EQ(walked.size(), 3u);
  EXPECT_EQ(walked[2], Sample().items[2].Get());
  EXPECT_EQ(Call(collection, "GetLast").result.GetPtr(), walked[2]);
  EXPECT_EQ(Call(collection, "GetPrev", {Arg::Proxy(Sample().items[1])}).result.GetPtr(),
            walked[0]);
  // The item must be one of the page's proxies.
  EXPECT_EQ(Call(collection, "GetNext", {Arg::Unconverted()}).code, E_FAIL);
  EXPECT_NE(LastBox().find("GetNext"), std::string::npos) << LastBox();
  EXPECT_EQ(Call(collection, "GetNext", {"text"}).code, E_FAIL);
  EXPECT_EQ(Call(sample, "GetAllUserMsgs", {DaValue(0), DaValue(10)}).code, E_FAIL);
  EXPECT_EQ(Call(sample, "CreateUserMessageCollection", {"12345", "errors"}).code, E_FAIL);
  EXPECT_NE(LastBox().find("Wrong ID string length"), std::string::npos);
  job.Release();
  EXPECT_EQ(Call(sample, "CreateUserMessageCollection", {jobId.c_str(), "errors"}).code, E_FAIL);
  EXPECT_EQ(Call(sample, "MsgButtonPressed", {jobId.c_str()}).code, S_OK);
  EXPECT_EQ(Call(sample, "IsSyncItemMsg").result.GetInt(), 0);
}

TEST_F(ExternalObjectTest, AScriptErrorIsShownWithItsAddressAndLine) {
  const auto trapped = Call(sample, "ErrorTrap", {"boom happened", "about.js", "12"});
  EXPECT_EQ(trapped.code, S_OK);
  EXPECT_EQ(trapped.result.GetInt(), 0);
  ASSERT_FALSE(box.shown.empty());
  EXPECT_NE(LastBox().find("boom happened"), std::string::npos) << LastBox();
}

TEST_F(ExternalObjectTest, TheTraceFileHoldsTheLastTextOnly) {
  ScratchHome home;
  ASSERT_EQ(Call(sample, "StrToDebugFile", {"first, longer text"}).code, S_OK);
  ASSERT_EQ(Call(sample, "StrToDebugFile", {"zweitë"}).code, S_OK);
  const std::string path = ScriptTraceFilePath();
  EXPECT_EQ(std::filesystem::path(path).filename(), "quelvar_script.trace");
  const std::string bytes = test::ReadFile(path);
  EXPECT_EQ(bytes, std::string("z\0w\0e\0i\0t\0\xEB\0", 12));
  struct stat status {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(Call(sample, "StrToDebugFile", {""}).code, S_OK);
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

// An xdg-open of the test's own on PATH that writes each call's argument
// count and first argument to its log.
class RecordingOpener {
 public:
  RecordingOpener()
      : path_("PATH", folder_.Path() + ":" + std::string(getenv("PATH") ? getenv("PATH") : "")) {
    const std::string script = folder_ / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s:%s\\n' \"$#\" \"$1\" >> '" << Log() << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  }
  std::string Log() const { return folder_ / "log"; }
  std::string Read() const { return test::ReadFile(Log()); }
  // The log once it holds `lines` lines, or as it is after the time limit.
  std::string WaitFor(size_t lines) const {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string text = Read();
    while (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) < lines &&
           std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      text = Read();
    }
    return text;
  }

 private:
  ScratchFolder folder_;
  ScopedEnvironment path_;
};

TEST_F(ExternalObjectTest, OnlyWebAddressesReachTheBrowserAsOneArgument) {
  RecordingOpener opener;
  for (const char* refused :
       {"file:///etc/passwd", "javascript:alert(1)", "relative/path", "-x http://a", "http://a\nb",
        "http://a\tb", "", "http://", "ftp://host/x"})
    EXPECT_EQ(Call(sample, "OpenURLInNewBrowser", {refused}).code, E_INVALIDARG) << refused;
  EXPECT_EQ(Call(sample, "OpenURLInNewBrowser", {"http://127.0.0.1/a b?c=1&d=$(id)"}).code, S_OK);
  EXPECT_EQ(opener.WaitFor(1), "1:http://127.0.0.1/a b?c=1&d=$(id)\n");
  EXPECT_EQ(Call(sample, "OpenURLInNewBrowser", {"HTTPS://127.0.0.1/"}).code, S_OK);
  EXPECT_EQ(opener.WaitFor(2), "1:http://127.0.0.1/a b?c=1&d=$(id)\n1:HTTPS://127.0.0.1/\n");
}

TEST_F(ExternalObjectTest, ShowItemOfNoObjectsOpensNothing) {
  RecordingOpener opener;
  CSPtr gone = CreateObjectByClassKey(CExternalSample::ClassKey());
  const std::string goneId = Text(Call(gone, "objID"));
  gone.Release();
  const std::string sampleId = Text(Call(sample, "objID"));
  EXPECT_EQ(Call(sample, "ShowItem", {goneId.c_str(), goneId.c_str()}).code, S_OK);
  EXPECT_EQ(Call(sample, "ShowItem", {goneId.c_str(), sampleId.c_str()}).code, S_OK);
  EXPECT_EQ(Call(sample, "ShowItem", {"short", goneId.c_str()}).code, S_OK);
  EXPECT_EQ(Call(sample, "ShowItem", {goneId.c_str(), "short"}).code, E_FAIL);
  // The opener would have been started by now: the same call with an
  // address reaches it, and nothing came before.
  EXPECT_EQ(Call(sample, "OpenURLInNewBrowser", {"http://127.0.0.1/"}).code, S_OK);
  EXPECT_EQ(opener.WaitFor(1), "1:http://127.0.0.1/\n");
  context.ReleaseError();
}

TEST_F(ExternalObjectTest, ShowItemOpensOnlyAnExistingLocalFile) {
  RecordingOpener opener;
  ScratchFolder files;
  const std::string local = files / "item with blanks.txt";
  std::ofstream(local) << "x";
  const std::string tree = Text(Call(sample, "objID"));
  const std::string item = tree;  // the sample answers both parts
  for (const std::string& path :
       {std::string("ftp://me:secret@127.0.0.1/item.txt"), files / "missing.txt",
        std::string("relative.txt"), std::string("")}) {
    Sample().path = path;
    EXPECT_EQ(Call(sample, "ShowItem", {tree.c_str(), item.c_str()}).code, S_OK) << path;
  }
  Sample().path = local;
  EXPECT_EQ(Call(sample, "ShowItem", {tree.c_str(), item.c_str()}).code, S_OK);
  EXPECT_EQ(opener.WaitFor(1), "1:" + local + "\n");
}

TEST_F(ExternalObjectTest, AFolderPathIsChangedOnlyForAFolderThatExists) {
  CSPtr gone = CreateObjectByClassKey(CExternalSample::ClassKey());
  const std::string goneId = Text(Call(gone, "objID"));
  gone.Release();
  const size_t shown = box.shown.size();
  const auto unchanged =
      Call(sample, "SafeChangeTreePathAndUpdateProfile", {goneId.c_str(), "/tmp"});
  EXPECT_EQ(unchanged.code, S_OK);
  EXPECT_EQ(unchanged.result.GetInt(), 0);
  EXPECT_EQ(box.shown.size(), shown);
  EXPECT_EQ(Call(sample, "SafeChangeTreePathAndUpdateProfile", {"x", "/tmp"}).code, E_FAIL);
}

TEST_F(ExternalObjectTest, ThePageTablesCountTheLiveExternalObjects) {
  const size_t before = CDomExternal::LiveCount();
  PageObjectTable table;
  const uint32_t weak = table.Add(sample.Get(), false);
  CSPtr owned = CreateObjectByClassKey(CExternalSample::ClassKey());
  CFunc* ownedObject = owned.Get();
  const uint32_t strong = table.Add(ownedObject, true);
  owned.Release();
  EXPECT_EQ(CDomExternal::LiveCount(), before + 2);
  EXPECT_EQ(table.Find(strong).Get(), ownedObject);
  EXPECT_EQ(table.External(weak)->Addr64(), weak);
  // The page's release lets the owned object go; the table's other entry stays.
  const CWPtr follow(ownedObject);
  table.Release(strong);
  EXPECT_FALSE(follow.Get());
  EXPECT_EQ(CDomExternal::LiveCount(), before + 1);
  table.ReleaseAll();
  EXPECT_EQ(CDomExternal::LiveCount(), before);
  EXPECT_FALSE(table.External(weak));
}

TEST_F(ExternalObjectTest, TheWindowsOwnObjectIsTheFirstHandleOfItsPagesTable) {
  constexpr uint32_t kWindow = PageObjectTable::kWindowHandle;
  const size_t before = CDomExternal::LiveCount();
  PageObjectTable table(sample.Get());
  const uint32_t proxy = table.Add(sample.Get(), false);
  EXPECT_GT(proxy, kWindow);
  // The page's releases and its going leave the window's own object.
  table.Release(kWindow);
  table.ReleaseAll();
  EXPECT_EQ(table.Find(kWindow).Get(), sample.Get());
  EXPECT_EQ(table.External(kWindow)->Addr64(), kWindow);
  EXPECT_FALSE(table.External(proxy));
  EXPECT_EQ(CDomExternal::LiveCount(), before + 1);
  // Handed back by the page, window.external is the window's object.
  DaValue handedBack;
  ASSERT_TRUE(ReadScriptValue(*JsonParse(R"({"external":1})"), table, handedBack));
  EXPECT_EQ(handedBack.GetPtr(), sample.Get());
  // A call on it answers that handle, also from a host that names none.
  CPageSession::MemberCall call;
  call.member = "Addr64";
  for (const uint32_t handle : {0u, kWindow}) {
    call.handle = handle;
    EXPECT_EQ(CallExternalMember(TargetOfCall(call, sample.Get()), call).result.GetInt(), kWindow);
  }
  call.member = "objID";
  EXPECT_EQ(Text(CallExternalMember(TargetOfCall(call, sample.Get()), call)),
            Text(Call(sample, "objID")));
}

TEST_F(ExternalObjectTest, TheGateAnswersTheCommandInterfaceInTheCallersContext) {
  const auto reply = Call(sample, "ServerGate", {R"({"m":"GetDevices"})"});
  EXPECT_EQ(reply.code, S_OK);
  EXPECT_EQ(Text(reply).substr(0, 13), R"([{"deviceID":)");
  EXPECT_EQ(Text(Call(sample, "ServerGate", {"{"})), R"({"err":"invalid_format"})");
  EXPECT_EQ(Text(Call(sample, "ServerGate", {R"({"m":"GetJobs"})"})),
            R"({"err":"invalid_format"})");
  // Its error stays in the caller's context rather than in a box of its own.
  EXPECT_TRUE(context.HasError());
  context.ReleaseError();
}

}  // namespace
}  // namespace qv::test
