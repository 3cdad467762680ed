#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/desktop/headless/headless.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_system.h"
#include "support/child.h"
#include "support/fixtures.h"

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

// Where the root is no mount point of the process (a chroot, some
// containers) and there is no /proc, the mount table names nothing; the
// file system is still known.
TEST(PosixHost, TheFileSystemIsKnownAlsoWhereTheRootIsNoMountPoint) {
  QPosixSystem host;
  EXPECT_FALSE(host.FileSystemName("/").empty());
  EXPECT_EQ(host.FileSystemName("/no/such/path"), "");
  testing::QScratchDir root;
  const int code = testing::InChild([&] {
    // Without the privilege, in a user namespace of its own.
    if (chroot(root.Root().c_str()) != 0 &&
        (unshare(CLONE_NEWUSER) != 0 || chroot(root.Root().c_str()) != 0))
      return 77;
    if (chdir("/") != 0 || access("/proc/self/mountinfo", F_OK) == 0) return 78;
    return QPosixSystem().FileSystemName("/").empty() ? 1 : 0;
  });
  if (code == 77) GTEST_SKIP() << "this user may not change the root folder";
  EXPECT_EQ(code, 0);
}

TEST(PosixHost, ACloseSignalEndsAWaitForCloseRequestsAtOnce) {
  QPosixSystem host;
  host.InstallCloseRequests();
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(host.WaitCloseRequest(100));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  // Another process sends the signal while the wait runs.
  const pid_t self = getpid();
  const pid_t sender = fork();
  if (sender == 0) {
    usleep(200000);
    kill(self, SIGTERM);
    _exit(0);
  }
  start = std::chrono::steady_clock::now();
  EXPECT_TRUE(host.WaitCloseRequest(20000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  waitpid(sender, nullptr, 0);
  // The request stays for its taker, once.
  EXPECT_TRUE(host.WaitCloseRequest(0));
  EXPECT_TRUE(host.TakeCloseRequest());
  EXPECT_FALSE(host.TakeCloseRequest());
  EXPECT_FALSE(host.WaitCloseRequest(10));
  host.RemoveCloseRequests();
}

TEST(PosixHost, TheAddressOpenerRunsDetachedAndIsNeverWaitedFor) {
  // A desktop opener that waits for its browser: it records its arguments
  // and its process id, then sleeps.
  QHeadlessHost scratch; // only for its temporary folder
  const std::string folder = scratch.TempFolder();
  const std::string record = folder + "/opened";
  std::ofstream(folder + "/xdg-open")
      << "#!/bin/sh\n"
      << "printf '%s\\n%s\\n%s\\n' \"$$\" \"$#\" \"$1\" > '" << record << ".new'\n"
      << "mv '" << record << ".new' '" << record << "'\n"
      << "exec sleep 30\n";
  ::chmod((folder + "/xdg-open").c_str(), 0755);
  const char* oldPath = getenv("PATH");
  const std::string saved = oldPath ? oldPath : "";
  setenv("PATH", (folder + ":" + saved).c_str(), 1);
  QPosixSystem host;
  // Nothing in the address is a shell's business.
  const std::string address = "https://example.org/a b?x=1&y=$(touch " + folder + "/pwned)";
  const auto start = std::chrono::steady_clock::now();
  const bool opened = host.OpenAddress(address);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(opened);
  EXPECT_LT(took, std::chrono::seconds(2)) << "the opener was waited for";
  // No child stays behind, running or as a zombie: the opener belongs to no
  // one here.
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  std::string pid, count, argument;
  for (int i = 0; i < 100 && pid.empty(); ++i) {
    std::ifstream in(record);
    std::getline(in, pid);
    std::getline(in, count);
    std::getline(in, argument);
    if (pid.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(count, "1");
  EXPECT_EQ(argument, address);
  EXPECT_NE(access((folder + "/pwned").c_str(), F_OK), 0);
  // The opener is still running (it was not ended with the call); the test
  // ends it.
  ASSERT_FALSE(pid.empty());
  EXPECT_EQ(kill(pid_t(std::stol(pid)), SIGTERM), 0);

  // Without an opener on the path nothing can be started.
  setenv("PATH", (folder + "/none").c_str(), 1);
  EXPECT_FALSE(host.OpenAddress(address));
  setenv("PATH", saved.c_str(), 1);
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

} // namespace
} // namespace lumivale
