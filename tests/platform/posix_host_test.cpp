#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "platform/headless/headless.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_system.h"

namespace lumivale {
namespace {

TEST(PosixHost, SystemSettingComesFromTheSettingsFile) {
  QHeadlessHost scratch; // only for its temporary folder
  std::string file = scratch.TempFolder() + "/system.ini";
  std::ofstream(file) << "[Software\\Lumivale]\nBaseFolder = /srv/photos \nEmpty=\n";
  setenv("LUMIVALE_SYSTEM_SETTINGS", file.c_str(), 1);
  QPosixSystem host;
  std::string v = "unchanged";
  ASSERT_TRUE(host.ReadSystemString("software\\lumivale", "basefolder", v));
  EXPECT_EQ(v, "/srv/photos");
  ASSERT_TRUE(host.ReadSystemString("Software\\Lumivale", "Empty", v));
  EXPECT_EQ(v, "");
  v = "unchanged";
  EXPECT_FALSE(host.ReadSystemString("Software\\Lumivale", "Missing", v));
  EXPECT_FALSE(host.ReadSystemString("Software\\Other", "BaseFolder", v));
  setenv("LUMIVALE_SYSTEM_SETTINGS", (file + ".none").c_str(), 1);
  EXPECT_FALSE(host.ReadSystemString("Software\\Lumivale", "BaseFolder", v));
  EXPECT_EQ(v, "unchanged");
  unsetenv("LUMIVALE_SYSTEM_SETTINGS");
}

TEST(PosixHost, InstanceMarkerLivesWhileItsHolderKeepsIt) {
  QHeadlessHost scratch; // its temporary folder holds the lock files
  const char* old = getenv("XDG_RUNTIME_DIR");
  std::string saved = old ? old : "";
  setenv("XDG_RUNTIME_DIR", scratch.TempFolder().c_str(), 1);
  QPosixSystem host;
  std::string name = "TEST_MARKER";
  EXPECT_EQ(host.OpenInstanceMarker(name), 0u);
  uintptr_t m = host.CreateInstanceMarker(name);
  ASSERT_NE(m, 0u);
  uintptr_t probe = host.OpenInstanceMarker(name);
  EXPECT_NE(probe, 0u);
  host.CloseInstanceMarker(probe);
  host.CloseInstanceMarker(m);
  EXPECT_EQ(host.OpenInstanceMarker(name), 0u);
  if (old)
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
}

TEST(PosixHost, ShortPathIsThePathOfSomethingThatExists) {
  QPosixClock host;
  std::string s = "unchanged";
  EXPECT_TRUE(host.ShortPathName("/tmp", s));
  EXPECT_EQ(s, "/tmp");
  s = "unchanged";
  EXPECT_FALSE(host.ShortPathName("/no/such/file", s));
  EXPECT_EQ(s, "unchanged");
  // The command line leaves out the program path (which holds '/').
  EXPECT_EQ(host.CommandLine().find(host.ProgramPath()), std::string::npos);
}

} // namespace
} // namespace lumivale
