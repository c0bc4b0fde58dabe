/*
 * Checks how a session, a list of tabs with url, title, cookies and storage, becomes JSON text, is
 * kept in a file and is put back into a tab. The earlier tests call serialize, deserialize,
 * write_file and read_file directly. The later ones drive a Runtime, where session_load reads a
 * file and may hold it as pending until a page can take it. session_save writes out the current
 * tab, so a saved file is also how these tests look at a tab's cookies and storage.
 */
#include "session/session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "bridge/runtime.h"
#include "bridge/test_engine.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes exact. A file that cannot be opened reads as an empty string, so a
// caller sees that as a failed comparison and not as an error.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Creates no folders and reports no failure, so dir_ has to exist before a test calls this. The
// stream's destructor flushes and closes the file, which makes the text readable as soon as this
// returns.
void write_text(const fs::path& p, std::string_view text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// The fields not set here keep the defaults of Cookie; the layout test counts on secure and
// http_only being false and same_site being null.
Cookie make_cookie(std::string name, std::string value) {
  Cookie c;
  c.name = std::move(name);
  c.value = std::move(value);
  c.domain = "example.com";
  c.path = "/";
  return c;
}

class SessionFiles : public ::testing::Test {
 protected:
  // The process id and the test name keep parallel runs out of each other's folders, and the
  // removal clears what an aborted run may have left. The folder itself is not created: tests that
  // write files by hand do that, while write_file has to manage without it.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("quillet-session-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A runtime over the test engine with the given script.
  static Status init_with(Runtime& rt, testing::EngineScript script) {
    Config config;
    config.engine = "chromium";
    config.cdp_url = "ws://test";
    DevToolsHooks hooks;
    hooks.connect = [script](std::string_view, const Config&,
                             std::uint64_t) -> Result<std::unique_ptr<Engine>> {
      return std::unique_ptr<Engine>(std::make_unique<testing::TestEngine>(script));
    };
    return rt.init(config, hooks);
  }

  fs::path dir_;
};

// Comparing the whole text pins the field order, the two-space indent, null for values that are
// not set and the lack of a final newline. The quotes in the title and the newline in the storage
// value show the escaping, and expires has to print as -1 with no decimal point.
TEST_F(SessionFiles, TextHasTheFixedLayout) {
  SessionState state;
  TabSessionState tab;
  tab.url = "https://a.test/";
  tab.title = "T \"q\"";
  Cookie c = make_cookie("sid", "v");
  c.expires = -1;
  tab.cookies.push_back(c);
  tab.storage["k"] = "v\n";
  state.tabs.push_back(tab);
  EXPECT_EQ(session::serialize(state),
            "{\n"
            "  \"version\": 1,\n"
            "  \"profile\": null,\n"
            "  \"tabs\": [\n"
            "    {\n"
            "      \"url\": \"https://a.test/\",\n"
            "      \"title\": \"T \\\"q\\\"\",\n"
            "      \"cookies\": [\n"
            "        {\n"
            "          \"name\": \"sid\",\n"
            "          \"value\": \"v\",\n"
            "          \"domain\": \"example.com\",\n"
            "          \"path\": \"/\",\n"
            "          \"expires\": -1,\n"
            "          \"secure\": false,\n"
            "          \"http_only\": false,\n"
            "          \"same_site\": null\n"
            "        }\n"
            "      ],\n"
            "      \"storage\": {\n"
            "        \"k\": \"v\\n\"\n"
            "      }\n"
            "    }\n"
            "  ]\n"
            "}");
  auto back = session::deserialize(session::serialize(state));
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_EQ(back.value(), state);
}

TEST_F(SessionFiles, ReadsByTheRecordRules) {
  struct Case {
    const char* text;
    const char* error;  // null: reads; else the message's start
    std::size_t tabs;
  };
  // The accepted rows show what is tolerated: a version other than 1, a missing profile, an
  // unknown key such as x, and a record written as an array of its fields in order. The array form
  // must be complete: [1,null] fails for its length, although an object may leave profile out.
  const Case cases[] = {
      {R"({"version":7,"tabs":[]})", nullptr, 0},
      {R"({"version":1,"profile":{"id":1,"name":"d","engine":"mock","incognito":false,"created_ms":0},"tabs":[["u","t",[],{}],{"url":"u","title":"t","cookies":[],"storage":{},"x":1}]})",
       nullptr, 2},
      {R"(  [1,null,[]]  )", nullptr, 0},
      {R"({"version":1})", "json: missing field `tabs`", 0},
      {R"({"version":1,"version":1,"tabs":[]})", "json: duplicate field `version`", 0},
      {R"([1,null])", "json: invalid length 2, expected struct SessionState with 3 elements", 0},
      {R"({"version":1,"tabs":[["u","t",[]]]})",
       "json: invalid length 3, expected struct TabSessionState with 4 elements", 0},
      {R"("session")", "json: invalid type: string \"session\", expected struct SessionState", 0},
      {R"({"version":1,"tabs":[{"url":"u","title":"t","cookies":[{"name":"a"}],"storage":{}}]})",
       "json: missing field `value`", 0},
      {R"({"version":1,"tabs":[{"url":"u","title":"t","cookies":[],"storage":{"k":1}}]})",
       "json: invalid type: integer `1`, expected a string", 0},
      {R"({"version":1,"tabs":[]} x)", "json: trailing characters", 0},
      {"", "json: EOF while parsing a value", 0},
  };
  for (const Case& c : cases) {
    auto state = session::deserialize(c.text);
    if (c.error == nullptr) {
      ASSERT_TRUE(state.ok()) << c.text << ": " << state.error().message;
      EXPECT_EQ(state->tabs.size(), c.tabs) << c.text;
      continue;
    }
    ASSERT_FALSE(state.ok()) << c.text;
    EXPECT_EQ(state.error().kind, ErrorKind::InvalidArgument);
    EXPECT_EQ(state.error().message.rfind(c.error, 0), 0u) << state.error().message;
    // The start of the message is fixed per row; this adds that a position in the text follows,
    // without pinning its numbers.
    EXPECT_NE(state.error().message.find(" at line "), std::string::npos) << state.error().message;
  }
}

TEST_F(SessionFiles, WritesOwnerOnlyAtomicallyAndCreatesFolders) {
  // Neither dir_ nor a nor b exists yet, so the write has to create all three.
  const fs::path path = dir_ / "a" / "b" / "s.json";
  SessionState state;
  state.tabs.push_back(TabSessionState{"u1", "t", {}, {}});
  ASSERT_TRUE(session::write_file(path.string(), state).ok());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask strips the file type bits from st_mode. What remains must be read and write for the
  // owner alone, since the file holds cookie values.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Replacing keeps the mode and leaves no temporary file behind.
  state.tabs[0].url = "u2";
  ASSERT_TRUE(session::write_file(path.string(), state).ok());
  auto back = session::read_file(path.string());
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->tabs[0].url, "u2");
  std::size_t files = 0;
  // Counts the entries beside the target: a temporary file left in the same folder would make it
  // two.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(path.parent_path())) ++files;
  EXPECT_EQ(files, 1u);

  // A target that cannot be replaced fails and leaves nothing behind.
  const fs::path blocker = dir_ / "a" / "dir";
  // A directory now sits at the target path, with a child so that it is not empty, and a file
  // cannot take its place.
  fs::create_directories(blocker / "inner");
  const Status failed = session::write_file(blocker.string(), state);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().kind, ErrorKind::Io);
  files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_ / "a")) ++files;
  EXPECT_EQ(files, 2u);  // b and dir
}

TEST_F(SessionFiles, ReadingAMissingFileIsAnIoError) {
  auto missing = session::read_file((dir_ / "nope.json").string());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, ErrorKind::Io);
  // Error number 2 is ENOENT, so the message has to carry the system's own reason and not just say
  // that reading failed.
  EXPECT_NE(missing.error().message.find("(os error 2)"), std::string::npos);
}

TEST_F(SessionFiles, RefusesPathsThatAreNotOneRegularFileOfSaneSize) {
  fs::create_directories(dir_);
  const std::string good = (dir_ / "good.json").string();
  write_text(good, R"({"version":1,"tabs":[]})");
  // Shows that good.json reads under its plain name, so the NUL row below can fail only because of
  // its path.
  ASSERT_TRUE(session::read_file(good).ok());
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Sparse: the size counts, not the disk it takes.
  const std::string big = (dir_ / "big.json").string();
  write_text(big, "");
  // One byte over the limit. The file grows without data being written, so the test stays quick.
  fs::resize_file(big, session::kMaxSessionFileBytes + 1);

  struct Row {
    std::string path;
    std::string message;
  };
  // The length of 7 counts the NUL and the six characters of ".other"; without it the literal
  // would add nothing to the path and the row would simply read good.json.
  const Row rows[] = {
      // The system would read the file named by the part before the NUL.
      {good + std::string("\0.other", 7), "path has interior nul"},
      // A FIFO would block the open for ever, /dev/zero read until memory ran out.
      {fifo, "session file '" + fifo + "' is not a regular file"},
      {"/dev/zero", "session file '/dev/zero' is not a regular file"},
      {big, "session file '" + big + "' is larger than 64 MiB"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    auto read = session::read_file(row.path);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), err(ErrorKind::InvalidArgument, row.message));
  }

  // Saving to a path with a NUL would write the cut path.
  const Status saved = session::write_file(good + std::string("\0x", 2), SessionState{});
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), err(ErrorKind::InvalidArgument, "path has interior nul"));
  // An empty SessionState serializes to different text, so finding the old content shows that
  // nothing was written to the cut path.
  EXPECT_EQ(read_text(good), R"({"version":1,"tabs":[]})");
}

TEST_F(SessionFiles, SaveAndLoadRoundTripThroughTheRuntime) {
  Runtime rt;
  ASSERT_TRUE(init_with(rt, {}).ok());
  ASSERT_TRUE(rt.open("https://example.com/").ok());
  // Put state into the tab through the restore of a hand-written file.
  const fs::path seed = dir_ / "seed.json";
  fs::create_directories(dir_);
  write_text(seed, R"({"version":1,"tabs":[{"url":"x","title":"y","cookies":[
      {"name":"a","value":"1","domain":"example.com","path":"/","secure":true,"http_only":false}],
      "storage":{"k":"v"}}]})");
  // A page is already open, so the load restores into it at once. The record's url "x" has no web
  // origin, so its storage is not tied to a site and may go into example.com. The cookie leaves
  // out expires and same_site, which are therefore optional when reading.
  auto loaded = rt.session_load(seed.string());
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  EXPECT_EQ(loaded.value(), Json({{"loaded", seed.string()}, {"tabs", 1}}));

  const fs::path saved = dir_ / "nested" / "out.json";
  auto result = rt.session_save(saved.string());
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result.value(), Json({{"saved", saved.string()}, {"tabs", 1}}));
  auto state = session::read_file(saved.string());
  ASSERT_TRUE(state.ok());
  EXPECT_EQ(state->version, 1u);
  EXPECT_FALSE(state->profile.has_value());
  ASSERT_EQ(state->tabs.size(), 1u);
  const TabSessionState& t = state->tabs[0];
  // The saved url is that of the open page and not the "x" from the seed: a restore brings cookies
  // and storage but does not move the tab.
  EXPECT_EQ(t.url, "https://example.com/");
  EXPECT_FALSE(t.title.empty());
  ASSERT_EQ(t.cookies.size(), 1u);
  EXPECT_EQ(t.cookies[0].name, "a");
  EXPECT_TRUE(t.cookies[0].secure);
  EXPECT_EQ(t.storage, (std::map<std::string, std::string>{{"k", "v"}}));
}

TEST_F(SessionFiles, EmptyTabAndFailedSnapshotStillSave) {
  Runtime rt;
  testing::EngineScript script;
  script.fail_snapshot = true;
  ASSERT_TRUE(init_with(rt, script).ok());
  const fs::path saved = dir_ / "s.json";
  // Nothing has been opened and the engine is scripted to fail its snapshot, yet the save must
  // succeed and write a tab with empty fields.
  ASSERT_TRUE(rt.session_save(saved.string()).ok());
  const std::string text = read_text(saved);
  // These searches depend on the space that the fixed layout puts after each colon.
  EXPECT_NE(text.find("\"url\": \"\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"cookies\": []"), std::string::npos) << text;
  EXPECT_NE(text.find("\"storage\": {}"), std::string::npos) << text;
}

TEST_F(SessionFiles, LoadErrorsLeaveThePendingSessionAlone) {
  Runtime rt;
  fs::create_directories(dir_);
  const fs::path good = dir_ / "good.json";
  write_text(good, R"({"version":1,"tabs":[]})");
  auto first = rt.session_load(good.string());  // before init: still loads
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first.value()["tabs"], 0);
  // A session with no tabs still counts as pending, so the flag tells whether a file was loaded
  // and not whether it held anything.
  EXPECT_TRUE(rt.has_pending_session());

  const fs::path bad = dir_ / "bad.json";
  write_text(bad, R"({"version":1})");
  struct Case {
    fs::path path;
    ErrorKind kind;
  };
  // The last case passes the folder itself. It exists but gives Io, unlike the FIFO and the device
  // in the earlier test, which give InvalidArgument.
  for (const Case& c : {Case{dir_ / "missing.json", ErrorKind::Io},
                        Case{bad, ErrorKind::InvalidArgument}, Case{dir_, ErrorKind::Io}}) {
    auto r = rt.session_load(c.path.string());
    ASSERT_FALSE(r.ok()) << c.path;
    EXPECT_EQ(r.error().kind, c.kind) << c.path << ": " << r.error().message;
    // Checked after each failure: a file that cannot be used must not push out the session loaded
    // before it.
    EXPECT_TRUE(rt.has_pending_session());
  }
}

TEST_F(SessionFiles, PendingSessionIsAppliedByTheNextOpenOnly) {
  fs::create_directories(dir_);
  const fs::path file = dir_ / "s.json";
  write_text(file, R"({"version":1,"tabs":[
      {"url":"","title":"","cookies":[{"name":"c","value":"1","domain":"example.com","path":"/","secure":false,"http_only":false}],"storage":{"k":"v"}},
      {"url":"","title":"","cookies":[],"storage":{"other":"x"}}]})");
  Runtime rt;
  auto loaded = rt.session_load(file.string());  // no kernel: nothing restored yet
  ASSERT_TRUE(loaded.ok());
  // The count is the number of tabs in the file. Only the first of the two records ends up in a
  // tab below.
  EXPECT_EQ(loaded.value()["tabs"], 2);
  ASSERT_TRUE(rt.init(Config{}).ok());

  // A tab opened by the current-tab rule does not take the session.
  const fs::path before = dir_ / "before.json";
  // No page is open yet, so the save has to get a tab for itself. Its empty cookies show that this
  // tab did not use up the pending session.
  ASSERT_TRUE(rt.session_save(before.string()).ok());
  EXPECT_TRUE(session::read_file(before.string())->tabs[0].cookies.empty());

  ASSERT_TRUE(rt.open("https://example.com/").ok());
  EXPECT_FALSE(rt.has_pending_session());
  const fs::path first = dir_ / "first.json";
  ASSERT_TRUE(rt.session_save(first.string()).ok());
  auto restored = session::read_file(first.string());
  ASSERT_TRUE(restored.ok());
  ASSERT_EQ(restored->tabs[0].cookies.size(), 1u);
  // Exactly the first record's storage: the "other" key of the second record is not merged in.
  EXPECT_EQ(restored->tabs[0].storage, (std::map<std::string, std::string>{{"k", "v"}}));

  // The first open consumed the session, so this one must start without cookies even though the
  // address is the same.
  ASSERT_TRUE(rt.open("https://example.com/").ok());
  const fs::path second = dir_ / "second.json";
  ASSERT_TRUE(rt.session_save(second.string()).ok());
  EXPECT_TRUE(session::read_file(second.string())->tabs[0].cookies.empty());
}

TEST(SessionOrigin, IsTheSchemeAndHostOfAWebAddress) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://Example.COM/a?b#c", "https://example.com"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"http://user:pw@shop.test:81/x", "http://shop.test:81"},
      {"https://shop.test?q", "https://shop.test"},
      {"about:blank", ""},
      {"file:///tmp/x.html", ""},
      {"", ""},
      {"x", ""},
      {"https://", ""},
  };
  for (const auto& [url, origin] : cases) EXPECT_EQ(session::web_origin(url), origin) << url;
}

// A record saved from a web page keeps its storage for a page of its own
// site: written into another, it would be that site's to read.
TEST_F(SessionFiles, StorageGoesOnlyIntoAPageOfItsSite) {
  fs::create_directories(dir_);
  const fs::path file = dir_ / "s.json";
  write_text(file, R"({"version":1,"tabs":[{"url":"https://example.com/app","title":"",)"
                   R"("cookies":[],"storage":{"token":"t"}}]})");
  Runtime rt;
  ASSERT_TRUE(rt.init(Config{}).ok());
  ASSERT_TRUE(rt.open("https://other.test/").ok());
  // The load succeeds although the open page is on other.test and the record belongs to
  // example.com; the mismatch delays the storage instead of failing the call.
  ASSERT_TRUE(rt.session_load(file.string()).ok());
  // Saves the current tab and reads the file back to see its storage. Each call needs its own file
  // name only to keep the outputs apart.
  const auto storage_now = [&](const char* name) {
    const fs::path out = dir_ / name;
    EXPECT_TRUE(rt.session_save(out.string()).ok());
    return session::read_file(out.string())->tabs[0].storage;
  };
  EXPECT_TRUE(storage_now("a.json").empty());
  // The storage has not been placed yet, so the session has to stay pending for a later page.
  EXPECT_TRUE(rt.has_pending_session());
  ASSERT_TRUE(rt.navigate("https://example.com/app").ok());
  EXPECT_EQ(storage_now("b.json"), (std::map<std::string, std::string>{{"token", "t"}}));
  EXPECT_FALSE(rt.has_pending_session());
}

TEST_F(SessionFiles, RefusedCookieStopsTheRestore) {
  testing::EngineScript script;
  script.refuse_cookie = "bad";
  Runtime rt;
  ASSERT_TRUE(init_with(rt, script).ok());
  fs::create_directories(dir_);
  const fs::path file = dir_ / "s.json";
  // The order matters: one cookie before the refused one and one after it, plus storage, show
  // where the restore stops.
  write_text(file, R"({"version":1,"tabs":[{"url":"","title":"","cookies":[
      {"name":"good","value":"1","domain":"example.com","path":"/","secure":false,"http_only":false},
      {"name":"bad","value":"1","domain":"example.com","path":"/","secure":false,"http_only":false},
      {"name":"late","value":"1","domain":"example.com","path":"/","secure":false,"http_only":false}],
      "storage":{"k":"v"}}]})");
  // A refused cookie does not fail the load. With an engine running, the restore happens here even
  // though no page was opened first.
  ASSERT_TRUE(rt.session_load(file.string()).ok());
  const fs::path out = dir_ / "out.json";
  ASSERT_TRUE(rt.session_save(out.string()).ok());
  auto state = session::read_file(out.string());
  ASSERT_TRUE(state.ok());
  // The cookie set before the refusal stays, since nothing is rolled back. "late" and the storage
  // come after it and are never applied, so storage is written only once the cookies have gone in.
  ASSERT_EQ(state->tabs[0].cookies.size(), 1u);
  EXPECT_EQ(state->tabs[0].cookies[0].name, "good");
  EXPECT_TRUE(state->tabs[0].storage.empty());
}

}  // namespace
}  // namespace quillet
