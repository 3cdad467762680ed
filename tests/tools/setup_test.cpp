// tools/setup.sh run against a package manager of the test's own: apt-get
// reads its folders from a scratch configuration (APT_CONFIG) and dpkg-query
// a scratch package database (DPKG_ADMINDIR) that holds no package, so every
// package counts as missing and nothing of the machine is changed. The
// scratch sources list is empty: the lists' update needs no network, and the
// installation then fails as it finds no package.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/child.h"
#include "support/environment.h"
#include "support/fixtures.h"

namespace lumivale::testing {
namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Setup : public ::testing::Test {
protected:
  QScratchDir Scratch;
  QScopedEnvironment Environment;
  std::string Root = Scratch.Root();
  std::string Errors = Root + "/errors";

  void SetUp() override {
    for (const char* dir :
         {"etc/apt/apt.conf.d", "etc/apt/sources.list.d", "etc/apt/preferences.d", "lists/partial",
          "cache/archives/partial", "state", "log", "dpkg/updates", "dpkg/info"})
      ASSERT_EQ(system(("mkdir -p '" + Root + "/" + dir + "'").c_str()), 0);
    std::ofstream(Root + "/dpkg/status").flush();
    std::ofstream(Root + "/etc/apt/sources.list").flush();
    std::ofstream(Root + "/apt.conf") << "Dir::Etc \"" << Root << "/etc/apt/\";\n"
                                      << "Dir::State \"" << Root << "/state/\";\n"
                                      << "Dir::State::Lists \"" << Root << "/lists/\";\n"
                                      << "Dir::State::status \"" << Root << "/dpkg/status\";\n"
                                      << "Dir::Cache \"" << Root << "/cache/\";\n"
                                      << "Dir::Log \"" << Root << "/log/\";\n";
    Environment.Set("APT_CONFIG", Root + "/apt.conf");
    Environment.Set("DPKG_ADMINDIR", Root + "/dpkg");
  }

  // Starts the set-up with its error stream in Errors, as the user Uid
  // (-1: this one); its process id.
  pid_t Start(uid_t uid = uid_t(-1)) {
    std::vector<std::string> args{"bash", LUMIVALE_SOURCE_DIR "/tools/setup.sh"};
    if (uid != uid_t(-1)) {
      // The other user may not reach the checkout (a clone in root's home):
      // a copy of the script in the scratch folder runs there.
      const std::string copy = Root + "/setup.sh";
      EXPECT_EQ(system(("cp '" LUMIVALE_SOURCE_DIR "/tools/setup.sh' '" + copy + "'").c_str()), 0);
      const std::string id = std::to_string(uid);
      args = {
          "setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "env", "-C", Root, "bash",
          copy};
    }
    return StartProgram(args, {.Output = "/dev/null", .Errors = Errors});
  }

  // Its exit code once it has ended, at most TimeoutS seconds from now (-2
  // when it had not; it is then killed).
  static int Finish(pid_t pid, int timeoutS) {
    for (int i = 0; i < timeoutS * 10; ++i) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid)
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -2;
  }

  // Takes the lock of the package lists as apt-get does; the descriptor.
  int HoldListsLock() {
    int fd = open((Root + "/lists/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0640);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    EXPECT_EQ(fcntl(fd, F_SETLK, &lock), 0);
    return fd;
  }
};

TEST_F(Setup, WaitsForAnotherPackageManagerThenGoesOn) {
  if (geteuid() != 0) GTEST_SKIP() << "other users install through sudo";
  Environment.Set("LUMIVALE_APT_WAIT", "120");
  const int lock = HoldListsLock();
  const pid_t pid = Start();
  ASSERT_GT(pid, 0);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << ReadText(Errors);
  EXPECT_NE(ReadText(Errors).find("setup: waiting for another package manager to finish, at most "
                                  "120 s (Could not get lock " +
                                  Root + "/lists/lock"),
            std::string::npos)
      << ReadText(Errors);
  close(lock);
  // The lists' update then runs, and the installation finds none of the
  // packages in the empty lists.
  EXPECT_NE(Finish(pid, 60), 0);
  const std::string errors = ReadText(Errors);
  EXPECT_NE(errors.find("E: Unable to locate package"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("held its lock"), std::string::npos) << errors;
}

TEST_F(Setup, GivesUpWithAClearMessageWhenTheLockStaysHeld) {
  if (geteuid() != 0) GTEST_SKIP() << "other users install through sudo";
  Environment.Set("LUMIVALE_APT_WAIT", "3");
  const int lock = HoldListsLock();
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = Start();
  ASSERT_GT(pid, 0);
  EXPECT_EQ(Finish(pid, 30), 100);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  close(lock);
  const std::string errors = ReadText(Errors);
  EXPECT_NE(errors.find("setup: another package manager held its lock for 3 s; run this again "
                        "when it is done\n"),
            std::string::npos)
      << errors;
  EXPECT_EQ(errors.find("Unable to locate package"), std::string::npos) << errors;
}

TEST_F(Setup, WithoutSudoSaysInOneLineWhatToDoInstead) {
  if (system("command -v sudo >/dev/null") == 0) GTEST_SKIP() << "sudo is installed here";
  // The set-up as a user other than root; the scratch state must be theirs
  // to read.
  uid_t user = geteuid();
  if (user == 0) {
    user = 65534; // nobody
    ASSERT_EQ(chmod(Root.c_str(), 0755), 0);
    ASSERT_EQ(chown(Root.c_str(), user, user), 0); // the error stream goes here
  }
  const pid_t pid = Start(user == geteuid() ? uid_t(-1) : user);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(Finish(pid, 30), 1);
  const std::string errors = ReadText(Errors);
  const std::string advice = "setup: sudo is not installed; as root, run: apt-get install "
                             "--no-install-recommends g++ cmake ";
  EXPECT_EQ(errors.substr(0, advice.size()), advice) << errors;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

} // namespace
} // namespace lumivale::testing
