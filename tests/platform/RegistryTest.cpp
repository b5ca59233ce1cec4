/*
 * Tests a registry kept as files: keys are folders, and each value is a file whose extension gives
 * its type. Tests write through RegKey and then look at the scratch folders directly, or plant
 * files there and read them through RegKey, so both the interface and the disk format are pinned.
 * The fixture gives the hives a scratch root. The later tests cover refused names, symbolic links,
 * failed writes and leftovers of interrupted ones.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/Registry.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchStores.h"
#include "tests/support/Files.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

// Writes straight to disk, past RegKey, to set up states that its own calls would not leave
// behind. The stream closes at the end of the statement, so the bytes are on file when the
// function returns.
void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Directory order is unspecified; a set makes the names comparable, and an exact match also
// catches stray files.
std::set<std::string> Listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

class RegistryTest : public ::testing::Test {
 protected:
  // Opening with ReadWrite creates missing keys along the path. The check is an EXPECT because
  // ASSERT needs a function that returns void.
  RegKey CreateKey(RegHive hive, std::string_view path) {
    RegKey key;
    EXPECT_EQ(key.Open(hive, path, RegOpenMode::ReadWrite), kRegOk) << path;
    return key;
  }

  test::ScratchStores stores_;
  // Has to follow stores_, whose root it copies.
  const fs::path scratch_ = stores_.Root();
};

TEST_F(RegistryTest, HiveFoldersComeFromTheEnvironment) {
  EXPECT_EQ(RegHiveFolder(RegHive::CurrentUser), scratch_ / "HKCU");
  EXPECT_EQ(RegHiveFolder(RegHive::LocalMachine), scratch_ / "HKLM");
  EXPECT_EQ(RegHiveFolder(RegHive::ClassesRoot), scratch_ / "HKCR");

  // With the three overrides gone, the folders come from the defaults, which the cases below vary.
  const test::ScopedEnvironment currentUser("QUELVAR_REGISTRY_HKCU", std::nullopt);
  const test::ScopedEnvironment localMachine("QUELVAR_REGISTRY_HKLM", std::nullopt);
  const test::ScopedEnvironment classesRoot("QUELVAR_REGISTRY_HKCR", std::nullopt);
  const test::ScopedEnvironment home("HOME", "/home/ann");
  test::ScopedEnvironment configHome("XDG_CONFIG_HOME", std::nullopt);
  struct Case {
    const char* xdgConfigHome;
    RegHive hive;
    std::string folder;
  } cases[] = {
      {"/cfg", RegHive::CurrentUser, "/cfg/quelvar/registry/HKCU"},
      {"/cfg", RegHive::ClassesRoot, "/cfg/quelvar/registry/HKCR"},
      {"relative/cfg", RegHive::CurrentUser, "/home/ann/.config/quelvar/registry/HKCU"},
      {nullptr, RegHive::ClassesRoot, "/home/ann/.config/quelvar/registry/HKCR"},
      {"/cfg", RegHive::LocalMachine, "/etc/quelvar/registry/HKLM"},
  };
  for (const Case& c : cases) {
    // An absolute XDG_CONFIG_HOME is used, while a relative or unset one falls back to .config
    // under HOME. The machine hive ignores it and stays under /etc.
    configHome.Set(c.xdgConfigHome ? std::optional<std::string>(c.xdgConfigHome) : std::nullopt);
    EXPECT_EQ(RegHiveFolder(c.hive), c.folder) << (c.xdgConfigHome ? c.xdgConfigHome : "(unset)");
  }
}

TEST_F(RegistryTest, ValuesRoundTripInEveryType) {
  RegKey key = CreateKey(RegHive::CurrentUser, "Software\\Quelvar");
  const std::vector<uint8_t> bytes = {0x3C, 0x00, 0x7B, 0xFF};
  ASSERT_EQ(key.SetDword("l4B5F4749464E4F43625453414C5F5945", 0x12345678), kRegOk);
  ASSERT_EQ(key.SetQword("stamp", 0x0102030405060708ull), kRegOk);
  ASSERT_EQ(key.SetBinary("4B5F4749464E4F43625453414C5F5945", bytes), kRegOk);
  ASSERT_EQ(key.SetBinary("empty", {}), kRegOk);
  ASSERT_EQ(key.SetString("", "Drevlan \xC3\xA4"), kRegOk);

  uint32_t dword = 0;
  uint64_t qword = 0;
  // The initial 1 must be gone after the query, or an empty value would look like stale data.
  std::vector<uint8_t> binary, empty = {1};
  std::string text;
  EXPECT_EQ(key.QueryDword("l4B5F4749464E4F43625453414C5F5945", dword), kRegOk);
  EXPECT_EQ(dword, 0x12345678u);
  EXPECT_EQ(key.QueryQword("stamp", qword), kRegOk);
  EXPECT_EQ(qword, 0x0102030405060708ull);
  EXPECT_EQ(key.QueryBinary("4B5F4749464E4F43625453414C5F5945", binary), kRegOk);
  EXPECT_EQ(binary, bytes);
  EXPECT_EQ(key.QueryBinary("empty", empty), kRegOk);
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(key.QueryString("", text), kRegOk);
  EXPECT_EQ(text, "Drevlan \xC3\xA4");

  // On disk: one file per value; raw queries give the registry's byte forms.
  struct Case {
    std::string name;
    std::string fileName;
    // Integers are stored with the low byte first, so 0x12345678 becomes 78 56 34 12.
    std::string fileBytes;
    RegType type;
    // Strings differ between file and query: the file has 10 bytes of UTF-8 without a terminator,
    // while the raw form has nine UTF-16 units and a zero unit, 20 bytes in all.
    std::vector<uint8_t> raw;
  } cases[] = {
      {"l4B5F4749464E4F43625453414C5F5945",
       "l4B5F4749464E4F43625453414C5F5945.dword",
       std::string("\x78\x56\x34\x12", 4),
       RegType::Dword,
       {0x78, 0x56, 0x34, 0x12}},
      {"stamp",
       "stamp.qword",
       "\x08\x07\x06\x05\x04\x03\x02\x01",
       RegType::Qword,
       {8, 7, 6, 5, 4, 3, 2, 1}},
      {"4B5F4749464E4F43625453414C5F5945", "4B5F4749464E4F43625453414C5F5945.binary",
       std::string("\x3C\x00\x7B\xFF", 4), RegType::Binary, bytes},
      {"empty", "empty.binary", "", RegType::Binary, {}},
      {"", ".sz", "Drevlan \xC3\xA4", RegType::Sz, {'D', 0, 'r', 0, 'e', 0, 'v',  0, 'l', 0,
                                                    'a', 0, 'n', 0, ' ', 0, 0xE4, 0, 0,   0}},
  };
  const fs::path folder = scratch_ / "HKCU" / "Software" / "Quelvar";
  std::vector<RegValueInfo> listed;
  ASSERT_EQ(key.EnumValues(listed), kRegOk);
  // Equal counts, together with finding every expected name and type below, rule out extra entries
  // without depending on the listing's order.
  ASSERT_EQ(listed.size(), std::size(cases));
  for (const Case& c : cases) {
    EXPECT_EQ(test::ReadFile(folder / c.fileName), c.fileBytes) << c.fileName;
    RegValue raw;
    ASSERT_EQ(key.QueryValue(c.name, raw), kRegOk) << c.name;
    EXPECT_EQ(raw.type, c.type) << c.name;
    EXPECT_EQ(raw.data, c.raw) << c.name;
    EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [&](const RegValueInfo& info) {
      return info.name == c.name && info.type == c.type;
    })) << c.name;
  }
  // Files in the user's hive are private to the owner, mode 0600; the next test expects 0644 in
  // the machine hive.
  EXPECT_EQ((fs::status(folder / ".sz").permissions() & fs::perms::all),
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(RegistryTest, MachineHiveFilesAreReadableByEveryone) {
  RegKey key = CreateKey(RegHive::LocalMachine, "Software\\Quelvar");
  ASSERT_EQ(key.SetString("included_devices", "local;ftp"), kRegOk);
  const auto permissions =
      fs::status(scratch_ / "HKLM/Software/Quelvar/included_devices.sz").permissions();
  EXPECT_EQ(permissions & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write |
                                              fs::perms::group_read | fs::perms::others_read);
}

TEST_F(RegistryTest, SettingAnotherTypeReplacesTheValue) {
  RegKey key = CreateKey(RegHive::CurrentUser, "Software");
  ASSERT_EQ(key.SetString("Mode", "fast"), kRegOk);
  ASSERT_EQ(key.SetDword("MODE", 5), kRegOk);
  // The new type brings a new file, and the old one must go, or the value would exist twice. The
  // name keeps the spelling it was first written with, although the second call used capitals.
  EXPECT_EQ(Listing(scratch_ / "HKCU/Software"), std::set<std::string>{"Mode.dword"});
  std::string text;
  uint32_t number = 0;
  // A value of another type is reported as such, not as missing.
  EXPECT_EQ(key.QueryString("mode", text), kRegUnsupportedType);
  EXPECT_EQ(key.QueryDword("mode", number), kRegOk);
  EXPECT_EQ(number, 5u);
}

TEST_F(RegistryTest, NamesMatchWithoutRegardToCase) {
  RegKey key = CreateKey(RegHive::CurrentUser, "Software\\Quelvar");
  ASSERT_EQ(key.SetString("Skin", "default"), kRegOk);

  RegKey again;
  ASSERT_EQ(again.Open(RegHive::CurrentUser, "SOFTWARE\\quelvar", RegOpenMode::ReadWrite), kRegOk);
  ASSERT_EQ(again.SetString("SKIN", "dark"), kRegOk);
  std::string skin;
  EXPECT_EQ(key.QueryString("skin", skin), kRegOk);
  EXPECT_EQ(skin, "dark");
  // Opening and writing with other capitals must reuse the existing folders and file, so one entry
  // remains at each level, in its first spelling.
  EXPECT_EQ(Listing(scratch_ / "HKCU"), std::set<std::string>{"Software"});
  EXPECT_EQ(Listing(scratch_ / "HKCU/Software"), std::set<std::string>{"Quelvar"});
  EXPECT_EQ(Listing(scratch_ / "HKCU/Software/Quelvar"), std::set<std::string>{"Skin.sz"});

  RegKey software = CreateKey(RegHive::CurrentUser, "software");
  ASSERT_EQ(CreateKey(RegHive::CurrentUser, "Software\\alpha").IsOpen(), true);
  std::vector<std::string> subKeys;
  ASSERT_EQ(software.EnumSubKeys(subKeys), kRegOk);
  // Subkeys are sorted without regard to case. Plain byte order would put "Quelvar" first, because
  // Q is 0x51 and a is 0x61.
  EXPECT_EQ(subKeys, (std::vector<std::string>{"alpha", "Quelvar"}));
}

TEST_F(RegistryTest, ReadOnlyOpenNeverCreates) {
  RegKey key;
  EXPECT_EQ(key.Open(RegHive::ClassesRoot, "CLSID\\{DA22D951-1B81-4495-8937-60D54DE2A453}",
                     RegOpenMode::Read),
            kRegNotFound);
  // WriteExisting allows changes but, like Read, does not create the key.
  EXPECT_EQ(key.Open(RegHive::ClassesRoot, "CLSID", RegOpenMode::WriteExisting), kRegNotFound);
  EXPECT_FALSE(key.IsOpen());
  // Even the hive's own folder must not appear as a side effect of a failed open.
  EXPECT_FALSE(fs::exists(scratch_ / "HKCR"));

  CreateKey(RegHive::ClassesRoot, "CLSID");
  EXPECT_EQ(key.Open(RegHive::ClassesRoot, "CLSID\\{DA22D951-1B81-4495-8937-60D54DE2A453}",
                     RegOpenMode::Read),
            kRegNotFound);
  EXPECT_TRUE(fs::is_empty(scratch_ / "HKCR/CLSID"));

  ASSERT_EQ(key.Open(RegHive::ClassesRoot, "CLSID", RegOpenMode::Read), kRegOk);
  RegKey sub;
  // "x" does not exist, yet the answer is access denied and not "not found": the open mode decides
  // before the name is looked up.
  EXPECT_EQ(key.SetDword("x", 1), kRegAccessDenied);
  EXPECT_EQ(key.DeleteValue("x"), kRegAccessDenied);
  EXPECT_EQ(key.DeleteSubKeyTree("x"), kRegAccessDenied);
  EXPECT_EQ(key.OpenSubKey("x", RegOpenMode::ReadWrite, sub), kRegAccessDenied);
  EXPECT_TRUE(fs::is_empty(scratch_ / "HKCR/CLSID"));
}

TEST_F(RegistryTest, DeleteSubKeyTreeRemovesEverythingBelow) {
  RegKey handler = CreateKey(RegHive::ClassesRoot, "CLSID\\{X}\\InProcServer32");
  ASSERT_EQ(handler.SetString("ThreadingModel", "Apartment"), kRegOk);
  RegKey keep = CreateKey(RegHive::ClassesRoot, "CLSID\\{Y}");
  // An empty path opens the hive itself.
  RegKey root = CreateKey(RegHive::ClassesRoot, "");

  // The path differs in case from the folders on disk and still has to match. The sibling {Y} must
  // survive.
  EXPECT_EQ(root.DeleteSubKeyTree("clsid\\{x}"), kRegOk);
  EXPECT_EQ(Listing(scratch_ / "HKCR/CLSID"), std::set<std::string>{"{Y}"});
  RegKey gone;
  EXPECT_EQ(gone.Open(RegHive::ClassesRoot, "CLSID\\{X}", RegOpenMode::Read), kRegNotFound);
  std::string text;
  EXPECT_EQ(handler.QueryString("ThreadingModel", text), kRegNotFound);  // deleted while open
  EXPECT_EQ(root.DeleteSubKeyTree("CLSID\\{X}"), kRegNotFound);
  EXPECT_EQ(keep.DeleteValue("missing"), kRegNotFound);
}

TEST_F(RegistryTest, HostileNamesAreRefused) {
  RegKey root = CreateKey(RegHive::CurrentUser, "");
  // These would climb out of the hive, contain a slash or a NUL, or have an empty component at the
  // start, end or middle. The explicit length keeps the NUL in the last one.
  const std::string keyPaths[] = {"..",  ".",   "..\\escaped", "a\\..\\..\\escaped",  "a/b",
                                  "\\a", "a\\", "a\\\\b",      std::string("a\0b", 3)};
  for (const std::string& path : keyPaths) {
    RegKey key;
    EXPECT_EQ(key.Open(RegHive::CurrentUser, path, RegOpenMode::ReadWrite), kRegBadPathname)
        << path;
    EXPECT_EQ(root.DeleteSubKeyTree(path), kRegBadPathname) << path;
    EXPECT_FALSE(IsValidRegKeyPath(path)) << path;
  }
  // A bad value name gives a different code from a bad key path: invalid parameter.
  const std::string valueNames[] = {"..", ".", "../escaped", "a/b", std::string("a\0b", 3)};
  for (const std::string& name : valueNames) {
    std::string text;
    EXPECT_EQ(root.SetString(name, "x"), kRegInvalidParameter) << name;
    EXPECT_EQ(root.QueryString(name, text), kRegInvalidParameter) << name;
    EXPECT_EQ(root.DeleteValue(name), kRegInvalidParameter) << name;
  }
  // HKCU was created by opening the root above. A path such as "..\escaped" that got through would
  // show up beside it.
  EXPECT_EQ(Listing(scratch_), std::set<std::string>{"HKCU"});
  EXPECT_TRUE(fs::is_empty(scratch_ / "HKCU"));
}

TEST_F(RegistryTest, SymbolicLinksAreNotFollowed) {
  const fs::path outside = scratch_ / "outside";
  fs::create_directory(outside);
  WriteFile(outside / "secret", "keep");
  RegKey root = CreateKey(RegHive::CurrentUser, "");
  // Both links lead outside the hive, one posing as a key and the other as a string value.
  fs::create_directory_symlink(outside, scratch_ / "HKCU/Link");
  fs::create_symlink(outside / "secret", scratch_ / "HKCU/evil.sz");

  RegKey key;
  EXPECT_EQ(key.Open(RegHive::CurrentUser, "Link", RegOpenMode::Read), kRegNotFound);
  EXPECT_NE(key.Open(RegHive::CurrentUser, "Link", RegOpenMode::ReadWrite), kRegOk);
  std::string text;
  EXPECT_EQ(root.QueryString("evil", text), kRegNotFound);
  // Writing must replace the link itself with a regular file. Writing through it would overwrite
  // "secret", which is checked below.
  ASSERT_EQ(root.SetString("evil", "new"), kRegOk);
  EXPECT_FALSE(fs::is_symlink(scratch_ / "HKCU/evil.sz"));
  EXPECT_EQ(test::ReadFile(outside / "secret"), "keep");
  // The link does not count as a key, so the deletion neither removes it nor reaches the folder
  // behind it.
  EXPECT_EQ(root.DeleteSubKeyTree("Link"), kRegNotFound);
  EXPECT_EQ(Listing(outside), std::set<std::string>{"secret"});
}

TEST_F(RegistryTest, FailedWriteKeepsTheOldValue) {
  RegKey key = CreateKey(RegHive::CurrentUser, "Software");
  const std::vector<uint8_t> old = {1, 2, 3, 4};
  ASSERT_EQ(key.SetBinary("buffer", old), kRegOk);

  // Files may not grow past 16 bytes, so the 64-byte write fails midway.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  rlimit tiny = previous;
  // SIGXFSZ would end the process by default; ignored, it lets the write return an error instead.
  // Lowering just the soft limit allows it to be raised again afterwards.
  tiny.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  const uint32_t code = key.SetBinary("buffer", std::vector<uint8_t>(64, 0xAB));
  // Restored before the checks, so that the limit cannot affect anything written later, such as
  // test output.
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_EQ(code, 223u);
  std::vector<uint8_t> bytes;
  EXPECT_EQ(key.QueryBinary("buffer", bytes), kRegOk);
  EXPECT_EQ(bytes, old);
  // The old value is intact and no partial or temporary file is left beside it.
  EXPECT_EQ(Listing(scratch_ / "HKCU/Software"), std::set<std::string>{"buffer.binary"});
}

TEST_F(RegistryTest, LatestFileWinsAfterAnInterruptedTypeChange) {
  RegKey key = CreateKey(RegHive::CurrentUser, "Software");
  const fs::path folder = scratch_ / "HKCU/Software";
  WriteFile(folder / "x.sz", "old");
  // Two files for one value, as when a type change stops after writing the new file and before
  // removing the old one.
  WriteFile(folder / "x.dword", std::string("\x07\0\0\0", 4));
  WriteFile(folder / ".tmp-0123456789ABCDEF", "partial");
  // Written back to back, the files could carry equal times; ten seconds make the dword clearly
  // the newer.
  fs::last_write_time(folder / "x.sz",
                      fs::last_write_time(folder / "x.dword") - std::chrono::seconds(10));

  uint32_t number = 0;
  EXPECT_EQ(key.QueryDword("x", number), kRegOk);
  EXPECT_EQ(number, 7u);
  std::vector<RegValueInfo> values;
  ASSERT_EQ(key.EnumValues(values), kRegOk);
  // The pair counts as one value, and the temporary file is not listed as a value at all.
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].name, "x");
  EXPECT_EQ(values[0].type, RegType::Dword);

  ASSERT_EQ(key.SetString("x", "new"), kRegOk);
  // The next write settles the conflict by leaving one file for "x". The temporary file stays, as
  // it is not part of this value.
  EXPECT_EQ(Listing(folder), (std::set<std::string>{".tmp-0123456789ABCDEF", "x.sz"}));
}

}  // namespace
}  // namespace qv
