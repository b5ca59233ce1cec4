/*
 * Checks the wrapper around the 7-Zip shared library from two sides. The layout tests compare the
 * interfaces as this program declares them with the library's real vtables, strings and property
 * values, because a mismatch there makes a call land in the wrong function or read the wrong
 * bytes. The other tests pack and unpack buffers in memory, exchange archives with the 7zz program
 * as an independent judge, and try wrong passwords, damaged data and unsuitable libraries.
 * Wherever unpacking has to fail, the output buffer is expected to be empty afterwards.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "platform/SevenZip.h"
#include "platform/SevenZipLibrary.h"
#include "platform/SevenZipStreams.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Files.h"

namespace qv {
namespace {

using namespace sevenzip;
namespace fs = std::filesystem;

// Throws when no library was loaded, so the running test fails with the loader's error text
// instead of using a null pointer. Callers get a reference and own nothing.
const ZipLibrary& Library() {
  const ZipLibrary* library = nullptr;
  const ZipResult result = LoadZipLibrary(library);
  if (!library) throw std::runtime_error(result.error);
  return *library;
}

// "NArchive::NZip::CHandler::Open(IInStream*, ...)" -> "Open(IInStream*, ...)".
std::vector<std::string> Signatures(const void* interfacePointer, size_t count) {
  std::vector<std::string> signatures;
  for (const std::string& name : VtableSlotNames(interfacePointer, count)) {
    const size_t paren = name.find('(');
    // The search runs backwards from the opening parenthesis, so a "::" inside a parameter type is
    // not taken for the end of the class name. A name without "::" is kept whole.
    const size_t colons = name.rfind("::", paren);
    signatures.push_back(colons == std::string::npos ? name : name.substr(colons + 2));
  }
  return signatures;
}

// The vtable of one of the library's own classes, as an object would point at it.
std::vector<std::string> LibraryClassSignatures(const char* vtableSymbol, size_t count) {
  // RTLD_NOLOAD finds the module only if it is in the process already, so Library() has to run
  // first. Otherwise the answer is the one-element "no symbol" list, which shows up in the failed
  // comparison.
  void* module = dlopen(kLibraryPath, RTLD_NOW | RTLD_NOLOAD);
  void** vtable = module ? static_cast<void**>(dlsym(module, vtableSymbol)) : nullptr;
  if (!vtable) return {"no symbol " + std::string(vtableSymbol)};
  void* object = vtable + 2;  // past the offset to top and the type information
  // An interface pointer points at memory whose first word is the vtable pointer. The address of
  // this local variable has that shape, so no real object of the class is needed.
  return Signatures(&object, count);
}

const std::vector<std::string> kUnknownSlots = {"QueryInterface(GUID const&, void**)", "AddRef()",
                                                "Release()"};

// Puts the three base slots first, where every COM interface has them. The slot count asked for
// must include them: ten handler methods and these three make 13.
std::vector<std::string> WithUnknown(std::vector<std::string> slots) {
  slots.insert(slots.begin(), kUnknownSlots.begin(), kUnknownSlots.end());
  return slots;
}

// A virtual call picks its function by position alone, so a method missing, added or moved in a
// declaration would still compile and then call a neighbour. Comparing the signatures in order
// catches that, and changed parameter types too.
TEST(SevenZipLayout, HandlerInterfacesHaveTheDeclaredSlots) {
  ComPtr<IInArchive> handler;
  ASSERT_TRUE(Library().CreateZipArchiveHandler(handler).Succeeded());
  EXPECT_EQ(
      Signatures(handler.get(), 13),
      WithUnknown(
          {"Open(IInStream*, unsigned long const*, IArchiveOpenCallback*)", "Close()",
           "GetNumberOfItems(unsigned int*)",
           "GetProperty(unsigned int, unsigned int, tagPROPVARIANT*)",
           "Extract(unsigned int const*, unsigned int, int, IArchiveExtractCallback*)",
           "GetArchiveProperty(unsigned int, tagPROPVARIANT*)",
           "GetNumberOfProperties(unsigned int*)",
           "GetPropertyInfo(unsigned int, wchar_t**, unsigned int*, unsigned short*)",
           "GetNumberOfArchiveProperties(unsigned int*)",
           "GetArchivePropertyInfo(unsigned int, wchar_t**, unsigned int*, unsigned short*)"}));
  // The same handler object offers its other interfaces through QueryInterface, and each pointer
  // is read for its own slots.
  ComPtr<IOutArchive> writer;
  ASSERT_EQ(handler.QueryInterface(writer), S_OK);
  EXPECT_EQ(
      Signatures(writer.get(), 5),
      WithUnknown({"UpdateItems(ISequentialOutStream*, unsigned int, IArchiveUpdateCallback*)",
                   "GetFileTimeType(unsigned int*)"}));
  ComPtr<ISetProperties> properties;
  ASSERT_EQ(handler.QueryInterface(properties), S_OK);
  EXPECT_EQ(
      Signatures(properties.get(), 4),
      WithUnknown({"SetProperties(wchar_t const* const*, tagPROPVARIANT const*, unsigned int)"}));
}

// Here the calls go the other way: the library calls streams and callbacks that this program
// implements. Its own classes for the same interfaces serve as the pattern, found by their mangled
// vtable symbols.
TEST(SevenZipLayout, LibraryStreamsHaveTheSlotsOurStreamsProvide) {
  struct Case {
    const char* vtable;
    std::vector<std::string> slots;
  } cases[] = {
      {"_ZTV12CBufInStream", WithUnknown({"Read(void*, unsigned int, unsigned int*)",
                                          "Seek(long, unsigned int, unsigned long*)"})},
      {"_ZTV14CTailOutStream",
       WithUnknown({"Write(void const*, unsigned int, unsigned int*)",
                    "Seek(long, unsigned int, unsigned long*)", "SetSize(unsigned long)"})},
      {"_ZTVN8NArchive3N7z22CCryptoGetTextPasswordE",
       WithUnknown({"CryptoGetTextPassword(wchar_t**)"})},
  };
  Library();  // loads the module
  for (const Case& c : cases)
    EXPECT_EQ(LibraryClassSignatures(c.vtable, c.slots.size()), c.slots) << c.vtable;
}

TEST(SevenZipLayout, TextsAreFourByteUnitsFromTheLibraryAllocator) {
  static_assert(sizeof(wchar_t) == 4);
  const std::string text = "a\xF0\x9F\x98\x80z";  // one code point outside the basic plane
  BSTR bstr = Library().AllocString(text);
  ASSERT_NE(bstr, nullptr);
  // The four UTF-8 bytes decode to the single value 0x1F600. With two-byte units it would take a
  // surrogate pair, and index 1 would hold only the first half.
  EXPECT_EQ(bstr[1], static_cast<wchar_t>(0x1F600));
  EXPECT_EQ(Library().StringToUtf8(bstr), text);
  // The string goes back to the library that allocated it.
  Library().FreeString(bstr);
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Compressible text with random runs, so neither LZMA nor storing is trivial.
std::vector<uint8_t> LargeBuffer() {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<uint8_t> data;
  // 3 << 19 is 1,572,864 bytes, or 1.5 MiB. The size is checked before a word is added, so the
  // buffer ends at that size or a few bytes past it.
  while (data.size() < (3u << 19)) {
    const std::string word = "entry " + std::to_string(random() % 5000) + "\n";
    data.insert(data.end(), word.begin(), word.end());
    if (random() % 8 == 0) data.push_back(static_cast<uint8_t>(random()));
  }
  return data;
}

// Uses EXPECT because ASSERT cannot return from a function that has a result. After a failed
// packing the caller goes on with whatever the archive holds.
std::vector<uint8_t> Packed(const std::vector<uint8_t>& data, const std::string& password) {
  std::vector<uint8_t> archive;
  const ZipResult result = ZipSyncBuffer(data, password, archive);
  EXPECT_TRUE(result.Succeeded()) << result.error;
  return archive;
}

// Starts as failed and with empty values, so an early return from ReadItemProperties cannot pass
// for an opened archive.
struct ItemProperties {
  HRESULT opened = E_FAIL;
  PROPVARIANT path{}, size{}, folder{};
};

// The first item's properties as the handler reports them; the caller clears the values.
QV_CALLS_7ZIP ItemProperties ReadItemProperties(const std::vector<uint8_t>& archive) {
  ItemProperties item;
  ComPtr<IInArchive> handler;
  if (!Library().CreateZipArchiveHandler(handler).Succeeded()) return item;
  const std::span<const uint8_t> whole(archive);
  auto stream = MakeComObject<CLocalArchiveSyncBufferInputStream>(ZipBlocks(&whole, 1));
  item.opened = handler->Open(stream.get(), nullptr, nullptr);
  // Compared with S_OK exactly, since S_FALSE counts as a success by its sign although the archive
  // was not opened.
  if (item.opened != S_OK) return item;
  // The three results are not looked at: a value left unfilled keeps type zero and fails the type
  // checks in the test.
  handler->GetProperty(0, kpidPath, &item.path);
  handler->GetProperty(0, kpidSize, &item.size);
  handler->GetProperty(0, kpidIsDir, &item.folder);
  handler->Close();
  return item;
}

TEST(SevenZipLayout, ItemPropertiesComeBackInOurPropVariantLayout) {
  const std::vector<uint8_t> data = Bytes("some bytes to pack");
  ItemProperties item = ReadItemProperties(Packed(data, "pw"));
  ASSERT_EQ(item.opened, S_OK);
  EXPECT_EQ(item.path.vt, VT_BSTR);
  EXPECT_EQ(Library().StringToUtf8(item.path.bstrVal), "syncbuffer");
  EXPECT_EQ(item.size.vt, VT_UI8);
  // This is the unpacked size, 18 bytes for this text, not the space it takes in the archive.
  EXPECT_EQ(item.size.uhVal, data.size());
  EXPECT_EQ(item.folder.vt, VT_BOOL);
  EXPECT_EQ(item.folder.boolVal, VARIANT_FALSE);
  // Only the path owns memory, a library string. The size and the folder flag lie in the value
  // itself and need no release.
  Library().Clear(item.path);
}

// Covers an empty buffer, five bytes and over 1.5 MiB, each with a password and with an empty one.
TEST(SevenZip, RoundTripsBuffersOfAnySize) {
  const std::vector<uint8_t> buffers[] = {{}, Bytes("hello"), LargeBuffer()};
  for (const std::string password : {"s3cret pass", ""}) {
    for (const auto& data : buffers) {
      const std::vector<uint8_t> archive = Packed(data, password);
      std::vector<uint8_t> unpacked;
      const ZipResult result = UnzipSyncBuffer(archive, password, unpacked);
      EXPECT_TRUE(result.Succeeded()) << result.error;
      EXPECT_EQ(unpacked, data) << data.size() << " bytes, password \"" << password << "\"";
    }
  }
}

class TempFolder {
 public:
  fs::path Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    // The stream is a temporary that closes at the end of this statement, so the bytes are on file
    // before the path is returned and another program opens it.
    std::ofstream(path_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path_ / name;
  }
  std::vector<uint8_t> Read(const std::string& name) const {
    const std::string bytes = test::ReadFile(path_ / name);
    return {bytes.begin(), bytes.end()};
  }
  const fs::path& path() const { return path_; }

 private:
  // Must stay declared before path_, which is initialised from it.
  test::ScratchFolder folder_;
  fs::path path_ = folder_.Path();
};

// Runs Debian's 7-Zip program in `folder` and answers its exit status; its output goes to `output`.
int Run7zz(const fs::path& folder, std::vector<std::string> arguments, std::string& output) {
  // By convention the first argument is the program's own name.
  arguments.insert(arguments.begin(), "7zz");
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipeEnds[1], STDOUT_FILENO);
    dup2(pipeEnds[1], STDERR_FILENO);
    close(pipeEnds[0]);
    // The child leaves through _exit, which skips the exit handlers and output buffers copied from
    // the test process. Status 126 means the folder could not be entered, 127 that 7zz could not
    // be started.
    if (chdir(folder.c_str()) != 0) _exit(126);
    // The pointers refer to the strings in `arguments`, which live on until execvp replaces the
    // process.
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execvp("7zz", argv.data());
    _exit(127);
  }
  // As long as the parent holds a write end too, the read loop below would never see the end of
  // the output.
  close(pipeEnds[1]);
  char chunk[4096];
  // The pipe is emptied before waiting for the child; in the other order a child with more output
  // than the pipe holds would block, and both would wait forever.
  for (ssize_t n; (n = read(pipeEnds[0], chunk, sizeof chunk)) > 0;) output.append(chunk, n);
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal has no exit status and gives -1, as a failed pipe does.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SevenZip, PasswordOutsideAsciiIsRefused) {
  // The three bytes put in beforehand show that a refused call empties the output rather than
  // leaving old content.
  std::vector<uint8_t> archive = {1, 2, 3};
  const ZipResult result = ZipSyncBuffer(Bytes("data"), "s3cret \xC3\xA9t\xC3\xA9", archive);
  EXPECT_EQ(result.code, kZipInvalidArgument);
  EXPECT_NE(result.error.find("ASCII"), std::string::npos) << result.error;
  EXPECT_TRUE(archive.empty());
}

TEST(SevenZip, ArchiveIsEncryptedLzmaThatDebians7zipAccepts) {
  const TempFolder folder;
  folder.Write("packed.zip", Packed(LargeBuffer(), "s3cret"));
  std::string output;
  ASSERT_EQ(Run7zz(folder.path(), {"t", "-ps3cret", "packed.zip"}, output), 0) << output;
  EXPECT_NE(output.find("Everything is Ok"), std::string::npos) << output;
  // Run7zz appends, so without this the next search could match text from the run before.
  output.clear();
  ASSERT_EQ(Run7zz(folder.path(), {"l", "-slt", "-ps3cret", "packed.zip"}, output), 0) << output;
  for (const char* line : {"Path = syncbuffer\n", "Encrypted = +\n", "Method = ZipCrypto LZMA:"}) {
    EXPECT_NE(output.find(line), std::string::npos) << line << " in " << output;
  }
  output.clear();
  EXPECT_NE(Run7zz(folder.path(), {"t", "-pwrong", "packed.zip"}, output), 0) << output;
}

TEST(SevenZip, WrongOrMissingPasswordFailsCleanly) {
  const std::vector<uint8_t> archive = Packed(LargeBuffer(), "s3cret");
  // An unrelated password, one that lacks just the last letter, and none at all.
  for (const std::string password : {"wrong", "s3cre", ""}) {
    std::vector<uint8_t> unpacked;
    const ZipResult result = UnzipSyncBuffer(archive, password, unpacked);
    EXPECT_EQ(result.code, kZipWrongPassword) << password << ": " << result.error;
    EXPECT_FALSE(result.error.empty());
    // Error texts may end up in logs, so neither the real password nor the near miss may appear in
    // them.
    for (const std::string secret : {"s3cret", "s3cre"})
      EXPECT_EQ(result.error.find(secret), std::string::npos) << result.error;
    EXPECT_TRUE(unpacked.empty());
  }
}

// The zip cipher checks a password against one byte, so about one wrong
// password in 256 passes the check and fails only in decoding: that is still
// a wrong password, not a plain damaged archive.
TEST(SevenZip, WrongPasswordPastTheCheckByteIsStillAWrongPassword) {
  const std::vector<uint8_t> archive = Packed(Bytes(std::string(2000, 'q') + "tail"), "s3cret");
  // At about one in 256, 2000 attempts let roughly eight passwords past the check byte, enough to
  // reach the decoding failure in practically every run.
  for (int attempt = 0; attempt < 2000; ++attempt) {
    const std::string password = "wrong" + std::to_string(attempt);
    std::vector<uint8_t> unpacked;
    const ZipResult result = UnzipSyncBuffer(archive, password, unpacked);
    ASSERT_EQ(result.code, kZipWrongPassword) << password << ": " << result.error;
    EXPECT_TRUE(unpacked.empty());
  }
}

TEST(SevenZip, DamagedArchiveFailsCleanly) {
  const std::vector<uint8_t> archive = Packed(LargeBuffer(), "s3cret");
  std::vector<uint8_t> flipped = archive;
  // XOR with a nonzero value is sure to change the byte, and the middle of so large an archive
  // lies in the packed data, not in the headers.
  flipped[flipped.size() / 2] ^= 0x5A;
  std::vector<uint8_t> zeroedCentralDirectory = archive;
  // A zip ends with its central directory and a 22-byte end record. One entry with a ten-letter
  // name takes 56 bytes plus any extra fields, so 120 bytes reach into both. The archive must be
  // longer than that, which LargeBuffer ensures.
  std::fill(zeroedCentralDirectory.end() - 120, zeroedCentralDirectory.end(), 0);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"not an archive", Bytes("plain text, no archive at all")},
      {"cut in half", {archive.begin(), archive.begin() + archive.size() / 2}},
      {"one byte changed", flipped},
      {"central directory zeroed", zeroedCentralDirectory},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> unpacked;
    const ZipResult result = UnzipSyncBuffer(c.bytes, "s3cret", unpacked);
    // Only failure as such is required here, not a particular code, because the kinds of damage
    // are noticed at different stages.
    EXPECT_FALSE(result.Succeeded()) << c.what;
    EXPECT_FALSE(result.error.empty()) << c.what;
    EXPECT_TRUE(unpacked.empty()) << c.what;
  }
}

// The accepted case differs from "syncbuffer" in its capitals, so the entry name is matched
// without regard to case. A second entry makes the archive unacceptable even though the right one
// is there.
TEST(SevenZip, OnlyArchivesOfTheOneEntryAreUnpacked) {
  struct Case {
    std::vector<std::string> files;
    int32_t code;
  } cases[] = {
      {{"SyncBuffer"}, 0},
      {{"syncbuffer", "other"}, kZipBadFormat},
      {{"other"}, kZipBadFormat},
  };
  for (const Case& c : cases) {
    const TempFolder folder;
    std::vector<std::string> arguments = {"a", "-tzip", "-pkey", "made.zip"};
    for (const std::string& file : c.files) {
      folder.Write(file, Bytes("content of " + file));
      arguments.push_back(file);
    }
    std::string output;
    ASSERT_EQ(Run7zz(folder.path(), arguments, output), 0) << output;
    std::vector<uint8_t> unpacked;
    const ZipResult result = UnzipSyncBuffer(folder.Read("made.zip"), "key", unpacked);
    EXPECT_EQ(result.code, c.code) << c.files[0] << ": " << result.error;
    EXPECT_EQ(unpacked, c.code == 0 ? Bytes("content of " + c.files[0]) : std::vector<uint8_t>());
  }
}

// The first path cannot be loaded at all; the second loads but lacks the library's entry function.
// Both give the same code, so the text has to tell which it was.
TEST(SevenZip, MissingOrForeignLibraryGivesAClearError) {
  struct Case {
    std::string path;
    const char* mentions;
  } cases[] = {
      {"/nonexistent/7z.so", "/nonexistent/7z.so"},
      {"libc.so.6", "CreateObject"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ZipLibrary> library;
    const ZipResult result = ZipLibrary::Open(c.path, library);
    EXPECT_EQ(result.code, kZipLibraryMissing) << c.path;
    EXPECT_NE(result.error.find(c.mentions), std::string::npos) << result.error;
    EXPECT_EQ(library, nullptr);
  }
}

}  // namespace
}  // namespace qv
