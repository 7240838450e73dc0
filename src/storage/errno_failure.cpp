/*
 * Translates errno values into the program's numbered failures and raises them. RaiseErrno goes
 * through FailureForPath, which settles the one case errno leaves open, a missing file against a
 * missing directory, and leaves the rest to the table in FailureForErrno.
 */
#include "storage/errno_failure.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "base/failure.hpp"

namespace kestrane::console {

int FailureForErrno(int err) {
  switch (err) {
    case ENOENT:
      return failure::FileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EBADF:  // a write to a file that could only be opened for reading
      return failure::PermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return failure::DiskFull;
    case EISDIR:
    case ELOOP:
    case ENXIO:
    case ENODEV:
    case EEXIST:
      return failure::PathFileAccessError;
    case ENOTDIR:
      return failure::PathNotFound;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
      return failure::BadFileName;
    case EIO:
      return failure::DiskMediaError;
    case EMFILE:
    case ENFILE:
      return failure::FileAlreadyOpen;
    default:
      return failure::PathFileAccessError;
  }
}

int FailureForPath(int err, const std::string& path) {
  // ENOENT covers both cases, so the directory part is looked up separately. For "data/x" without
  // a "data" directory the result is PathNotFound; for "/x" the directory is "/". A name without a
  // slash, or an empty path, keeps the table's answer.
  if (err == ENOENT && !path.empty()) {
    auto slash = path.rfind('/');
    if (slash != std::string::npos) {
      std::string dir = slash == 0 ? "/" : path.substr(0, slash);
      struct stat st {};
      if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return failure::PathNotFound;
    }
  }
  return FailureForErrno(err);
}

void RaiseErrno(int err, std::string_view what, std::string_view name, const std::string& path) {
  RaiseError(FailureForPath(err, path),
             std::string(what) + " " + std::string(name) + ": " + std::strerror(err));
}

}  // namespace kestrane::console
