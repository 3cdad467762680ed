#include "x11/x11_fixture.h"

#include <cstdlib>
#include <memory>

#include "support/environment.h"
#include "support/fixtures.h"

namespace lumivale::testing {

namespace {

class QXvfbEnvironment : public ::testing::Environment {
public:
  int Pid = -1;
  QX11Host Host;
  bool Ready = false;
  std::unique_ptr<QScratchDir> Home;
  std::unique_ptr<QScopedEnvironment> Environment;

  void SetUp() override {
    // The tests' dialogs and the programs they start keep their files (the
    // dialog toolkit's preferences, any settings) in a scratch home: the
    // user's own home stays as it was.
    Home = std::make_unique<QScratchDir>();
    Environment = std::make_unique<QScopedEnvironment>();
    Environment->Set("HOME", Home->Root());
    for (const char* folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
      Environment->Unset(folder);
    std::string screen = std::to_string(ScreenW) + "x" + std::to_string(ScreenH) + "x24";
    std::string display = StartXvfb(screen, Pid);
    ASSERT_FALSE(display.empty()) << "Xvfb could not be started: install it with tools/setup.sh";
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("XSCREENSAVER_WINDOW");
    // The programs started here are to find this server, not a Wayland
    // compositor of the session the tests run in.
    unsetenv("WAYLAND_DISPLAY");
    ASSERT_TRUE(Host.Open(display.c_str())) << "cannot connect to Xvfb on " << display;
    SetHost(&Host);
    Ready = true;
  }

  void TearDown() override {
    SetHost(nullptr);
    Host.Close();
    StopXvfb(Pid);
    Environment.reset();
    Home.reset();
  }
};

// Registered during static initialization, before the tests run; gtest owns the object and deletes
// it.
QXvfbEnvironment* environment =
    static_cast<QXvfbEnvironment*>(::testing::AddGlobalTestEnvironment(new QXvfbEnvironment));

} // namespace

QX11Host& TestHost() {
  return environment->Host;
}

} // namespace lumivale::testing
