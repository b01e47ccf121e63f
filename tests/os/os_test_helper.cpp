// Child for the process tests. Modes:
//   args A B ...        writes each argument followed by a NUL to stdout
//   exit N              exits with N
//   env NAME            prints the variable's value, or "(unset)"
//   stderr TEXT         writes TEXT to standard error
//   sleep MS            sleeps, then exits 0
//   lock NAME           exits 0 when it takes the lock, 3 when it cannot
//   hold NAME MS        takes the lock, prints "held", sleeps MS
//   end NAME FOLDER     temporary folder FOLDER, created; takes the lock
//                       (unless NAME is "-"), then runs the process end
//   starter FILE        starts "sleep 60000" as its child, writes the
//                       child's process id to FILE, then sleeps a minute
//   orphan PDF          converts for its parent (as a worker for its run):
//                       stages PDF, writes "staged" to PDF.ready, waits
//                       until its parent has ended, then puts PDF in place
//                       (or not) and writes what happened to PDF.done
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

#include <fstream>

#include "platform/os/child_process.h"
#include "platform/os/single_instance.h"
#include "src/image/staged_output.h"
#include "src/util/process_lifecycle.h"
#include "src/util/temp_files.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string mode = argv[1];
  if (mode == "args") {
    for (int i = 2; i < argc; ++i) std::fwrite(argv[i], 1, std::string(argv[i]).size() + 1, stdout);
    return 0;
  }
  if (argc < 3) return 2;
  std::string arg = argv[2];
  if (mode == "exit") return std::atoi(arg.c_str());
  if (mode == "env") {
    const char* value = std::getenv(arg.c_str());
    std::printf("%s", value != nullptr ? value : "(unset)");
    return 0;
  }
  if (mode == "stderr") {
    std::fprintf(stderr, "%s", arg.c_str());
    return 0;
  }
  if (mode == "sleep") {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(arg.c_str())));
    return 0;
  }
  if (mode == "lock") return pixdoc::os::AcquireSingleInstance(arg) ? 0 : 3;
  if (mode == "lockstate") {
    switch (pixdoc::os::TryAcquireSingleInstance(arg).state) {
      case pixdoc::os::InstanceLock::Held:
        return 0;
      case pixdoc::os::InstanceLock::HeldElsewhere:
        return 3;
      case pixdoc::os::InstanceLock::Failed:
        return 4;
    }
  }
  if (mode == "starter") {
    pixdoc::os::ChildProcess child;
    std::string error;
    if (!child.Start(argv[0], {"sleep", "60000"}, {}, error)) return 3;
    std::ofstream(arg + ".part") << child.Pid() << "\n";
    std::rename((arg + ".part").c_str(), arg.c_str());
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 0;
  }
  if (mode == "orphan") {
    const pid_t parent = ::getppid();
    pixdoc::ServeRequester(parent);
    pixdoc::StagedOutput staged(arg);
    std::ofstream(staged.Path()) << "%PDF-1.4\n%%EOF\n";
    std::ofstream(arg + ".ready") << "staged";
    for (int i = 0; i < 2000 && ::getppid() == parent; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string done = "published";
    try {
      (void)staged.Publish();
    } catch (const std::exception& error) {
      done = error.what();
    }
    std::ofstream(arg + ".done") << done;
    return 0;
  }
  if (argc < 4) return 2;
  if (mode == "hold") {
    if (!pixdoc::os::AcquireSingleInstance(arg)) return 3;
    std::printf("held\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[3])));
    return 0;
  }
  if (mode == "end") {
    pixdoc::ProcessStart();
    pixdoc::SetTempFolder(argv[3]);
    pixdoc::TempFolder(true);
    bool held = arg == "-" || pixdoc::os::AcquireSingleInstance(arg);
    pixdoc::ProcessEnd();
    return held ? 0 : 3;
  }
  return 2;
}
