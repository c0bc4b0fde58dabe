/*
 * Prints a tab through the engine and stores the resulting bytes in a file. save_as_pdf reads its
 * inputs, gets the document in memory, has create_dir_all build the folder that parent_of cuts
 * from the path, then calls write_file. The helpers share no state and pass each failure back as a
 * Status, which ends the call early.
 */
#include "tools/pdf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <utility>

#include "os/file_io.h"

namespace quillet::pdf {
namespace {

constexpr Capability kExtended[] = {Capability::Extended};

// stat follows symbolic links, so a link to a folder counts as one; a path that cannot be examined
// counts as no folder.
bool is_dir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The OS cannot take a path with a NUL byte; refuse it rather than silently
// acting on a shorter path.
Status check_no_nul(const std::string& path) {
  if (path.find('\0') != std::string::npos) {
    return err(ErrorKind::Io, "file name contained an unexpected NUL byte");
  }
  return ok_status();
}

}  // namespace

std::vector<Tool> tools() {
  return {
      Tool{
          .params = tools::table(
              {{"path", tools::param_schema(
                            "string", {{"description", "Output file path"}, {"required", true}})}}),
          .name = "save_as_pdf",
          .description =
              "Save the current page as a PDF file at 'path'. Returns the file path and byte size.",
          .example = R"({"path": "/tmp/page.pdf"})",
          .handler = save_as_pdf,
          .requirements = kExtended},
  };
}

// "/tmp/page.pdf" gives "/tmp", "/page.pdf" gives "/", and "a//b/" gives "a", because runs of
// slashes are dropped on both sides of the last component.
std::string parent_of(const std::string& path) {
  std::size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  if (end == 0) return {};  // empty or a root: no parent
  const std::size_t slash = path.rfind('/', end - 1);
  if (slash == std::string::npos) return {};  // a bare name
  std::size_t cut = slash;
  while (cut > 0 && path[cut - 1] == '/') --cut;
  if (cut == 0) return "/";
  return path.substr(0, cut);
}

Status create_dir_all(const std::string& dir) {
  // save_as_pdf passes an empty folder for a bare file name, which needs no folder.
  if (dir.empty()) return ok_status();
  QUILLET_TRY(check_no_nul(dir));
  if (::mkdir(dir.c_str(), 0777) == 0) return ok_status();
  const int first = errno;
  if (first != ENOENT) {
    // Whatever mkdir's error, a folder that is already there is success.
    if (is_dir(dir)) return ok_status();
    return EngineError::from_io(first);
  }
  // A folder above is missing: make the chain, then this one.
  const std::string parent = parent_of(dir);
  // With no shorter parent the recursion could not progress, so the first error stands.
  if (parent.empty() || parent == dir) return EngineError::from_io(first);
  QUILLET_TRY(create_dir_all(parent));
  if (::mkdir(dir.c_str(), 0777) == 0) return ok_status();
  const int second = errno;
  // The folder can exist by now: another process may have made it, or for "a/../b" creating "a"
  // makes "a/.." resolve.
  if (is_dir(dir)) return ok_status();
  return EngineError::from_io(second);
}

Status write_file(const std::string& path, std::span<const std::uint8_t> bytes) {
  QUILLET_TRY(check_no_nul(path));
  int fd = -1;
  do {
    // O_TRUNC empties an existing file before the first byte is written, so a failed write does
    // not bring the old content back.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return EngineError::from_io(errno);
  Status written = os::write_all(fd, bytes);
  if (!written.ok()) {
    ::close(fd);
    return written;
  }
  // A close failure can mean the data never reached the disk (NFS, quotas).
  if (::close(fd) != 0 && errno != EINTR) return EngineError::from_io(errno);
  return ok_status();
}

Result<Json> save_as_pdf(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::string path, ctx.param<std::string>("path"));
  QUILLET_ASSIGN_OR_RETURN(std::vector<std::uint8_t> document, ctx.engine().print_pdf(tab));
  QUILLET_TRY(create_dir_all(parent_of(path)));
  QUILLET_TRY(write_file(path, document));
  Json out = Json::object();
  out["bytes"] = static_cast<std::uint64_t>(document.size());
  out["ok"] = true;
  out["path"] = std::move(path);
  return out;
}

}  // namespace quillet::pdf
