// The modules loaded at run time. Before a file is opened it is read (with
// pread, never mapped, so a short file cannot fault) and checked: an ELF
// shared object of this machine whose headers, segments and sections all lie
// inside the file, carrying in its section "kestrane_stamp" the name,
// interface version, table size and build id this program was built with.
// Only then is it opened, and the stamp it exports compared once more.
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "text/module.hpp"

#ifndef KESTRANE_MODULE_RELDIR
// Joined to the program's own directory, so a program in /opt/k/bin looks in /opt/k/lib/kestrane;
// a build may define another value.
#define KESTRANE_MODULE_RELDIR "../lib/kestrane"
#endif

namespace kestrane::text {

namespace {

std::string ProgramDirectory() {
  char buf[PATH_MAX];
  // readlink writes no terminator, so the string is built from the count it returns.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  return std::filesystem::path(std::string(buf, static_cast<std::size_t>(n)))
      .parent_path()
      .string();
}

std::string FileName(std::string_view name) {
  return "kestrane-" + std::string(name) + ".so";
}

const char* Reinstall() {
  return "reinstall KESTRANE (`make install` from its source, or the kestrane package of "
         "your distribution)";
}

// The ELF types of this program's own class.
using Ehdr = ElfW(Ehdr);
using Phdr = ElfW(Phdr);
using Shdr = ElfW(Shdr);

// Owns one descriptor for its lifetime. Copying is deleted because two copies would close the same
// descriptor twice.
class File {
 public:
  explicit File(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  bool open() const { return fd_ >= 0; }
  // Gives 0 both for an empty file and for one that is not regular, so CheckModuleFile asks
  // isRegular first to tell the two apart.
  std::uint64_t size() const {
    struct stat st {};
    return ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size)
                                                         : 0;
  }
  bool isRegular() const {
    struct stat st {};
    return ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
  }
  // Exactly `n` bytes at `offset`.
  bool read(std::uint64_t offset, void* out, std::size_t n) const {
    auto* p = static_cast<char*>(out);
    while (n > 0) {
      // pread may give fewer bytes than asked, so the loop goes on from where it stopped; 0 means
      // the file ended early and fails the whole read.
      ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(offset));
      if (got <= 0) return false;
      p += got;
      offset += static_cast<std::uint64_t>(got);
      n -= static_cast<std::size_t>(got);
    }
    return true;
  }

 private:
  int fd_;
};

// Subtracts rather than adding offset and length, whose sum could wrap round to a small number.
// With size 100 and offset 40, a length of 60 fits and 61 does not; an offset past the end fails
// before the subtraction could wrap.
bool Inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  return offset <= size && length <= size - offset;
}

// The running program's own ELF header: a module must be of its class, byte
// order and machine. Nothing when the program's file cannot be read.
const Ehdr* OwnHeader() {
  // Read once, on the first call; the pointer returned stays valid because it points into this
  // static.
  static const std::optional<Ehdr> own = []() -> std::optional<Ehdr> {
    File self("/proc/self/exe");
    Ehdr eh{};
    if (!self.open() || !self.read(0, &eh, sizeof eh) ||
        std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0)
      return std::nullopt;
    return eh;
  }();
  return own ? &*own : nullptr;
}

// The field comes from a file and may fill all `n` bytes without a terminator, hence strnlen.
// Bytes outside printable ASCII become '?', so a message cannot carry control codes to the
// terminal.
std::string Quoted(const char* field, std::size_t n) {
  std::string s(field, strnlen(field, n));
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
  return "\"" + s + "\"";
}

// Nothing when `stamp` is the one wanted, else what differs.
std::optional<std::string> CompareStamp(const kestrane_module_stamp& stamp,
                                        const ModuleWanted& wanted) {
  // The literal with its terminator is 16 bytes, exactly the size of the field, so the terminator
  // is compared too.
  if (std::memcmp(stamp.magic, KESTRANE_MODULE_MAGIC, sizeof KESTRANE_MODULE_MAGIC) != 0)
    return std::string("its stamp is damaged");
  // The lengths are compared first: a longer name that merely begins with the wanted one is
  // refused, and memcmp never runs past the field.
  if (strnlen(stamp.name, sizeof stamp.name) != wanted.name.size() ||
      std::memcmp(stamp.name, wanted.name.data(), wanted.name.size()) != 0)
    return "it is the " + Quoted(stamp.name, sizeof stamp.name) + " module, not the \"" +
           wanted.name + "\" one";
  if (stamp.interface_version != wanted.version || stamp.table_size != wanted.tableSize)
    return "it has interface version " + std::to_string(stamp.interface_version) + " (table of " +
           std::to_string(stamp.table_size) + " bytes); this program needs version " +
           std::to_string(wanted.version) + " (" + std::to_string(wanted.tableSize) + " bytes)";
  const std::size_t idLength = std::strlen(KESTRANE_MODULE_BUILD_ID);
  if (strnlen(stamp.build_id, sizeof stamp.build_id) != idLength ||
      std::memcmp(stamp.build_id, KESTRANE_MODULE_BUILD_ID, idLength) != 0)
    return "it is of build " + Quoted(stamp.build_id, sizeof stamp.build_id) +
           "; this program is of build \"" KESTRANE_MODULE_BUILD_ID "\"";
  return std::nullopt;
}

// Either `table` is set and `why` is empty, or `table` is null and `why` holds the full message
// for the user.
struct Loaded {
  const void* table = nullptr;
  std::string why;
};

// "<verb> the NAME module PATH: REASON; reinstall ..."
std::string Failure(const char* verb, const ModuleWanted& wanted, const std::string& path,
                    std::string_view reason) {
  std::string s = verb;
  s += " the ";
  s += wanted.name;
  s += " module ";
  s += path;
  s += ": ";
  s += reason;
  s += "; ";
  s += Reinstall();
  return s;
}

// The first candidate that exists decides. If it is refused or fails to load, the search ends with
// that reason instead of quietly falling back to the next place.
Loaded Open(const ModuleWanted& wanted) {
  const std::string what = "the " + wanted.name + " module";
  for (const std::string& path : ModuleCandidates(wanted.name)) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) continue;
    // This has to come before dlopen, which already runs the library's initialisers.
    if (auto bad = CheckModuleFile(path, wanted))
      return {nullptr, Failure("refused", wanted, path, *bad)};
    // RTLD_NOW makes an unresolved symbol fail here rather than at some later call through the
    // table. RTLD_LOCAL keeps the module's symbols out of the global scope, since every module
    // exports the same two names.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* e = ::dlerror();
      return {nullptr, Failure("could not load", wanted, path, e ? e : "unknown error")};
    }
    const auto* stamp =
        static_cast<const kestrane_module_stamp*>(::dlsym(handle, KESTRANE_MODULE_STAMP_SYMBOL));
    auto entry =
        reinterpret_cast<kestrane_module_table_fn>(::dlsym(handle, KESTRANE_MODULE_TABLE_SYMBOL));
    std::optional<std::string> bad;
    if (!stamp || !entry)
      bad = "it exports no stamp or no table";
    else
      bad = CompareStamp(*stamp, wanted);
    // The module's function is called only once its exported stamp has matched.
    const void* table = bad ? nullptr : entry();
    // Covers both a refused stamp and a module that returned null. The reason is a string of this
    // program, so it outlives dlclose, which may unmap the stamp.
    if (!table) {
      ::dlclose(handle);
      return {nullptr, Failure("refused", wanted, path, bad.value_or("it has no table"))};
    }
    // The handle is deliberately left open: the table and the functions it points to lie inside
    // the module and must stay mapped until the program ends.
    return {table, {}};
  }
  // Reached only when no candidate exists; the last one names the installed directory for the
  // message.
  const std::vector<std::string> places = ModuleCandidates(wanted.name);
  return {nullptr, what + " " + FileName(wanted.name) + " (" + wanted.uses +
                       ") is not installed with the program (looked beside it and in " +
                       std::filesystem::path(places.back()).parent_path().string() + "/); " +
                       Reinstall()};
}

}  // namespace

std::vector<std::string> ModuleCandidates(std::string_view name) {
  namespace fs = std::filesystem;
  const fs::path dir = ProgramDirectory();
  // Beside the program comes first, so a build directory uses its own modules before the installed
  // ones. The ".." is folded by text alone, without looking at the disk.
  return {(dir / FileName(name)).string(),
          (dir / KESTRANE_MODULE_RELDIR / FileName(name)).lexically_normal().string()};
}

std::optional<std::string> CheckModuleFile(const std::string& path, const ModuleWanted& wanted) {
  File f(path);
  // errno still holds the result of the open in the constructor; no other system call may come
  // between them.
  if (!f.open()) return std::string(std::strerror(errno));
  if (!f.isRegular()) return std::string("it is not a regular file");
  const std::uint64_t size = f.size();
  if (size == 0) return std::string("the file is empty");
  Ehdr eh{};
  if (size < sizeof eh || !f.read(0, &eh, sizeof eh))
    return "the file is " + std::to_string(size) + " bytes, too short for a shared library";
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0) return std::string("it is not an ELF file");
  const Ehdr* own = OwnHeader();
  if (own && (eh.e_ident[EI_CLASS] != own->e_ident[EI_CLASS] ||
              eh.e_ident[EI_DATA] != own->e_ident[EI_DATA] || eh.e_machine != own->e_machine))
    return std::string("it is a shared library for another kind of machine");
  // Position-independent executables have this type too; it is the stamp further down that tells a
  // module from them.
  if (eh.e_type != ET_DYN) return std::string("it is not a shared library");
  const std::string cut = "the file is cut short or damaged (" + std::to_string(size) + " bytes)";
  // The entry size must equal this program's structure because the table is read as an array of
  // it. The product is taken in 64 bits, where a 16-bit count cannot overflow it.
  if (eh.e_phentsize != sizeof(Phdr) || eh.e_phnum == 0 ||
      !Inside(eh.e_phoff, std::uint64_t{eh.e_phnum} * sizeof(Phdr), size))
    return cut;
  for (unsigned i = 0; i < eh.e_phnum; ++i) {
    Phdr ph{};
    if (!f.read(eh.e_phoff + std::uint64_t{i} * sizeof ph, &ph, sizeof ph)) return cut;
    // Loadable segments get mapped, and touching a mapped page past the end of the file kills the
    // process with SIGBUS. The size in the file is what counts; the size in memory may rightly be
    // larger.
    if (ph.p_type == PT_LOAD && !Inside(ph.p_offset, ph.p_filesz, size)) return cut;
  }
  // The index of the name section is checked here because it is used below to index `sections`.
  if (eh.e_shentsize != sizeof(Shdr) || eh.e_shnum == 0 || eh.e_shstrndx >= eh.e_shnum ||
      !Inside(eh.e_shoff, std::uint64_t{eh.e_shnum} * sizeof(Shdr), size))
    return cut;
  std::vector<Shdr> sections(eh.e_shnum);
  if (!f.read(eh.e_shoff, sections.data(), sections.size() * sizeof(Shdr))) return cut;
  // A section of type SHT_NOBITS, such as .bss, takes no bytes in the file, so its size may exceed
  // what the file holds.
  for (const Shdr& sh : sections)
    if (sh.sh_type != SHT_NOBITS && !Inside(sh.sh_offset, sh.sh_size, size)) return cut;
  const Shdr& names = sections[eh.e_shstrndx];
  std::string nameTable(names.sh_size, '\0');
  if (!f.read(names.sh_offset, nameTable.data(), nameTable.size())) return cut;
  for (const Shdr& sh : sections) {
    // The offset is checked before use, and the string's own terminator stops strcmp even if the
    // table's last name has none.
    if (sh.sh_name >= nameTable.size() ||
        std::strcmp(nameTable.c_str() + sh.sh_name, KESTRANE_MODULE_SECTION) != 0)
      continue;
    kestrane_module_stamp stamp{};
    // A section larger than the stamp is accepted and only its start is read; the first section of
    // this name decides.
    if (sh.sh_size < sizeof stamp || !f.read(sh.sh_offset, &stamp, sizeof stamp)) return cut;
    return CompareStamp(stamp, wanted);
  }
  return std::string("it carries no stamp: it is not a module of this program");
}

console::Expected<const void*> LoadModule(const ModuleWanted& wanted) {
  static std::mutex mutex;
  static std::map<std::string, Loaded> loaded;
  // Held while the module is opened too, so two threads asking at once cannot both load it.
  std::lock_guard<std::mutex> lock(mutex);
  auto it = loaded.find(wanted.name);
  // Failures are kept as well, so a module repaired on disk is noticed only when the program
  // restarts. The key is the name alone: the version and size of the first request decide for
  // later ones.
  if (it == loaded.end()) it = loaded.emplace(wanted.name, Open(wanted)).first;
  if (!it->second.table) return console::WorkProblem(it->second.why);
  return it->second.table;
}

console::Expected<const kestrane_text_table*> TextTableSource() {
  // The cast back from void* relies on the interface version and table size given here, which the
  // stamp had to match.
  return LoadModule({"text", KESTRANE_TEXT_INTERFACE, sizeof(kestrane_text_table),
                     "Unicode text and HTML, through ICU and gumbo"})
      .map([](const void* t) { return static_cast<const kestrane_text_table*>(t); });
}

console::Expected<const kestrane_bible_table*> BibleTableSource() {
  return LoadModule({"bible", KESTRANE_BIBLE_INTERFACE, sizeof(kestrane_bible_table),
                     "Bibles, through SWORD"})
      .map([](const void* t) { return static_cast<const kestrane_bible_table*>(t); });
}

}  // namespace kestrane::text
