#include <string>

#include "encode/encode_jbig2.h"
#include "os/message_pump.h"

namespace pixdoc {
namespace {
constexpr int kWaitSliceMs = 100;
}  // namespace

bool RunAndWait(const std::string& program, const std::vector<std::string>& args,
                const os::SpawnOptions& options) {
  os::ChildProcess child;
  std::string errorText;
  if (!child.Start(program, args, options, errorText)) return false;
  while (!child.WaitFor(kWaitSliceMs)) {
    os::PumpMessages();
    // Leaving here stops the child (the holder's destructor): the program is
    // ending, and an encoder left running would keep writing into a
    // temporary folder that is about to be removed.
    if (os::IsTerminating()) return false;
  }
  return true;
}

}  // namespace pixdoc
