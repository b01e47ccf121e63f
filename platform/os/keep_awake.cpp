#include "platform/os/keep_awake.h"

#include <dlfcn.h>

#include <cstdint>
#include <memory>
#include <mutex>

namespace pixdoc::os {
namespace {

// The desktop's screen saver service (org.freedesktop.ScreenSaver) is asked
// once per process through sd-bus, loaded at run time so that machines
// without systemd or without a desktop session need nothing. The inhibit
// lasts as long as our bus connection, which stays open until the process
// ends: like the search it stands for, it is never switched back.
struct SdBus;
struct SdBusMessage;

using OpenUserFn = int (*)(SdBus**);
using NewMethodCallFn = int (*)(SdBus*, SdBusMessage**, const char*, const char*, const char*,
                                const char*);
using AppendFn = int (*)(SdBusMessage*, const char*, ...);
using CallFn = int (*)(SdBus*, SdBusMessage*, std::uint64_t, void*, SdBusMessage**);
using MessageUnrefFn = SdBusMessage* (*)(SdBusMessage*);
using BusUnrefFn = SdBus* (*)(SdBus*);

struct LibraryCloser {
  void operator()(void* handle) const {
    if (handle != nullptr) dlclose(handle);
  }
};

void InhibitScreenSaver() {
  void* library = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return;
  std::unique_ptr<void, LibraryCloser> libraryOwner(library);
  auto openUser = reinterpret_cast<OpenUserFn>(dlsym(library, "sd_bus_open_user"));
  auto newCall =
      reinterpret_cast<NewMethodCallFn>(dlsym(library, "sd_bus_message_new_method_call"));
  auto append = reinterpret_cast<AppendFn>(dlsym(library, "sd_bus_message_append"));
  auto call = reinterpret_cast<CallFn>(dlsym(library, "sd_bus_call"));
  auto messageUnref = reinterpret_cast<MessageUnrefFn>(dlsym(library, "sd_bus_message_unref"));
  auto busUnref = reinterpret_cast<BusUnrefFn>(dlsym(library, "sd_bus_flush_close_unref"));
  if (!openUser || !newCall || !append || !call || !messageUnref || !busUnref) return;

  SdBus* bus = nullptr;
  if (openUser(&bus) < 0 || bus == nullptr) return;
  SdBusMessage* request = nullptr;
  SdBusMessage* reply = nullptr;
  bool inhibited = false;
  if (newCall(bus, &request, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
              "org.freedesktop.ScreenSaver", "Inhibit") >= 0 &&
      append(request, "ss", "pixdoc", "searching folders for images") >= 0) {
    // A short limit: a missing service must not hold up the search.
    inhibited = call(bus, request, 2'000'000, nullptr, &reply) >= 0;
  }
  if (reply != nullptr) messageUnref(reply);
  if (request != nullptr) messageUnref(request);
  if (!inhibited) {
    busUnref(bus);
    return;
  }
  // Success: the connection and the library stay for the life of the process.
  libraryOwner.release();
}

}  // namespace

void RequestKeepAwake() {
  static std::once_flag once;
  std::call_once(once, InhibitScreenSaver);
}

}  // namespace pixdoc::os
