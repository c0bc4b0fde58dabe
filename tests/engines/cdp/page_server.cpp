// The page server of page_fixture.h: one thread running an I/O loop that
// answers each connection once and closes it.
#include <boost/asio.hpp>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engines/cdp/page_fixture.h"

namespace quillet::testing {

namespace asio = boost::asio;

// Handlers run on the loop thread alone, so streaming needs no lock. The pages are shared with the
// threads that call put(), and mu guards them. io is declared first so that it is destroyed last,
// after the acceptor and sockets that use it.
struct PageServer::Impl {
  asio::io_context io;
  // Port 0 lets the system pick a free port. The acceptor is bound and listening once constructed,
  // so url() can read the real port at once.
  asio::ip::tcp::acceptor acceptor{io, {asio::ip::make_address("127.0.0.1"), 0}};
  std::mutex mu;
  std::map<std::string, std::string> pages;
  // Connections of pages that never end, kept open until the server stops.
  std::vector<std::shared_ptr<asio::ip::tcp::socket>> streaming;
  std::thread thread;

  void accept() {
    acceptor.async_accept([this](boost::system::error_code ec, asio::ip::tcp::socket socket) {
      if (ec) return;
      serve(std::make_shared<asio::ip::tcp::socket>(std::move(socket)));
      // Each accepted connection arms the next accept; the pending one also keeps io.run() from
      // returning.
      accept();
    });
  }

  void serve(std::shared_ptr<asio::ip::tcp::socket> socket) {
    // The read fills this string after serve() has returned, so the handler shares ownership of
    // it.
    auto buffer = std::make_shared<std::string>();
    asio::async_read_until(
        *socket, asio::dynamic_buffer(*buffer), "\r\n\r\n",
        [this, socket, buffer](boost::system::error_code ec, std::size_t) {
          if (ec) return;
          std::string path;
          if (auto sp = buffer->find(' '); sp != std::string::npos) {
            // "GET /a?x=1 HTTP/1.1" has spaces at 3 and 10, so this takes 6 characters from 4,
            // "/a?x=1"; the query is cut next, leaving "/a".
            path = buffer->substr(sp + 1, buffer->find(' ', sp + 1) - sp - 1);
          }
          path = path.substr(0, path.find('?'));
          std::string status = "200 OK";
          std::string body;
          {
            std::lock_guard lock(mu);
            auto it = pages.find(path);
            if (it == pages.end()) {
              status = "404 Not Found";
            } else {
              body = it->second;
            }
          }
          if (status == "200 OK" && path.rfind("/stream", 0) == 0) {
            // The page's markup so far, and then nothing: its parse never ends.
            auto head = std::make_shared<std::string>(
                "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                "Cache-Control: no-store\r\nConnection: close\r\n\r\n" +
                body);
            // With no Content-Length the body ends when the connection closes. The write handler
            // holds just the text, so this entry is what keeps the socket open.
            streaming.push_back(socket);
            asio::async_write(*socket, asio::buffer(*head),
                              [head](boost::system::error_code, std::size_t) {});
            return;
          }
          auto reply =
              std::make_shared<std::string>("HTTP/1.1 " + status +
                                            "\r\nContent-Type: text/html; charset=utf-8\r\n"
                                            "Cache-Control: no-store\r\nConnection: close\r\n"
                                            "Content-Length: " +
                                            std::to_string(body.size()) + "\r\n\r\n" + body);
          // Captures by value, so a copy kept by the timer still owns the socket and reply.
          auto send = [socket, reply] {
            asio::async_write(*socket, asio::buffer(*reply),
                              [socket, reply](boost::system::error_code, std::size_t) {
                                boost::system::error_code ignored;
                                socket->shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
                              });
          };
          if (path.rfind("/slow", 0) != 0) return send();
          // A slow answer waits on the server's own loop, so stopping the
          // server drops it with everything else.
          auto timer = std::make_shared<asio::steady_timer>(io, std::chrono::milliseconds(400));
          // The handler owns its timer; destroying the timer earlier would cancel the wait.
          timer->async_wait([timer, send](boost::system::error_code wait_ec) {
            if (!wait_ec) send();
          });
        });
  }
};

PageServer::PageServer() : impl_(std::make_unique<Impl>()) {
  // Must come before the thread starts: run() returns at once when it has no work.
  impl_->accept();
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

PageServer::~PageServer() {
  // Stopping first lets run() return, without which join() would wait forever.
  impl_->io.stop();
  impl_->thread.join();
}

void PageServer::put(const std::string& path, std::string body) {
  std::lock_guard lock(impl_->mu);
  impl_->pages[path] = std::move(body);
}

std::string PageServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(impl_->acceptor.local_endpoint().port()) + path;
}

}  // namespace quillet::testing
