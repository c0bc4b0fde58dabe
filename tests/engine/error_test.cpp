/*
 * Pins down how engine errors read as text and as JSON, the order of their kind names, and how
 * JSON and system failures become errors. It then shows a failed Result stopping a chain of calls
 * and handing its error to the caller.
 */
#include "engine/error.h"

#include <gtest/gtest.h>
#include <cerrno>

namespace quillet {
namespace {

TEST(EngineError, DisplayAndJsonForms) {
  struct Case {
    ErrorKind kind;
    std::string message;
    std::string display;
  };
  const Case cases[] = {
      {ErrorKind::NotInitialized, "kernel not initialized",
       "quillet[not_initialized]: kernel not initialized"},
      {ErrorKind::TabNotFound, "tab TabId(7) not found",
       "quillet[tab_not_found]: tab TabId(7) not found"},
      {ErrorKind::Internal, "", "quillet[internal]: "},
      {ErrorKind::InvalidArgument, "x", "quillet[invalid_argument]: x"},
  };
  for (const auto& c : cases) {
    EngineError e(c.kind, c.message);
    EXPECT_EQ(e.display(), c.display);
    nlohmann::json j = e.serialize_value();
    ASSERT_EQ(j.size(), 1u);
    // The object has a single key, "error", which holds the kind by name and the bare message
    // without the display prefix.
    EXPECT_EQ(j["error"]["kind"], std::string(error_kind_name(c.kind)));
    EXPECT_EQ(j["error"]["message"], c.message);
  }
}

TEST(EngineError, KindNamesInFixedOrder) {
  const char* names[] = {"tab_not_found",   "navigation",  "snapshot", "view",
                         "input",           "evaluate",    "dom",      "io",
                         "timeout",         "unsupported", "plugin",   "invalid_argument",
                         "not_initialized", "internal"};
  // The numbers 0 to 13 are cast to kinds, so moving or inserting an enumerator breaks this.
  for (int i = 0; i < 14; ++i) EXPECT_EQ(error_kind_name(static_cast<ErrorKind>(i)), names[i]);
}

TEST(EngineError, Conversions) {
  auto j = EngineError::from_json_error("expected value at line 1 column 1");
  EXPECT_EQ(j.kind, ErrorKind::InvalidArgument);
  EXPECT_EQ(j.message, "json: expected value at line 1 column 1");
  auto io = EngineError::from_io(ENOENT);
  EXPECT_EQ(io.kind, ErrorKind::Io);
  // The wording is the system's own text for the error number, followed by the number.
  EXPECT_EQ(io.message, "No such file or directory (os error 2)");
}

Result<int> half(int v) {
  if (v % 2) return err(ErrorKind::InvalidArgument, "odd");
  return v / 2;
}
Result<int> quarter(int v) {
  // Puts the value in h, or returns the error from quarter at once.
  QUILLET_ASSIGN_OR_RETURN(int h, half(v));
  return half(h);
}

TEST(Result, PropagatesErrors) {
  EXPECT_EQ(quarter(8).value(), 2);
  // 6 halves to 3, which the second call to half refuses.
  auto r = quarter(6);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "odd");
}

}  // namespace
}  // namespace quillet
