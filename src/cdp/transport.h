// The DevTools client's private async runtime and its WebSocket transport.
//
// `CdpRuntime` owns one event loop run by exactly two worker threads. It lives
// as long as its owner holds it; `shutdown` stops the loop and joins both
// workers, and is safe from any thread, one of its own workers included (the
// joins are then handed to a short-lived helper thread).
//
// `WsTransport` is one WebSocket connection (RFC 6455, plain ws, no extensions
// or subprotocols, incoming messages up to 64 MiB, pings answered, each
// outgoing text sent whole as one frame) living on a `CdpRuntime`. A reader
// task reads the socket continuously and turns every message into a
// `TransportItem`, kept in arrival order in an unbounded queue until `recv`
// takes it. The transport knows nothing about JSON, ids or sessions.
//
// Thread-safety: every operation may be called from any thread. All socket
// work runs serialised on the transport's own strand; concurrent senders are
// queued there and written one whole message after another. Only `post` may
// be called from inside a receiver (it never waits). A transport must
// be released before the last holder of its runtime lets the runtime go.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/error.h"

namespace quillet {

// What the reader hands on: one incoming text, the end of reading, or an error.
struct TransportItem {
  enum class Kind { Text, Closed, Error };
  Kind kind = Kind::Closed;
  std::string text;   // Kind::Text
  EngineError error;  // Kind::Error

  static TransportItem make_text(std::string t) { return {Kind::Text, std::move(t), {}}; }
  static TransportItem closed() { return {}; }
  static TransportItem failure(EngineError e) { return {Kind::Error, {}, std::move(e)}; }
};

class CdpRuntime {
 public:
  // Starts the loop and its two workers. A failure is kind internal.
  static Result<std::shared_ptr<CdpRuntime>> create();
  ~CdpRuntime();
  CdpRuntime(const CdpRuntime&) = delete;
  CdpRuntime& operator=(const CdpRuntime&) = delete;

  // Stops the loop: queued work is dropped, and both workers are joined (from
  // a worker itself, by a detached helper thread once that worker returns).
  // Idempotent.
  void shutdown();
  // True on one of this runtime's two worker threads.
  bool on_worker_thread() const;

  struct Impl;
  const std::shared_ptr<Impl>& impl() const { return impl_; }

 private:
  explicit CdpRuntime(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<Impl> impl_;
};

// Receives one item; runs on a worker thread of the transport's runtime.
using TransportHandler = std::function<void(TransportItem)>;

// The operations the DevTools client needs from its connection.
class CdpTransport {
 public:
  virtual ~CdpTransport() = default;

  // Writes `text` as one text message. Blocks the calling thread until it is
  // written (success), the write failed (navigation "cdp send: {}"), or the
  // deadline passed (timeout "cdp send timed out"; a message not yet started
  // is then never written). Must not be called from a runtime worker.
  virtual Status send(std::string text, std::chrono::steady_clock::time_point deadline) = 0;
  // Queues `text` to be written as one text message behind those already
  // queued, and returns at once; nobody learns whether the write succeeds. A
  // receiver running on the transport's strand starts the write itself, with
  // no hand-off to another thread. Never blocks; safe on a runtime worker.
  virtual void post(std::string text) = 0;
  // Hands the next item, once, to `handler` on a worker thread. Items come in
  // wire order; after the reader has ended and the queue is empty every
  // receiver gets a closed item. Receivers are served one after another.
  virtual void recv(TransportHandler handler) = 0;
  // True once the reader has ended (close frame, end of stream, read error or
  // close()). Set before any queued send is failed for that reason.
  virtual bool reading_ended() const = 0;
  // Ends reading and closes the connection; queued and later sends fail.
  virtual void close() = 0;
};

class WsTransport final : public CdpTransport {
 public:
  // Opens the connection to a "ws://host[:port][/path]" URL (port 80 when
  // none) within `limit` (10 s normally), then starts the reader on `runtime`.
  // Blocks the calling thread. Failures, kind navigation:
  //   "cdp connect timeout: {url}" when the limit passes first;
  //   "cdp connect {url}: {reason}" for a bad URL, a wss URL, a refused
  //   connection or a rejected handshake.
  static Result<std::shared_ptr<WsTransport>> connect(
      CdpRuntime& runtime, const std::string& url,
      std::chrono::milliseconds limit = std::chrono::seconds(10));
  ~WsTransport() override;

  Status send(std::string text, std::chrono::steady_clock::time_point deadline) override;
  void post(std::string text) override;
  void recv(TransportHandler handler) override;
  bool reading_ended() const override;
  void close() override;

  struct Impl;

 private:
  explicit WsTransport(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<Impl> impl_;
};

}  // namespace quillet
