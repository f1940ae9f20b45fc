// A scratch folder goes with its owner, and with the program when SIGTERM, SIGHUP or SIGQUIT
// ends it meanwhile: a child that holds one full of files (a folder within too) is killed, and
// nothing of it is left, and the program still ends by the signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "jobs/scratch_folder.h"
#include "tests/support/scratch_directory.h"

namespace jobs {
namespace {

namespace fs = std::filesystem;

TEST(ScratchFolder, GoesWithItsOwner) {
  fs::path made;
  {
    ScratchFolder folder("fz1-scratch-test");
    made = folder.Path();
    ASSERT_TRUE(fs::is_directory(made));
    EXPECT_EQ(made.filename().string().rfind("fz1-scratch-test-", 0), 0u);
    fs::create_directories(made / "voices");
    std::ofstream(made / "voices" / "01 A.wav") << "x";
  }
  EXPECT_FALSE(fs::exists(made));
}

TEST(ScratchFolder, GoesWhenASignalEndsTheProgram) {
  for (int signal : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signal);
    tests::ScratchDirectory tmp("fz1-scratch-tmp");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::setenv("TMPDIR", tmp.path().c_str(), 1);
      ScratchFolder folder("fz1-restore");
      fs::create_directories(folder.Path() / "voices" / "deeper");
      for (int i = 0; i < 300; ++i) std::ofstream(folder.Path() / "voices" / (std::to_string(i) + ".wav")) << i;
      std::ofstream(folder.Path() / "voices" / "deeper" / "bank.tsv") << "x";
      [[maybe_unused]] const ssize_t said = ::write(ready[1], "r", 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::kill(child, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "ended by the signal, as it would have been";
    EXPECT_TRUE(fs::is_empty(tmp.path())) << "the folder and all in it are gone";
  }
}

}  // namespace
}  // namespace jobs
