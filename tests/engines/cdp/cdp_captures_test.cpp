// What the DevTools engine asks for when it takes a capture, and how it reads
// the browser's answer (no browser needed).
#include "engines/cdp/cdp_captures.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillet {
namespace {

// A format name is matched byte for byte: other case, a leading space, or the common short form
// "jpg" is refused, not normalized.
TEST(CaptureParams, OnlyPngAndJpegAreEncodedFormats) {
  struct Case {
    std::string format;
    std::optional<const char*> params;  // none: refused
  };
  // The last row gives its length explicitly so that the NUL stays in the string. Built from the
  // bare literal it would stop at the NUL and become the accepted "png".
  const Case cases[] = {
      {"png", R"({"format":"png","fromSurface":true})"},
      {"jpeg", R"({"format":"jpeg","fromSurface":true,"quality":80})"},
      {"jpg", std::nullopt},
      {"PNG", std::nullopt},
      {"Jpeg", std::nullopt},
      {"gif", std::nullopt},
      {"rgba", std::nullopt},
      {"", std::nullopt},
      {" png", std::nullopt},
      {std::string("png\0", 4), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    auto params = capture::encoded_screenshot_params(c.format);
    if (c.params) {
      ASSERT_TRUE(params.ok()) << params.error().message;
      // The serialized text is compared, so an added, missing or renamed key fails as surely as a
      // wrong value.
      EXPECT_EQ(params->dump(), *c.params);
    } else {
      // The refused name is quoted as it came, so the empty one reads "unsupported capture format
      // '' (png|jpeg)".
      EXPECT_EQ(params.error(),
                EngineError(ErrorKind::InvalidArgument,
                            "unsupported capture format '" + c.format + "' (png|jpeg)"));
    }
  }
  // A decoded capture asks for the browser's fastest PNG.
  EXPECT_EQ(capture::rgba_screenshot_params().dump(),
            R"({"format":"png","fromSurface":true,"optimizeForSpeed":true})");
}

TEST(CaptureReply, DataIsStrictBase64UnderResult) {
  struct Case {
    const char* reply;
    std::optional<std::vector<std::uint8_t>> bytes;
    std::string error;  // when no bytes
  };
  // In the first row the last group "Rw==" holds the values 17 and 48: 17*4 + 48/16 = 71, which is
  // 'G', and the low four bits of 48 are zero. "Rx==" ends in 49, whose low bits are not zero, so
  // it is refused though it would give the same byte.
  const Case cases[] = {
      {R"({"id":1,"result":{"data":"iVBORw=="}})", std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'},
       ""},
      {R"({"id":1,"result":{"data":""}})", std::vector<std::uint8_t>{}, ""},
      {R"({"id":1,"result":{}})", std::nullopt, "no data here"},
      {R"({"id":1,"result":{"data":7}})", std::nullopt, "no data here"},
      {R"({"id":1,"result":{"data":null}})", std::nullopt, "no data here"},
      {R"({"id":1,"result":"data"})", std::nullopt, "no data here"},
      {R"({"id":1})", std::nullopt, "no data here"},
      {R"({"id":1,"result":{"data":"iVBORw"}})", std::nullopt,
       "pic base64: invalid base64: length 6 is not a multiple of 4"},
      {R"({"id":1,"result":{"data":"iVB ORw="}})", std::nullopt,
       "pic base64: invalid base64: invalid character at offset 3"},
      {R"({"id":1,"result":{"data":"iVBORx=="}})", std::nullopt,
       "pic base64: invalid base64: non-zero trailing bits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    // Both texts are the caller's: the first is the whole error when there is no string under
    // result.data, the second is put before the decoder's reason.
    auto bytes = capture::reply_bytes(Json::parse(c.reply), "no data here", "pic");
    // Tests whether bytes are expected, not whether there are some: the empty string decodes to an
    // empty vector and counts as success.
    if (c.bytes) {
      ASSERT_TRUE(bytes.ok()) << bytes.error().message;
      EXPECT_EQ(*bytes, *c.bytes);
    } else {
      EXPECT_EQ(bytes.error(), EngineError(ErrorKind::View, c.error));
    }
  }
}

// The refusal is recognized by its message. "Printing failed" carries the same code, -32000, so
// the code alone could not tell the two apart.
TEST(CaptureReply, APendingPrintOfThePageIsToldApartFromOtherPrintErrors) {
  const EngineError pending = capture::print_refusal(
      EngineError(ErrorKind::Navigation,
                  R"(cdp error: {"code":-32000,"message":"Page is already being printed"})"));
  EXPECT_EQ(pending, EngineError(ErrorKind::View,
                                 "the page's own print request (window.print) is still open in the "
                                 "browser: close its print preview, or navigate or reload the tab, "
                                 "then print again"));
  // Other errors come back with kind and text untouched; only the recognized one turns from
  // Navigation into View.
  for (const EngineError& other :
       {EngineError(ErrorKind::Navigation,
                    R"(cdp error: {"code":-32000,"message":"Printing failed"})"),
        EngineError(ErrorKind::Timeout, "cdp command 'Page.printToPDF' timed out")}) {
    EXPECT_EQ(capture::print_refusal(other), other);
  }
}

}  // namespace
}  // namespace quillet
