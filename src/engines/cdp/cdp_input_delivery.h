// Delivery of one input command to a page that may open a JavaScript dialog in
// answer to it.
//
// While a dialog is open the page answers nothing, and the browser holds back
// the reply to the input event that opened it until the dialog is closed. The
// engine never closes a dialog by itself, so waiting for that reply would only
// end in a time-out although the input was delivered. `deliver_input` waits
// for the reply a short while, and past that for whichever comes first: the
// tab's pending dialog, or the page answering again (its handler finished).
// It runs on the caller's thread, holds no lock and sleeps nowhere blindly:
// every wait is a command with its own time-out.
//
// `mouse_params` builds the parameters of every Input.dispatchMouseEvent the
// engine sends. Both functions are defined in cdp_input.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "engine/error.h"
#include "engine/input_event.h"
#include "json/json.h"

namespace quillet {

enum class InputDelivery {
  Answered,      // the browser answered the command
  DialogOpened,  // a JavaScript dialog opened meanwhile; the input was delivered
};

struct InputChannel {
  // Sends the command once, waiting at most the given milliseconds for its reply.
  std::function<Result<Json>(std::uint64_t timeout_ms)> send;
  // Whether the tab has a pending dialog (as recorded on the event's arrival).
  std::function<bool()> dialog_open;
  // A trivial evaluation in the page with the given time-out: it answers once
  // the page's handlers have run.
  std::function<Status(std::uint64_t timeout_ms)> page_answers;
};

// How long the reply is awaited before the dialog and the page are asked.
inline constexpr std::uint64_t kInputReplyFirstWaitMs = 250;
// The time-out of each evaluation that asks whether the page answers again.
inline constexpr std::uint64_t kPageAnswerProbeMs = 200;

// Sends through `channel` and waits as described above, at most about
// `timeout_ms` in all. Fails with the command's own error; with the page
// question's error when that is not a time-out (a lost connection); or with
// the command's time-out when neither a dialog nor the page answered.
Result<InputDelivery> deliver_input(const InputChannel& channel, std::uint64_t timeout_ms);

// The parameters of one Input.dispatchMouseEvent of `type` ("mouseMoved",
// "mousePressed", "mouseReleased") at (x, y): the button by its protocol
// name ("none", "left", "middle", "right"), the click count, and the bits of
// the buttons held ("buttons": 1 left, 2 right, 4 middle), left out when
// none is. Pure.
Json mouse_params(std::string_view type, double x, double y, MouseButton button,
                  std::uint8_t click_count, std::uint32_t buttons);

// The "buttons" bit of one mouse button, as mouse_params takes them; 0 for
// none. Pure.
std::uint32_t button_bit(MouseButton button);

}  // namespace quillet
