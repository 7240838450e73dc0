// The engine loaded from kestrane-speech.so on first use: next to the program
// (a build directory), or in ../lib/kestrane/ (an installed one).
#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "speech/engine.hpp"

namespace kestrane::speech {

namespace {

std::string ProgramDirectory() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string path(buf, static_cast<std::size_t>(n));
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

const Engine* Load(std::string& why) {
  static const Engine* engine = nullptr;
  static std::string failure;
  static bool tried = false;
  if (!tried) {
    tried = true;
    const std::string dir = ProgramDirectory();
    for (const std::string& path :
         {dir + "/kestrane-speech.so", dir + "/../lib/kestrane/kestrane-speech.so"}) {
      if (::access(path.c_str(), R_OK) != 0) continue;
      void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!handle) {
        failure = ::dlerror();
        break;
      }
      using Entry = const Engine* (*)();
      auto entry = reinterpret_cast<Entry>(::dlsym(handle, "kestrane_speech_engine"));
      if (entry) engine = entry();
      if (!engine) failure = path + " is not the program's speech module";
      break;
    }
    if (!engine && failure.empty())
      failure = "the speech module kestrane-speech.so is not installed with the program (" + dir +
                "/../lib/kestrane/)";
  }
  if (!engine) why = failure;
  return engine;
}

}  // namespace kestrane::speech
