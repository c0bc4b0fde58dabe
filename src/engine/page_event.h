// Page events: what happened in a tab, as the engines queue it and hand it to
// the tab's event callback.
//
// A PageEvent is one of 13 kinds, each carrying only its own fields; the kinds'
// order is part of the interface (PageEvent::kind() is the index). `serialize_value`
// builds the {"type": <kind>, ...fields} value; being a Json value its keys are
// written in ascending order. Events are plain values; every function is pure
// and thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "json/json.h"

namespace quillet {

// An engine's tab number, counting from 1.
using TabId = std::uint32_t;

enum class ConsoleLevel : std::uint8_t {
  Log = 0,
  Warning = 1,
  Error = 2,
  Debug = 3,
  Info = 4,
};

// "log", "warning", "error", "debug", "info".
std::string_view to_string(ConsoleLevel level);

// The 13 kinds in their fixed order.
enum class PageEventKind : std::uint8_t {
  NavigationStarted = 0,
  NavigationCompleted,
  Loaded,
  TitleChanged,
  DomChanged,
  Console,
  Request,
  Response,
  TabOpened,
  TabClosed,
  Download,
  Dialog,
  Error,
};

// "navigation_started", ..., "error": the JSON "type" of the kind.
std::string_view to_string(PageEventKind kind);

struct PageEvent {
  struct NavigationStarted {
    std::string url;
    bool operator==(const NavigationStarted&) const = default;
  };
  struct NavigationCompleted {
    std::string url;
    std::uint16_t status = 0;
    bool operator==(const NavigationCompleted&) const = default;
  };
  struct Loaded {
    std::string url;
    bool operator==(const Loaded&) const = default;
  };
  struct TitleChanged {
    std::string title;
    bool operator==(const TitleChanged&) const = default;
  };
  struct DomChanged {
    bool operator==(const DomChanged&) const = default;
  };
  struct Console {
    ConsoleLevel level = ConsoleLevel::Log;
    std::string message;
    bool operator==(const Console&) const = default;
  };
  struct Request {
    std::string url;
    std::string method;
    bool operator==(const Request&) const = default;
  };
  struct Response {
    std::string url;
    std::uint16_t status = 0;
    bool operator==(const Response&) const = default;
  };
  struct TabOpened {
    TabId tab = 0;
    bool operator==(const TabOpened&) const = default;
  };
  struct TabClosed {
    TabId tab = 0;
    bool operator==(const TabClosed&) const = default;
  };
  struct Download {
    std::string url;
    bool operator==(const Download&) const = default;
  };
  struct Dialog {
    std::string message;
    std::string kind;
    bool operator==(const Dialog&) const = default;
  };
  struct Error {
    std::string message;
    bool operator==(const Error&) const = default;
  };

  // Alternatives in the order of PageEventKind.
  using Data =
      std::variant<NavigationStarted, NavigationCompleted, Loaded, TitleChanged, DomChanged,
                   Console, Request, Response, TabOpened, TabClosed, Download, Dialog, Error>;

  Data data;

  PageEvent() = default;
  // Implicit from any kind: `PageEvent ev = PageEvent::DomChanged{};`.
  template <class T, std::enable_if_t<std::is_constructible_v<Data, T&&> &&
                                          !std::is_same_v<std::decay_t<T>, PageEvent>,
                                      int> = 0>
  PageEvent(T&& kind_data) : data(std::forward<T>(kind_data)) {}

  PageEventKind kind() const { return static_cast<PageEventKind>(data.index()); }
  // The kind's fields when the event is of kind T, else nullptr.
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&data);
  }

  // {"type": <kind name>, <the kind's fields by name>}; never fails.
  Json serialize_value() const;

  bool operator==(const PageEvent&) const = default;
};

}  // namespace quillet
