/*
 * Saves browser tabs as JSON session files and brings them back. Capturing gathers a tab's
 * cookies, storage and address from the engine into a state, which is serialized and swapped into
 * place through a temporary file. Loading goes the other way: a size-limited read of a regular
 * file, a parse into the state, then a restore into a live tab. Restoring applies only the first
 * saved tab, and compares web origins before it writes storage. Failures travel as status or
 * result values, and the file routines close their descriptor on each error return.
 */
#include "session/session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

#include <filesystem>
#include <system_error>
#include <utility>

#include "json/debug.h"
#include "os/file_io.h"

namespace quillet {
namespace {

Status read_storage(json::Reader& r, std::map<std::string, std::string>& out) {
  Json value;
  QUILLET_TRY(r.read_any(value));
  if (!value.is_object()) {
    return r.fail("invalid type: " + json::describe_value(value) + ", expected a map");
  }
  // Filled aside and moved into `out` only at the end, so a value that is not a string leaves the
  // caller's map untouched.
  std::map<std::string, std::string> storage;
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (!it.value().is_string()) {
      return r.fail("invalid type: " + json::describe_value(it.value()) + ", expected a string");
    }
    storage.emplace(it.key(), it.value().get<std::string>());
  }
  out = std::move(storage);
  return ok_status();
}

// The system cuts a path at its first NUL: the host would get another file
// than the one it named.
Status check_path(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) {
    return err(ErrorKind::InvalidArgument, "path has interior nul");
  }
  return ok_status();
}

}  // namespace

Status read_value(json::Reader& r, TabSessionState& out) {
  // Built once, on the first call, and shared by later ones. Storage names its own reader, which
  // accepts string values only.
  static const json::Record<TabSessionState> kRecord{
      "TabSessionState",
      {
          json::field("url", &TabSessionState::url),
          json::field("title", &TabSessionState::title),
          json::field("cookies", &TabSessionState::cookies),
          json::field("storage", &TabSessionState::storage, &read_storage),
      }};
  return r.read_record(kRecord, out);
}

Status read_value(json::Reader& r, SessionState& out) {
  static const json::Record<SessionState> kRecord{
      "SessionState",
      {
          json::field("version", &SessionState::version),
          json::field("profile", &SessionState::profile),
          json::field("tabs", &SessionState::tabs),
      }};
  return r.read_record(kRecord, out);
}

namespace session {

// A missing profile is written as null rather than left out. Storage keys come from a std::map, so
// they are added in ascending order whatever order the page set them in.
std::string serialize(const SessionState& state) {
  OrderedJson root = OrderedJson::object();
  root["version"] = state.version;
  root["profile"] = state.profile ? state.profile->serialize() : OrderedJson(nullptr);
  OrderedJson tabs = OrderedJson::array();
  for (const TabSessionState& tab : state.tabs) {
    OrderedJson t = OrderedJson::object();
    t["url"] = tab.url;
    t["title"] = tab.title;
    Cookie::serialize_list_pretty("cookies", tab.cookies, t);
    OrderedJson storage = OrderedJson::object();
    for (const auto& [key, value] : tab.storage) storage[key] = value;
    t["storage"] = std::move(storage);
    tabs.push_back(std::move(t));
  }
  root["tabs"] = std::move(tabs);
  return json::write_pretty(root);
}

Result<SessionState> deserialize(std::string_view text) {
  json::Reader reader(text);
  SessionState state;
  // Drops any tabs a default state may start with, so the result holds only what the text
  // supplies.
  state.tabs.clear();
  Status s = reader.read_whole(state);
  if (!s.ok()) return EngineError::from_json_error(s.error().message);
  return state;
}

// The title comes from the caller. Failing to read cookies or storage fails the capture, but a
// failed snapshot only leaves the url at its default, so the rest can still be saved.
Result<TabSessionState> capture_tab(Engine& engine, TabId tab, std::string title) {
  TabSessionState out;
  out.title = std::move(title);
  QUILLET_ASSIGN_OR_RETURN(out.cookies, engine.get_cookies(tab, std::nullopt));
  QUILLET_ASSIGN_OR_RETURN(auto storage, engine.storage_all(tab));
  for (auto& [key, value] : storage) out.storage.emplace(key, std::move(value));
  auto snapshot = engine.snapshot(tab);
  if (snapshot.ok()) out.url = std::move(snapshot->url);
  return out;
}

Status write_file(const std::string& path, const SessionState& state) {
  QUILLET_TRY(check_path(path));
  // Serialized before the file system is touched, so a failure here leaves no folder or temporary
  // file behind.
  const std::string text = serialize(state);

  const std::filesystem::path target(path);
  const std::filesystem::path parent = target.parent_path();
  if (!parent.empty()) {
    // The error_code form reports failure without throwing, and folders that already exist are no
    // error.
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return EngineError::from_io(ec.value());
  }

  // The temporary file lives next to the target so the rename stays within
  // one file system and replaces the target in one step.
  std::string tmp = (parent.empty() ? std::string() : parent.string() + "/") + "." +
                    target.filename().string() + ".XXXXXX";
  // mkstemp replaces the six X's inside `tmp` itself, so the later unlink and rename use the real
  // name. A target "data/s.json" starts from "data/.s.json.XXXXXX".
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) return EngineError::from_io(errno);
  // The error number arrives by value, because close and unlink may overwrite errno before it is
  // reported.
  auto fail = [&](int e) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return Status(EngineError::from_io(e));
  };
  // Only the owner may read or write the file, which holds cookies and site storage.
  if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) return fail(errno);
  Status written = os::write_all(fd, text);
  if (!written.ok()) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return written;
  }
  // The contents must reach the disk before the rename; otherwise a crash could leave the target
  // name on an incomplete file.
  if (::fsync(fd) != 0) return fail(errno);
  // A failed close does not go through `fail`, which would close the descriptor again and could
  // hit one that another thread has just been given.
  if (::close(fd) != 0) {
    const int e = errno;
    ::unlink(tmp.c_str());
    return EngineError::from_io(e);
  }
  // Until this succeeds, an earlier session file at the target stays as it was.
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int e = errno;
    ::unlink(tmp.c_str());
    return EngineError::from_io(e);
  }
  return ok_status();
}

Result<SessionState> read_file(const std::string& path) {
  QUILLET_TRY(check_path(path));
  // Non-blocking, so that opening a FIFO does not wait for a writer; whether
  // the file is a regular one is asked of the open file, not of the name.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return EngineError::from_io(errno);
  auto fail = [&](EngineError error) {
    ::close(fd);
    return Result<SessionState>(std::move(error));
  };
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail(EngineError::from_io(errno));
  // A folder stays the I/O error that reading it would give.
  if (S_ISDIR(info.st_mode)) return fail(EngineError::from_io(EISDIR));
  if (!S_ISREG(info.st_mode)) {
    return fail(err(ErrorKind::InvalidArgument,
                    "session file '" + debug::clipped(path) + "' is not a regular file"));
  }
  // Refuses an oversized file before reading it; exactly the limit is still accepted.
  if (static_cast<std::uint64_t>(info.st_size) > kMaxSessionFileBytes) {
    return fail(err(ErrorKind::InvalidArgument,
                    "session file '" + debug::clipped(path) + "' is larger than 64 MiB"));
  }
  // The file may grow while it is read; the cap holds for what is read.
  auto text = os::read_at_most(fd, kMaxSessionFileBytes);
  if (!text.ok()) return fail(std::move(text).error());
  if (text->size() > kMaxSessionFileBytes) {
    return fail(err(ErrorKind::InvalidArgument,
                    "session file '" + debug::clipped(path) + "' is larger than 64 MiB"));
  }
  ::close(fd);
  return deserialize(*text);
}

// Gives the lowercased scheme and host, with the port if one is written, or an empty string for
// other schemes and for an empty host. An authority of "Me@Shop:81" becomes "shop:81" behind its
// scheme.
std::string web_origin(const std::string& url) {
  std::string lower;
  lower.reserve(url.size());
  for (char c : url) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  std::size_t from = 0;
  if (lower.rfind("http://", 0) == 0)
    from = 7;
  else if (lower.rfind("https://", 0) == 0)
    from = 8;
  else
    return {};
  // The authority ends at the first slash, question mark or hash after the scheme, or at the end
  // of the text.
  const std::size_t end = lower.find_first_of("/?#", from);
  std::string authority =
      lower.substr(from, end == std::string::npos ? std::string::npos : end - from);
  // A login in the address is no part of its site.
  if (const std::size_t at = authority.rfind('@'); at != std::string::npos)
    authority.erase(0, at + 1);
  if (authority.empty()) return {};
  return lower.substr(0, from) + authority;
}

// True means that everything there was to restore has been applied, including when nothing was
// saved. False means that the tab shows another site: its cookies were set, but the storage was
// held back. An engine error ends the restore at once, and entries set before it stay.
Result<bool> restore_tab(const SessionState& state, Engine& engine, TabId tab) {
  if (state.tabs.empty()) return true;
  const TabSessionState& first = state.tabs.front();
  for (const Cookie& cookie : first.cookies) QUILLET_TRY(engine.set_cookie(tab, cookie));
  if (first.storage.empty()) return true;
  // A site's saved storage (a login token, often) written into the page of
  // another site would hand it to that site's scripts.
  if (const std::string saved = web_origin(first.url); !saved.empty()) {
    // Asks the tab for its address now, since the page shown may differ from the saved one, after
    // a redirect for example.
    QUILLET_ASSIGN_OR_RETURN(std::string shown, engine.url(tab));
    if (web_origin(shown) != saved) return false;
  }
  for (const auto& [key, value] : first.storage) QUILLET_TRY(engine.storage_set(tab, key, value));
  return true;
}

}  // namespace session
}  // namespace quillet
