// Texts that both host interfaces hand to hosts: the frame object given to
// frame callbacks, the view-handle forms and the UTF-8 check of host texts.
//
// Pure functions, safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/engine.h"

namespace quillet::host {

// Whether `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing past U+10FFFF).
bool is_utf8(std::string_view bytes);

// {"base64":<RGBA in standard base64>,"height":h,"seq":n,"width":w}, compact.
// Built straight into one buffer: frames are large.
std::string frame_text(const ViewFrame& frame);

// The page event's JSON, compact with keys sorted.
std::string event_text(const PageEvent& event);

}  // namespace quillet::host
