/*
 * Checks how instances of one user find each other through a shared block backed by a file, and
 * how command lines pass through it. Several CSingleInstance objects in one process stand for
 * separate starts. The tests compare what the objects report with the raw bytes of the block file,
 * so they fix its layout as well as its behaviour. Creating the objects comes first, then
 * publishing the window, and lines wait until a call marks the block ready.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "InstanceTestSupport.h"
#include "app/SingleInstance.h"
#include "platform/Process.h"
#include "platform/Text.h"

namespace {

using Block = CInstanceSharedBlock;
using Received = std::vector<std::pair<std::string, bool>>;

std::string UserName() { return getpwuid(geteuid())->pw_name; }

class SingleInstanceTest : public testing::Test {
 protected:
  std::string BlockFile() const {
    return home_.RuntimeFolder() + "/" + UserName() + "_QuelvarSharedData";
  }
  // The instance's lines go to received_.
  void Record(CSingleInstance& instance) {
    // The handler keeps a pointer to the fixture, so the instance must not deliver lines after the
    // fixture is gone.
    instance.SetCommandLineHandler(
        [this](const std::string& line, bool ownLine) { received_.emplace_back(line, ownLine); });
  }

  ScratchInstanceHome home_;
  Received received_;
};

TEST_F(SingleInstanceTest, UserObjectNamesBeginWithTheUsersName) {
  EXPECT_EQ(MakeUserObjectName("QuelvarMutex"), UserName() + "_QuelvarMutex");
}

TEST_F(SingleInstanceTest, TheFirstInstanceMakesAZeroedBlockThatLaterOnesShare) {
  // The filler is not zero, so the comparison below fails if any old byte survives the creation.
  qv::test::WriteFile(BlockFile(), std::string(Block::kSize, '\x55'));  // left by a crashed owner
  CSingleInstance first;
  first.LockSharedMemory();
  ASSERT_TRUE(first.CreateInstanceObjects());
  EXPECT_FALSE(first.CreateInstanceObjects());  // it has its block already
  std::string expected(Block::kSize, '\0');
  // The block starts with its own size, low byte first, and everything after these two bytes is
  // still zero at this point.
  expected[0] = static_cast<char>(Block::kSize & 0xFF);
  expected[1] = static_cast<char>(Block::kSize >> 8);
  EXPECT_EQ(BlockFileBytes(BlockFile()), expected);
  first.PublishWindow();
  first.UnlockSharedMemory();
  // The published window is the process id, stored as eight bytes.
  EXPECT_EQ(LittleEndianAt(BlockFileBytes(BlockFile()), Block::kWindowOffset, 8),
            static_cast<uint64_t>(getpid()));

  CSingleInstance second;
  second.LockSharedMemory();
  EXPECT_FALSE(second.CreateInstanceObjects());
  EXPECT_EQ(second.PublishedWindow(), getpid());
  second.UnlockSharedMemory();
  second.UnlockSharedMemory();  // a second release is harmless

  first.Close();
  // The second instance still has the block, so it sees the first one's withdrawal there.
  EXPECT_EQ(second.PublishedWindow(), 0);  // withdrawn
  CSingleInstance third;
  EXPECT_TRUE(third.CreateInstanceObjects());  // nobody holds the instance mutex now
}

TEST_F(SingleInstanceTest, LinesWaitInTheBlockUntilItIsReadyAndAreTakenOutInOrder) {
  CSingleInstance first;
  Record(first);
  ASSERT_TRUE(first.CreateInstanceObjects());
  first.PublishWindow();
  CSingleInstance second;
  ASSERT_FALSE(second.CreateInstanceObjects());
  // A result of 1 means the line was taken, not that it was carried out: the last argument is 0
  // and the block is not ready, so nothing reaches the handler yet.
  EXPECT_EQ(second.SendCommandLineToInstance("s \"Jöb A\"", getpid(), 0), 1);
  EXPECT_EQ(second.SendCommandLineToInstance("m", getpid(), 0), 1);
  EXPECT_TRUE(received_.empty());

  const std::string bytes = BlockFileBytes(BlockFile());
  const std::string text = Utf16Bytes(u"s \"Jöb A\"") + Utf16Bytes(u"m");
  // The count is in UTF-16 units and includes a closing zero for each line: 9 + 1 for the first
  // and 1 + 1 for "m" make 12.
  EXPECT_EQ(LittleEndianAt(bytes, Block::kUsedOffset, 4), text.size() / 2);
  EXPECT_EQ(LittleEndianAt(bytes, Block::kReadyOffset, 4), 0u);
  EXPECT_EQ(bytes.substr(Block::kTextOffset, text.size()), text);

  // The last argument 1 makes the block ready and empties it, with this line queued behind the two
  // waiting ones. The flag is true only for the first line taken out, whoever sent it, so "own"
  // gets false here.
  EXPECT_EQ(first.SendCommandLineToInstance("own", 0, 1), 1);
  EXPECT_EQ(received_, (Received{{"s \"Jöb A\"", true}, {"m", false}, {"own", false}}));
  const std::string after = BlockFileBytes(BlockFile());
  EXPECT_EQ(LittleEndianAt(after, Block::kUsedOffset, 4), 0u);
  EXPECT_EQ(LittleEndianAt(after, Block::kReadyOffset, 4), 1u);
  // The text area is wiped as well as its count, up to the end of the block.
  EXPECT_EQ(after.substr(Block::kTextOffset), std::string(Block::kTextUnits * 2, '\0'));

  EXPECT_EQ(first.SendCommandLineToInstance("later", 0, 0), 1);  // ready: carried out at once
  EXPECT_EQ(received_.back(), (std::pair<std::string, bool>{"later", false}));
}

// The area holds 2048 units with the closing zero: 2047 + 1 fits, 2048 + 1 does not. The length
// counts UTF-16 units, not UTF-8 bytes, so 2045 letters and an emoji also come to 2047.
TEST_F(SingleInstanceTest, ALineThatFillsTheTextAreaFitsAndOneUnitMoreIsDroppedWhole) {
  struct Case {
    std::string line;
    int queued;
  } cases[] = {
      {std::string(2047, 'x'), 1},
      {std::string(2048, 'x'), 0},
      {std::string(2045, 'x') + "\xF0\x9F\x98\x80", 1},  // two units for the emoji: 2047
      {std::string(2046, 'x') + "\xF0\x9F\x98\x80", 0},
      {std::string(2046, 'x') + "\xC3\xA9", 1},  // é is one unit
  };
  for (const Case& c : cases) {
    // Each case needs an empty block; the previous instance has gone out of scope by then, so this
    // one can become the first again.
    CSingleInstance first;
    ASSERT_TRUE(first.CreateInstanceObjects());
    EXPECT_EQ(first.SendCommandLineToInstance(c.line, 0, 0), c.queued) << qv::Utf16Length(c.line);
    const std::string bytes = BlockFileBytes(BlockFile());
    EXPECT_EQ(LittleEndianAt(bytes, Block::kUsedOffset, 4),
              c.queued ? qv::Utf16Length(c.line) + 1 : 0);
    // Even an empty line needs one unit for its closing zero, so it shows whether the area is
    // exactly full or still untouched.
    EXPECT_EQ(first.SendCommandLineToInstance("", 0, 0), c.queued ? 0 : 1);  // no room left
  }
}

TEST_F(SingleInstanceTest, PlantedLinksAreNeverFollowed) {
  const std::string target = home_ / "target";
  qv::test::WriteFile(target, "keep");
  std::filesystem::create_symlink(target, BlockFile());
  std::filesystem::create_symlink(target,
                                  home_.RuntimeFolder() + "/" + UserName() + "_QuelvarWindow");
  CSingleInstance first;
  Record(first);
  // No block can be shared: the instance works on a private one.
  ASSERT_TRUE(first.CreateInstanceObjects());
  first.PublishWindow();
  EXPECT_EQ(first.PublishedWindow(), getpid());
  // The private block takes the same path: the line is the first one out, so its flag is true.
  EXPECT_EQ(first.SendCommandLineToInstance("own", 0, 1), 1);
  EXPECT_EQ(received_, (Received{{"own", true}}));
  // Closing comes before the checks so that they cover the clean-up too: it must neither change
  // the target nor remove the link.
  first.Close();
  EXPECT_EQ(qv::test::ReadFile(target), "keep");
  EXPECT_TRUE(std::filesystem::is_symlink(BlockFile()));
}

TEST_F(SingleInstanceTest, ARuntimeFolderOthersMayEnterIsPassedOverForTheTemporaryFolder) {
  // Mode 0755 lets group and others enter, which is enough for the folder to be refused. The block
  // then goes to a folder named after the numeric user id, while its file name keeps the user's
  // name.
  chmod(home_.RuntimeFolder().c_str(), 0755);
  CSingleInstance first;
  ASSERT_TRUE(first.CreateInstanceObjects());
  EXPECT_FALSE(std::filesystem::exists(BlockFile()));
  EXPECT_TRUE(std::filesystem::exists(home_.TempFolder() + "/quelvar-" + std::to_string(geteuid()) +
                                      "/" + UserName() + "_QuelvarSharedData"));
}

}  // namespace
