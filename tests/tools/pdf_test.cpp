/*
 * Checks the save_as_pdf tool by calling it through the kernel and then looking at the real disk,
 * and checks pdf::parent_of on its own with a table. The bytes come from the in-memory engine's
 * fixed document unless a test sets pdf_answer on the spy engine. Files go into a temporary folder
 * that belongs to the running test, so the order of the tests does not matter.
 */
#include "tools/pdf.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engines/mock/frames.h"
#include "json/json.h"
#include "tools/spy_fixture.h"
#include "tools/tool_fixture.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using testing::expect_error;
using testing::expect_written;
using testing::SpyTest;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh folder per test, removed afterwards.
class PdfTest : public SpyTest {
 protected:
  PdfTest() {
    // mkdtemp replaces the X characters in place with a unique suffix, so it needs a writable
    // buffer and not a literal.
    std::string pattern = (fs::temp_directory_path() / "quillet-pdf-XXXXXX").string();
    dir_ = fs::path(::mkdtemp(pattern.data()));
  }
  ~PdfTest() override {
    // The error_code overload reports failure without throwing, which matters because an exception
    // leaving a destructor ends the process.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

TEST_F(PdfTest, WritesTheDocumentCreatingMissingFolders) {
  const std::string pdf(mock::fixed_pdf());
  const std::string path = (dir_ / "one" / "two" / "page.pdf").string();
  // The path goes through json::write so that characters needing escapes are written in the
  // expected text as JSON requires.
  expect_written(call("save_as_pdf", {{"path", path}}),
                 R"({"bytes":)" + std::to_string(pdf.size()) + R"(,"ok":true,"path":)" +
                     json::write(Json(path)) + "}");
  EXPECT_EQ(read_file(path), pdf);
  // New folders get 0777 less the process's mask.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "one").c_str(), &st), 0);
  // With a mask of 022, for example, the folder must come out as 0755. The mask can only be read
  // by setting it, hence the two umask calls above.
  EXPECT_EQ(st.st_mode & 0777, 0777 & ~mask);

  // Saving again over a longer file truncates it.
  { std::ofstream(path, std::ios::binary) << std::string(pdf.size() * 3, 'x'); }
  // The old file is three times as long, so a write without truncation would leave two thirds of
  // it as trailing x bytes.
  ASSERT_TRUE(call("save_as_pdf", {{"path", path}}).ok());
  EXPECT_EQ(read_file(path), pdf);
  // Existing folders and a trailing separator in a folder name are no error.
  ASSERT_TRUE(call("save_as_pdf", {{"path", (dir_ / "one" / "two" / "again.pdf").string()}}).ok());
  EXPECT_EQ(read_file(dir_ / "one" / "two" / "again.pdf"), pdf);
}

TEST_F(PdfTest, ABareNameWritesIntoTheCurrentFolder) {
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  Result<Json> r = call("save_as_pdf", {{"path", "bare.pdf"}});
  Result<Json> nested = call("save_as_pdf", {{"path", "rel/sub.pdf"}});
  // The current folder belongs to the whole process. It is restored before the first ASSERT,
  // because a failing ASSERT returns at once and would leave later tests in a removed folder.
  fs::current_path(before);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r.value()["path"], "bare.pdf");
  EXPECT_EQ(read_file(dir_ / "bare.pdf"), std::string(mock::fixed_pdf()));
  ASSERT_TRUE(nested.ok()) << nested.error().message;
  EXPECT_EQ(read_file(dir_ / "rel" / "sub.pdf"), std::string(mock::fixed_pdf()));
}

TEST_F(PdfTest, FileSystemFailuresAreIoErrors) {
  { std::ofstream(dir_ / "plain") << "x"; }
  // Here "plain" is a file in the middle of the folder path, while in the next case it is the last
  // folder itself; the system reports the two differently.
  expect_error(call("save_as_pdf", {{"path", (dir_ / "plain" / "sub" / "page.pdf").string()}}),
               ErrorKind::Io, "Not a directory (os error 20)");
  // The folder to make exists as a file.
  expect_error(call("save_as_pdf", {{"path", (dir_ / "plain" / "page.pdf").string()}}),
               ErrorKind::Io, "File exists (os error 17)");
  EXPECT_EQ(read_file(dir_ / "plain"), "x");
  // The path names a folder: the write fails, the folder stays.
  fs::create_directory(dir_ / "folder");
  expect_error(call("save_as_pdf", {{"path", (dir_ / "folder").string()}}), ErrorKind::Io,
               "Is a directory (os error 21)");
  expect_error(call("save_as_pdf", {{"path", ""}}), ErrorKind::Io,
               "No such file or directory (os error 2)");
  // A NUL byte would make the system act on a shorter path.
  std::string with_nul = (dir_ / "a").string();
  // The explicit length of 6 counts the leading NUL; without it the literal would be read as an
  // empty string.
  with_nul += std::string("\0b.pdf", 6);
  Result<Json> nul = call("save_as_pdf", {{"path", with_nul}});
  ASSERT_FALSE(nul.ok());
  EXPECT_EQ(nul.error().kind, ErrorKind::Io);
  EXPECT_FALSE(fs::exists(dir_ / "a"));
}

TEST_F(PdfTest, APrintFailureTouchesNothing) {
  // The folder "new" must stay absent, which holds only if printing comes before folder creation.
  engine().pdf_answer =
      Result<std::vector<std::uint8_t>>(err(ErrorKind::Unsupported, "no printing here"));
  expect_error(call("save_as_pdf", {{"path", (dir_ / "new" / "page.pdf").string()}}),
               ErrorKind::Unsupported, "no printing here");
  EXPECT_FALSE(fs::exists(dir_ / "new"));

  // An empty document is a successful answer, unlike an unset pdf_answer, which would forward to
  // the in-memory engine.
  engine().pdf_answer = Result<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{});
  expect_written(
      call("save_as_pdf", {{"path", (dir_ / "empty.pdf").string()}}),
      R"({"bytes":0,"ok":true,"path":)" + json::write(Json((dir_ / "empty.pdf").string())) + "}");
  EXPECT_TRUE(fs::exists(dir_ / "empty.pdf"));
}

TEST_F(PdfTest, ParameterErrorsComeAfterTheTabIsPicked) {
  expect_error(call("save_as_pdf"), ErrorKind::InvalidArgument, "missing required param 'path'");
  // The test opens no tab itself, so this one comes from the failed call.
  EXPECT_EQ(engine().list_tabs().size(), 1u);
  expect_error(call("save_as_pdf", {{"path", nullptr}}), ErrorKind::InvalidArgument,
               "param 'path': invalid type: null, expected a string");
  EXPECT_TRUE(calls_of("print_pdf").empty());
}

TEST(PdfPaths, ParentOfAPath) {
  struct Row {
    const char* path;
    const char* parent;
  };
  // Trailing and repeated separators are skipped, so "a/b/" and "a//b" both give "a". An empty
  // result means no parent, as for "b.pdf" and "/".
  const Row rows[] = {
      {"/tmp/a/b.pdf", "/tmp/a"},
      {"b.pdf", ""},
      {"/b.pdf", "/"},
      {"/", ""},
      {"", ""},
      {"a/b/", "a"},
      {"a//b", "a"},
      {"a/b//c", "a/b"},
      {"//x", "/"},
      {"./x", "."},
  };
  for (const Row& row : rows) EXPECT_EQ(pdf::parent_of(row.path), row.parent) << row.path;
}

}  // namespace
}  // namespace quillet
