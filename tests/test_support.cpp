/*
 * Starts built programs as child processes in a test folder, with standard input, output and error
 * redirected to files and with an optional memory limit, file-size limit and user. start_program
 * forks and returns the child's pid. A test may act on the child before finish_program reaps it,
 * for example by waiting with wait_in_system_call until the child sleeps in a given system call.
 * finish_program then reads and deletes the .stdout and .stderr files made in the folder.
 * run_program does both steps at once.
 */
#include "tests/test_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace raylume::testing {

std::filesystem::path make_temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "raylume-test-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in the buffer in place; on failure the test is marked failed but
  // goes on with the unchanged pattern.
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make a temporary folder";
  return pattern;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // A file that cannot be opened reads as an empty string.
  text << in.rdbuf();
  return text.str();
}

pid_t start_program(const std::string& program, const std::vector<std::string>& args,
                    const std::filesystem::path& folder, const RunSetup& setup) {
  // With stdout_path set, output goes there, and finish_program later reads the absent .stdout as
  // empty.
  const std::filesystem::path out_path =
      setup.stdout_path.empty() ? folder / ".stdout" : std::filesystem::path(setup.stdout_path);
  const std::filesystem::path err_path = folder / ".stderr";
  const pid_t pid = fork();
  // Everything up to execv runs in the child only. Any failing step exits with 127, which
  // finish_program reports just like a program's own exit code 127.
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open(setup.stdin_path.c_str(), O_RDONLY);
    if (out < 0 || err < 0 || in < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // Closing descriptor 1 after the dup2 starts the program with no standard output, though the
    // .stdout file has still been created.
    if (setup.stdout_closed) close(1);
    if (setup.address_space_bytes != 0) {
      const rlimit limit{setup.address_space_bytes, setup.address_space_bytes};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
    }
    if (setup.file_size_bytes != 0) {
      const rlimit limit{setup.file_size_bytes, setup.file_size_bytes};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    constexpr uid_t kNobody = 65534;
    // The group is dropped before the user, because once the user is no longer root the group can
    // no longer be changed.
    if (setup.unprivileged && geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(127);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // _exit rather than exit keeps the child from running the test process's exit handlers or
    // flushing its copied stdio buffers.
    _exit(127);
  }
  return pid;
}

bool wait_in_system_call(pid_t pid, long number) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  const std::string file = "/proc/" + std::to_string(pid) + "/syscall";
  while (std::chrono::steady_clock::now() < deadline) {
    long current = -1;
    // The call's number, or "running" while the thread runs.
    if (std::ifstream(file) >> current && current == number) {
      // Sleeping in it, not passing through it.
      std::string stat;
      std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), stat);
      // The state follows the command name, which sits in parentheses and may itself hold ')'.
      // Searching from the end finds the real close: in "42 (raylume_trace) S 1 ..." the 'S' is
      // two bytes past it.
      const std::size_t state = stat.rfind(')');
      // 'S' is an interruptible sleep, the kind a signal can end.
      if (state != std::string::npos && state + 2 < stat.size() && stat[state + 2] == 'S') return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

ProgramRun finish_program(pid_t pid, const std::filesystem::path& folder) {
  const std::filesystem::path out_path = folder / ".stdout";
  const std::filesystem::path err_path = folder / ".stderr";
  ProgramRun run;
  int status = 0;
  // A failed fork or wait leaves exit_code at -1 and both texts empty.
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return run;
  // A program ended by a signal gets 128 + signal, as shells report it; for example SIGTERM (15)
  // gives 143.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = read_file(out_path);
  run.err = read_file(err_path);
  std::filesystem::remove(out_path);
  std::filesystem::remove(err_path);
  return run;
}

ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::filesystem::path& folder, const RunSetup& setup) {
  return finish_program(start_program(program, args, folder, setup), folder);
}

ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::filesystem::path& folder, bool unprivileged) {
  RunSetup setup;
  setup.unprivileged = unprivileged;
  return run_program(program, args, folder, setup);
}

}  // namespace raylume::testing
