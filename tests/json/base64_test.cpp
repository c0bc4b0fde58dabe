#include "json/base64.h"

#include <gtest/gtest.h>

namespace quillet::base64 {
namespace {

TEST(Base64, EncodesAndDecodesRfcVectors) {
  struct Case {
    const char* plain;
    const char* coded;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode(c.plain), c.coded);
    auto d = decode(c.coded);
    ASSERT_TRUE(d.ok()) << c.coded;
    EXPECT_EQ(std::string(d->begin(), d->end()), c.plain);
  }
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  auto d = decode(encode(all));
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(std::string(d->begin(), d->end()), all);
  EXPECT_EQ(encode("\xfb\xff"), "+/8=");
}

TEST(Base64, RejectsMalformedInput) {
  const char* bad[] = {
      "Zg",        // padding missing
      "Zg=",       // short padding
      "Zm9",       // length not a multiple of four
      "Zh==",      // non-zero trailing bits
      "Zm9=",      // '9' is 0b111101: its two unused bits are not zero
      "Zm=v",      // padding in the middle
      "=Zm9",      // padding first
      "Zg==Zg==",  // padding before the end
      "Zm9v\n",    // white space
      "Zm 9v",     // blank
      "Zm9-",      // URL-safe alphabet
      "Z===",      // three padding characters
  };
  for (const char* t : bad) {
    auto r = decode(t);
    EXPECT_FALSE(r.ok()) << t;
    if (!r.ok()) {
      EXPECT_EQ(r.error().kind, ErrorKind::InvalidArgument);
    }
  }
}

}  // namespace
}  // namespace quillet::base64
