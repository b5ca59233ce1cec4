// The splash: its minimum time on an injected clock, its silent failures,
// and under a virtual display the picture itself, centred on the screen.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <bit>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "InstanceTestSupport.h"
#include "app/Splash.h"
#include "platform/Process.h"
#include "tests/app/StartupWorld.h"
#include "tests/support/Programs.h"
#include "tests/support/ServerProcess.h"
// Last: Xlib defines None, Status, Bool, True and False as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uint64_t kMs = 10'000;  // 100-nanosecond units

struct FakeSplash {
  static inline bool opens = true;
  static inline int open = 0;
  static inline std::string picture;
};

class FakeSplashWindow final : public ISplashWindow {
 public:
  ~FakeSplashWindow() override { --FakeSplash::open; }
  bool Open(const std::string& picture) override {
    ++FakeSplash::open;
    FakeSplash::picture = picture;
    return FakeSplash::opens;
  }
};

class Splash : public StartupWorld {
 protected:
  Splash() {
    FakeSplash::opens = true;
    FakeSplash::open = 0;
    m_Previous = qv::SetSplashWindowFactory(
        [] { return std::unique_ptr<ISplashWindow>(new FakeSplashWindow()); });
  }
  ~Splash() override {
    SetGlobalObject(CSplashWindowFunc::ClassKey(), DaValue());
    qv::SetSplashWindowFactory(m_Previous);
  }
  bool IsUp() const { return FakeSplash::open == 1; }

  qv::SplashWindowFactory m_Previous = nullptr;
};

TEST_F(Splash, TheProfileWindowAfterHalfASecondKeepsItUpForTheRestOfTwoSeconds) {
  OpenSplashWindow();
  ASSERT_TRUE(IsUp());
  EXPECT_EQ(FakeSplash::picture, std::string(QUELVAR_STAGE_DIR) + "/startpicture.png");
  Advance(500 * kMs);
  CloseSplashWindow();
  EXPECT_TRUE(IsUp());
  Advance(1499 * kMs);
  EXPECT_TRUE(IsUp());
  Advance(1 * kMs);
  EXPECT_FALSE(IsUp());
  EXPECT_EQ(FakeSplash::open, 0);
  EXPECT_TRUE(LookupGlobalObject(CSplashWindowFunc::ClassKey()).IsInteger());
}

TEST_F(Splash, TheProfileWindowAfterThreeSecondsClosesItAtOnce) {
  OpenSplashWindow();
  Advance(3000 * kMs);
  CloseSplashWindow();
  EXPECT_FALSE(IsUp());
}

TEST_F(Splash, ASecondCloseWhileTheTimerRunsClosesItAtOnce) {
  OpenSplashWindow();
  CloseSplashWindow();
  EXPECT_TRUE(IsUp());
  CloseSplashWindow();
  EXPECT_FALSE(IsUp());
  Advance(2000 * kMs);  // the timer of the closed splash does nothing
  EXPECT_FALSE(IsUp());
}

TEST_F(Splash, APictureThatCannotBeShownGivesNoSplashAndNoMessage) {
  FakeSplash::opens = false;
  OpenSplashWindow();
  EXPECT_EQ(FakeSplash::open, 0);
  EXPECT_FALSE(LookupGlobalObject(CSplashWindowFunc::ClassKey()).IsNotNull());
  CloseSplashWindow();
  EXPECT_TRUE(m_Boxes.shown.empty());
}

TEST_F(Splash, WithoutADisplayTheDesktopGivesNoSplash) {
  qv::SetSplashWindowFactory(nullptr);
  m_Home.Set("DISPLAY", std::nullopt);
  m_Home.Set("WAYLAND_DISPLAY", std::nullopt);
  OpenSplashWindow();
  EXPECT_FALSE(LookupGlobalObject(CSplashWindowFunc::ClassKey()).IsNotNull());
  EXPECT_TRUE(m_Boxes.shown.empty());
}

// What the screen of a display shows, read in this process: the splash is
// up for two seconds, and a screenshot program started under a busy machine
// can take as long as that to grab and save one.
class Screen {
 public:
  explicit Screen(const std::string& name) : display_(XOpenDisplay(name.c_str())) {}
  ~Screen() {
    if (display_) XCloseDisplay(display_);
  }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  struct Picture {
    struct Destroy {
      void operator()(XImage* taken) const { XDestroyImage(taken); }
    };
    std::unique_ptr<XImage, Destroy> image;
    // "#rrggbb"; empty for a picture not taken.
    std::string ColourAt(int x, int y) const {
      if (!image) return "";
      const unsigned long pixel = XGetPixel(image.get(), x, y);
      char colour[8];
      std::snprintf(colour, sizeof colour, "#%02lx%02lx%02lx", Channel(pixel, image->red_mask),
                    Channel(pixel, image->green_mask), Channel(pixel, image->blue_mask));
      return colour;
    }

   private:
    static unsigned long Channel(unsigned long pixel, unsigned long mask) {
      return mask ? (pixel & mask) >> std::countr_zero(mask) : 0;
    }
  };

  Picture Take() const {
    Picture picture;
    if (!display_) return picture;
    const int screen = DefaultScreen(display_);
    picture.image.reset(XGetImage(display_, RootWindow(display_, screen), 0, 0,
                                  static_cast<unsigned>(DisplayWidth(display_, screen)),
                                  static_cast<unsigned>(DisplayHeight(display_, screen)),
                                  AllPlanes, ZPixmap));
    return picture;
  }

 private:
  Display* display_;
};

TEST(SplashOnADisplay, TheScreenShowsTheFixturePictureCentred) {
  if (!HasProgram("convert")) GTEST_SKIP() << "imagemagick is not installed";
  const VirtualDisplay display;
  if (!display.IsRunning()) GTEST_SKIP() << display.SkipReason();
  ScratchInstanceHome home;
  home.Set("DISPLAY", display.Name());
  home.Set("WAYLAND_DISPLAY", std::nullopt);
  home.Set("NO_AT_BRIDGE", "1");
  home.Set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home / "no-bus"));
  const std::string install = home / "install";
  fs::create_directories(install + "/bin");
  fs::create_hard_link(QUELVAR_START_HELPER, install + "/bin/start_helper");
  fs::copy(QUELVAR_STAGE_DIR "/Languages", install + "/Languages", fs::copy_options::recursive);
  // The profile window comes with the start: its page is there, and no
  // browser is started on the test's screen.
  fs::copy(QUELVAR_STAGE_DIR "/skins", install + "/skins", fs::copy_options::recursive);
  home.Set("QUELVAR_BROWSER", "true");
  // A red picture of 200 by 100 on the black screen of 640 by 480.
  ASSERT_EQ(
      RunProgram({"convert", "-size", "200x100", "xc:#ff0000", install + "/startpicture.png"}), 0);

  qv::ProcessId process = 0;
  ASSERT_EQ(qv::StartProcess({install + "/bin/start_helper", "profile"}, process), 0u);
  const Screen screen(display.Name());
  Screen::Picture seen;
  bool shown = false;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!shown && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(25ms);
    seen = screen.Take();
    shown = seen.ColourAt(320, 240) == "#ff0000";
  }
  kill(static_cast<pid_t>(process), SIGTERM);
  waitpid(static_cast<pid_t>(process), nullptr, 0);
  ASSERT_TRUE(shown) << "the picture never appeared at the centre";
  EXPECT_EQ(seen.ColourAt(221, 191), "#ff0000");
  EXPECT_EQ(seen.ColourAt(418, 288), "#ff0000");
  EXPECT_NE(seen.ColourAt(218, 240), "#ff0000");
  EXPECT_NE(seen.ColourAt(320, 188), "#ff0000");
}

}  // namespace
}  // namespace qv::test
