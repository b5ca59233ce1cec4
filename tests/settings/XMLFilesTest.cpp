/*
 * Saves object trees to real files, loads them back and looks at what is left on disk. Each test
 * works in the scratch folder of the fixture, which also sets up a scratch key file and gathers
 * errors. The failure tests put an old file in place first, make the save break off partway, then
 * check that the old text is intact and no extra file stays behind. SampleWithSecret and
 * ExpectSample are the two ends of the round trip.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "XMLTestSupport.h"
#include "framework/values/DaUTF8String.h"
#include "settings/documents/SettingsFormat.h"
#include "settings/documents/XMLFiles.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchKeyFile.h"
#include "tests/support/ScratchStores.h"

namespace fs = std::filesystem;

namespace {

// The mask drops the file type bits that st_mode also carries. If stat fails, the test is marked
// failed and the zeroed struct gives 0.
unsigned PermissionsOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0);
  return info.st_mode & 0777;
}

size_t EntriesIn(const fs::path& folder) {
  return std::distance(fs::directory_iterator(folder), {});
}

// The name holds a newline and a tab because XML parsers turn these into spaces in an attribute
// value unless they are written as character references.
CTTPtr<CXmlSample> SampleWithSecret() {
  CTTPtr<CXmlSample> sample = MakeNewObject<CXmlSample>();
  sample->LSet(m_nCount, 17);
  sample->LSet(m_sName, DaValue(NewStringWith("line one\nline\ttwo")));
  sample->LSet(m_sPassword, DaValue(NewStringWith("hunter2")));
  return sample;
}

// A failed ASSERT leaves only this helper; the calling test goes on.
void ExpectSample(const DaValue& value) {
  auto* sample = dynamic_cast<CXmlSample*>(value.GetPtr());
  ASSERT_NE(sample, nullptr);
  EXPECT_EQ(sample->m_nCount, 17);
  EXPECT_EQ(TextOfString(sample->GetMember(m_sName)), "line one\nline\ttwo");
  EXPECT_EQ(TextOfString(sample->GetMember(m_sPassword)), "hunter2");
}

}  // namespace

class XMLFilesTest : public qv::test::ScratchKeyFile {
 protected:
  qv::test::ScratchStores scratch_;
  ScopedErrorContext errors_;
};

TEST_F(XMLFilesTest, FilesOfEveryPackingReadBack) {
  const DaValue tree{CSPtr(SampleWithSecret())};
  for (const int packing : {qv::kPlainPacking, qv::kScrambledXmlPacking, qv::kZpxPacking}) {
    SCOPED_TRACE(packing);
    const fs::path file =
        scratch_.Root() / ("default settings " + std::to_string(packing) + ".xml");
    ASSERT_TRUE(qv::SaveObjectTreeToFile(file, tree, packing));
    EXPECT_EQ(PermissionsOf(file), 0600u);
    // Plain packing makes this check count: there the file is readable XML, so the password must
    // already be in another form inside the document.
    EXPECT_EQ(qv::test::ReadFile(file).find("hunter2"), std::string::npos);
    EXPECT_EQ(XmllintAccepts(file), packing == qv::kPlainPacking);
    DaValue read;
    ASSERT_TRUE(qv::LoadObjectTreeFromFile(file, read, qv::DocumentSource::OwnFile));
    ExpectSample(read);
  }
  // One file for each packing; a temporary file left by saving would raise the count.
  EXPECT_EQ(EntriesIn(scratch_.Root()), 3u);
  EXPECT_FALSE(errors_.HasError());
}

TEST_F(XMLFilesTest, AReplacedFileKeepsItsPermissions) {
  const fs::path file = scratch_.Root() / "default profile.xml";
  ASSERT_TRUE(qv::SaveObjectTreeToFile(file, DaValue(CSPtr(MakeNewObject<CUnivList>())),
                                       qv::kPlainPacking));
  // New files get 0600, so 0640 can only survive if saving carries over the mode of the file it
  // replaces.
  fs::permissions(file, fs::perms(0640));
  ASSERT_TRUE(
      qv::SaveObjectTreeToFile(file, DaValue(CSPtr(SampleWithSecret())), qv::kScrambledXmlPacking));
  EXPECT_EQ(PermissionsOf(file), 0640u);
  DaValue read;
  ASSERT_TRUE(qv::LoadObjectTreeFromFile(file, read, qv::DocumentSource::OwnFile));
  ExpectSample(read);
}

TEST_F(XMLFilesTest, ADocumentFailingMidwayLeavesTheOldFile) {
  const fs::path file = scratch_.Root() / "default settings.xml";
  std::ofstream(file) << "previous settings";
  CTTPtr<CUnivList> list = MakeNewObject<CUnivList>();
  // About 3 MB of good text comes before the last item, a control character XML 1.0 cannot hold,
  // so the save fails after much of the document has been produced.
  for (int i = 0; i < 3000; ++i)
    list->AddTail(DaValue(CSPtr(NewDaUTF8String(std::string(1000, 'a')))));
  list->AddTail(DaValue(CSPtr(NewDaUTF8String(std::string("\x02", 1)))));
  EXPECT_FALSE(qv::SaveObjectTreeToFile(file, DaValue(CSPtr(list)), qv::kPlainPacking));
  EXPECT_EQ(qv::test::ReadFile(file), "previous settings");
  EXPECT_EQ(EntriesIn(scratch_.Root()), 1u);
  EXPECT_TRUE(errors_.HasError());
}

TEST_F(XMLFilesTest, AWriteFailingMidwayLeavesTheOldFile) {
  const fs::path file = scratch_.Root() / "default profile.xml";
  std::ofstream(file) << "previous profile";
  CTTPtr<CUnivList> list = MakeNewObject<CUnivList>();
  for (int i = 0; i < 200; ++i)
    list->AddTail(DaValue(CSPtr(NewDaUTF8String(std::string(1000, 'b')))));

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Writing past the size limit raises SIGXFSZ, which ends the process by default. Once it is
  // ignored, the write fails with an error that the code under test can handle.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // The list holds 200,000 bytes of text against a limit of 65,536. Only the soft limit is
  // lowered, so it can be raised again without privileges.
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool saved_ok =
      qv::SaveObjectTreeToFile(file, DaValue(CSPtr(list)), qv::kScrambledXmlPacking);
  // Both settings apply to the whole process, so they are put back before any check can leave the
  // test or write output.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_FALSE(saved_ok);
  EXPECT_EQ(qv::test::ReadFile(file), "previous profile");
  EXPECT_EQ(EntriesIn(scratch_.Root()), 1u);
  EXPECT_EQ(errors_.ErrorTexts().size(), 1u);  // the file's failure, told once
}

TEST_F(XMLFilesTest, LoadingRefusals) {
  DaValue read;
  // A file that does not exist is a plain false with no error recorded, unlike the refusal below.
  EXPECT_FALSE(qv::LoadObjectTreeFromFile(scratch_.Root() / "missing.xml", read,
                                          qv::DocumentSource::OwnFile));
  EXPECT_FALSE(errors_.HasError());

  const fs::path imported = scratch_.Root() / "imported.xml";
  ASSERT_TRUE(
      qv::SaveObjectTreeToFile(imported, DaValue(CSPtr(SampleWithSecret())), qv::kPlainPacking));
  EXPECT_FALSE(qv::LoadObjectTreeFromFile(imported, read, qv::DocumentSource::Outside));
  EXPECT_FALSE(read.IsNotNull());
  EXPECT_TRUE(HasErrorCode(errors_, E_WRONG_FILE_FORMAT));
}
