// The server: HTTP for the page and its assets, a WebSocket per page for its
// program's bytes, all on one thread of Boost.Asio (every wait is
// asynchronous, so a slow or stalled page holds up nobody else).
#include <openssl/crypto.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "serve/options.hpp"
#include "serve/program.hpp"
#include "serve/serve.hpp"
#include "terminal/colours.hpp"

namespace kestrane::serve {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = boost::asio::ssl;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

// ---- limits ----
constexpr std::size_t kHeaderLimit = std::size_t{8} * 1024;  // a request's line and headers
constexpr std::size_t kBodyLimit = 1024;                     // the page sends no bodies
constexpr std::size_t kFrameLimit = std::size_t{64} * 1024;  // one WebSocket message
// Counted in bytes by Socket::Send, with the message now being written included.
constexpr std::size_t kQueueLimit = 1 << 20;                 // output waiting for a slow page
constexpr int kConnectionLimit = 128;                        // open connections of all kinds
// Started anew for each request, so it also bounds how long a kept-alive connection may sit
// without sending one, and how long a TLS handshake may take.
constexpr auto kRequestTime = std::chrono::seconds(10);      // to send a whole request
constexpr auto kReconnectTime = std::chrono::seconds(60);
// Input per page: a paste of 32 KiB at once, then 8 KiB a second.
constexpr double kInputBurst = 32 * 1024;
constexpr double kInputRate = 8 * 1024;

// ---- the assets: a fixed list, read once; no request names a file ----

struct Asset {
  std::string type;
  std::string body;
};

// A file listed here is served under "/" and its name. One that is not listed cannot be fetched,
// whatever the folder holds.
const std::pair<const char*, const char*> kAssetFiles[] = {
    {"index.html", "text/html; charset=utf-8"}, {"page.js", "text/javascript; charset=utf-8"},
    {"page.css", "text/css; charset=utf-8"},    {"xterm.js", "text/javascript; charset=utf-8"},
    {"xterm.css", "text/css; charset=utf-8"},   {"addon-fit.js", "text/javascript; charset=utf-8"},
    {"DejaVuSansMono.ttf", "font/ttf"},
};

// The page's folder: web/ beside the binary in the build tree, or the
// installed share/kestrane/web.
std::filesystem::path AssetFolder(const std::string& binary) {
  std::filesystem::path bin = std::filesystem::path(binary).parent_path();
  // The build tree's folder is tried first; index.html is what marks a folder as the right one.
  for (const auto& candidate : {bin / "web", bin / ".." / "share" / "kestrane" / "web"})
    if (std::filesystem::exists(candidate / "index.html")) return candidate;
  throw std::runtime_error("cannot find the page's files (share/kestrane/web beside " +
                           bin.string() + ")");
}

// The sixteen colours as the page's terminal shows them: where the program
// draws in the 256-colour table, its entries for the palette are set to the
// palette itself.
std::string PaletteJson() {
  // '#', six digits and the terminating null fill the eight characters exactly; the mask keeps a
  // value from needing more digits.
  auto hex = [](std::uint32_t rgb) {
    char s[8];
    std::snprintf(s, sizeof s, "#%06x", rgb & 0xFFFFFFU);
    return std::string(s);
  };
  // ANSI counts red as bit 0 and blue as bit 2, CGA the other way round, so the table swaps those
  // bits: ANSI 1 (red) is CGA 4, and bright red, 9, is 4 + 8 = 12.
  constexpr int AnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  std::string ansi, indexed;
  for (int i = 0; i < 16; ++i) {
    // ANSI colour i is CGA colour AnsiOf[i & 7] + (i & 8).
    ansi += (i ? "," : "") + std::string("\"") +
            hex(terminal::VgaPalette[AnsiOf[i & 7] + (i & 8)]) + "\"";
    // Pairs a slot of the 256-colour table with the exact colour it must show, for a page to
    // override that slot.
    indexed += (i ? "," : "") + std::string("[") +
               std::to_string(terminal::NearestXterm256(terminal::VgaPalette[i])) + ",\"" +
               hex(terminal::VgaPalette[i]) + "\"]";
  }
  return "{\"ansi\":[" + ansi + "],\"indexed\":[" + indexed + "]}\n";
}

// Bodies are held in memory from start to end, so a change on disk shows after a restart. A file
// that cannot be opened throws through Server's constructor and keeps the server from starting.
std::map<std::string, Asset> LoadAssets(const std::string& binary) {
  std::filesystem::path folder = AssetFolder(binary);
  std::map<std::string, Asset> assets;
  for (const auto& [name, type] : kAssetFiles) {
    std::ifstream in(folder / name, std::ios::binary);
    std::ostringstream body;
    body << in.rdbuf();
    if (!in) throw std::runtime_error(std::string("cannot read the page's file ") + name);
    assets["/" + std::string(name)] = {type, body.str()};
  }
  // Made from the palette in the code, so the page's colours cannot drift from the program's.
  assets["/palette.json"] = {"application/json", PaletteJson()};
  return assets;
}

// ---- requests ----

// The value of `name` in a query ("a=1&b=2") or a Cookie header ("a=1; b=2").
std::string Field(std::string_view text, std::string_view name, char separator) {
  // The first match wins, and its value is returned as it stands, without decoding. A missing name
  // and an empty value both give an empty string.
  while (!text.empty()) {
    std::size_t end = text.find(separator);
    std::string_view part = text.substr(0, end);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    // The '=' must follow the name at once, so "tokens=1" is no match for "token". The size test
    // comes first because it makes the index valid.
    if (part.size() > name.size() && part.substr(0, name.size()) == name &&
        part[name.size()] == '=')
      return std::string(part.substr(name.size() + 1));
    // Without this, npos + 1 would wrap to 0, nothing would be removed and the loop would not end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return {};
}

// No copy is made: the view is good only while the request it came from is alive and unmoved.
std::string_view View(beast::string_view s) {
  return {s.data(), s.size()};
}

// Compares in constant time (for equal lengths; the length is no secret).
bool SameSecret(const std::string& given, const std::string& secret) {
  // The sizes must agree before the comparison, which reads the same number of bytes from both.
  return given.size() == secret.size() &&
         CRYPTO_memcmp(given.data(), secret.data(), secret.size()) == 0;
}

class Server;

// What a page's connection does for its session.
class Viewer {
 public:
  virtual ~Viewer() = default;
  // Text messages carry JSON about the session, binary ones the program's raw output. The bytes
  // are shared because the write ends after this call has returned.
  virtual void Send(std::shared_ptr<const std::string> bytes, bool text) = 0;
  virtual void End() = 0;  // says goodbye and closes
};

// ---- a page's program ----

class Session : public std::enable_shared_from_this<Session> {
 public:
  // Starts no waits itself: their handlers need shared_from_this, which works only once a
  // shared_ptr owns the session. Start, called after that, sets them going.
  Session(Server& server, std::string id, Started started);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const std::string& Id() const { return id_; }
  void Start() {
    Read();
    ResetIdle();
  }
  // A page takes the session (from any page that had it).
  void Attach(const std::shared_ptr<Viewer>& viewer, bool resumed);
  // The page's connection is gone: the program waits a minute for it.
  void Detach(const Viewer* viewer);
  // Feeds keystrokes to the program, within the rate limit; what goes past it is lost, not queued.
  void Input(std::string_view bytes);
  // Ends the program as a hang-up of its terminal does.
  void HangUp(const char* why);

 private:
  void Read();
  void Write();
  void ResetIdle();
  void Ended(const char* why);

  Server& server_;
  // Both the key in the server's map and what a page must present to get its program back.
  std::string id_;
  pid_t pid_;
  net::posix::stream_descriptor master_;
  // Weak because the Socket holds the session strongly; two strong pointers would keep both alive
  // for good.
  std::weak_ptr<Viewer> viewer_;
  // Runs from Detach until a page attaches again; if it expires, the program is hung up.
  net::steady_timer grace_;
  net::steady_timer idle_;
  std::array<char, std::size_t{16} * 1024> buffer_{};
  // Input gathers here while writing_ is on its way to the terminal. The write in flight points
  // into writing_, which must not be touched until its handler runs.
  std::string pendingInput_;
  std::string writing_;
  // Bytes of input still allowed. It begins full, so a first paste of 32 KiB passes whole.
  double tokens_ = kInputBurst;
  Clock::time_point refilled_ = Clock::now();
  // Set once, by Ended, and never cleared. It makes later calls of Input, Write, HangUp and Ended
  // do nothing.
  bool ended_ = false;
};

// ---- the server ----

class Server {
 public:
  Server(net::io_context& io, Options options, std::string binary)
      : io_(io),
        options_(std::move(options)),
        binary_(std::move(binary)),
        token_(RandomHex(16)),
        assets_(LoadAssets(binary_)),
        acceptor_(io) {}

  net::io_context& Io() { return io_; }
  const Options& Opts() const { return options_; }
  const std::string& Token() const { return token_; }
  // Empty until Listen has run, since the name contains the port.
  const std::string& CookieName() const { return cookie_; }
  bool Tls() const { return tls_.has_value(); }
  // Looks the path up as an exact key and never touches the disk. The map does not change after
  // construction, so the pointer stays good as long as the server.
  const Asset* FindAsset(const std::string& path) const {
    auto it = assets_.find(path == "/" ? "/index.html" : path);
    return it == assets_.end() ? nullptr : &it->second;
  }

  // Listens; returns the port it got.
  unsigned short Listen();
  // Needs Listen first. It returns at once; connections are taken while the io_context runs.
  void Accept();

  // A new session, or null with the reason.
  std::shared_ptr<Session> NewSession(std::string& why) {
    // Sessions waiting for a page to come back are still in the map and count too: with a limit of
    // 8, seven open pages and one dropped a moment ago leave no room.
    if (static_cast<int>(sessions_.size()) >= options_.maxSessions) {
      why = "the server has as many pages open as it may (" + std::to_string(options_.maxSessions) +
            "); close one and reload this page";
      return nullptr;
    }
    try {
      auto s = std::make_shared<Session>(*this, RandomHex(16),
                                         StartOnPty(binary_, options_.programArguments));
      // The map's pointer is what keeps a program known while no page is attached; Ended takes it
      // out again through Forget.
      sessions_[s->Id()] = s;
      s->Start();
      return s;
    } catch (const std::exception& e) {
      why = std::string("cannot start the program: ") + e.what();
      return nullptr;
    }
  }
  // Goes through the ids with SameSecret instead of using the map's own lookup, whose comparison
  // stops at the first differing byte and so takes a time that depends on the guess.
  std::shared_ptr<Session> FindSession(const std::string& id) {
    for (auto& [key, s] : sessions_)
      if (SameSecret(id, key)) return s;
    return nullptr;
  }
  void Forget(const std::string& id) { sessions_.erase(id); }
  void HangUpAll() {
    // Works on a copy, because HangUp ends in Forget, which erases from sessions_ and would
    // invalidate the loop's iterator.
    auto all = sessions_;
    for (auto& [id, s] : all) s->HangUp("the server has stopped");
  }
  bool Idle() const { return sessions_.empty(); }

  // The count of open connections, shared with each (which may outlive
  // the server when it stops).
  std::shared_ptr<int> Connections() const { return connections_; }

 private:
  template <class Stream>
  void Serve(Stream stream);

  net::io_context& io_;
  Options options_;
  // Must stay declared before assets_: members are initialised in the order of declaration, and
  // LoadAssets reads binary_.
  std::string binary_;
  std::string token_;
  std::string cookie_;
  std::map<std::string, Asset> assets_;
  // Filled by Listen when a certificate is given. The TLS streams are built on this context, and
  // its presence decides between https and http throughout.
  std::optional<ssl::context> tls_;
  tcp::acceptor acceptor_;
  std::map<std::string, std::shared_ptr<Session>> sessions_;
  std::shared_ptr<int> connections_ = std::make_shared<int>(0);
};

// Counts a connection for as long as it lives.
class Counted {
 public:
  // Connection and Socket each hold one of these. During an upgrade both exist for a moment, and
  // the same connection counts twice until the Connection is gone.
  explicit Counted(const Server& s) : count_(s.Connections()) { ++*count_; }
  ~Counted() { --*count_; }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;

 private:
  std::shared_ptr<int> count_;
};

// ---- Session ----

Session::Session(Server& server, std::string id, Started started)
    : server_(server),
      id_(std::move(id)),
      pid_(started.pid),
      master_(server.Io(), started.master),
      grace_(server.Io()),
      idle_(server.Io()) {}

Session::~Session() {
  // The error code keeps close from throwing in a destructor. After Ended the descriptor is
  // already closed and this does nothing.
  boost::system::error_code ec;
  master_.close(ec);
}

// Order matters: the new viewer is recorded before the old one's connection winds down, so the old
// one's later Detach finds that it no longer has the session and leaves it alone.
void Session::Attach(const std::shared_ptr<Viewer>& viewer, bool resumed) {
  if (auto old = viewer_.lock(); old && old != viewer) old->End();
  viewer_ = viewer;
  grace_.cancel();
  // The page needs this id to ask for the same program after a dropped connection.
  viewer->Send(std::make_shared<const std::string>("{\"session\":\"" + id_ + "\"}"), true);
  // A page back from a dropped connection has lost what it showed (or
  // missed what came meanwhile): the program paints its screen afresh, as
  // it does when its terminal is resized.
  if (resumed) ::kill(pid_, SIGWINCH);
}

void Session::Detach(const Viewer* viewer) {
  if (viewer_.lock().get() != viewer) return;  // a newer page has it
  viewer_.reset();
  // An ended session needs no grace period; its timer would only hold the object for another
  // minute.
  if (ended_) return;
  grace_.expires_after(kReconnectTime);
  // Cancelling the timer in Attach or Ended completes the wait with an error, so the hang-up
  // happens only on a real expiry.
  grace_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
    if (!ec) self->HangUp("no page came back for it");
  });
}

void Session::Input(std::string_view bytes) {
  if (ended_) return;
  auto now = Clock::now();
  // The allowance grows with the time passed, up to the burst size. If a paste has used it up,
  // half a second later 0.5 * 8192 = 4096 bytes may pass.
  tokens_ = std::min(kInputBurst,
                     tokens_ + kInputRate * std::chrono::duration<double>(now - refilled_).count());
  refilled_ = now;
  // Past the rate, input is dropped (as a terminal's line would drop it).
  std::size_t take = std::min(bytes.size(), static_cast<std::size_t>(std::max(tokens_, 0.0)));
  // No more than the allowance was taken, so it does not fall below zero.
  tokens_ -= static_cast<double>(take);
  pendingInput_.append(bytes.substr(0, take));
  // Idleness is measured by input alone: a program that keeps printing to a silent page is still
  // hung up when the time runs out.
  ResetIdle();
  // With a write in flight the bytes just wait; its handler calls Write again and picks them up.
  if (writing_.empty()) Write();
}

void Session::Write() {
  if (pendingInput_.empty() || ended_) return;
  // writing_ is empty here, so the swap both hands over all that has gathered and leaves
  // pendingInput_ empty for what comes next.
  writing_.swap(pendingInput_);
  net::async_write(master_, net::buffer(writing_),
                   [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                     // Cleared before the next Write; otherwise the swap would put the sent bytes
                     // back among the pending ones and they would be typed twice.
                     self->writing_.clear();
                     if (!ec) self->Write();
                   });
}

void Session::Read() {
  // One read at a time fills buffer_. The data is copied into its own string below before the next
  // read may overwrite it.
  master_.async_read_some(net::buffer(buffer_), [self = shared_from_this()](
                                                    boost::system::error_code ec, std::size_t n) {
    if (ec) {
      // EIO once the program has closed its terminal: it has ended.
      self->Ended("the program has ended");
      return;
    }
    // With no page attached the output is read and thrown away, so the program does not block on a
    // full terminal while it waits. The repaint on resuming makes up for the loss.
    if (auto v = self->viewer_.lock())
      v->Send(std::make_shared<const std::string>(self->buffer_.data(), n), false);
    self->Read();
  });
}

void Session::ResetIdle() {
  // Setting a new time cancels the earlier wait, whose handler then sees an error and does
  // nothing, so one wait counts at a time.
  idle_.expires_after(server_.Opts().idleTimeout);
  idle_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
    if (!ec) self->HangUp("the page was idle too long");
  });
}

void Session::HangUp(const char* why) {
  if (ended_) return;
  // Closing the master side hangs the terminal up: the program gets SIGHUP
  // and ends as it does when its terminal goes away, keeping what it saved.
  Ended(why);
}

void Session::Ended(const char* why) {
  if (ended_) return;
  // Set before anything else, since the calls below can come back here: a Send that overflows the
  // queue drops the socket, which calls Detach, and that must not start the grace timer.
  ended_ = true;
  grace_.cancel();
  idle_.cancel();
  boost::system::error_code ec;
  // Also completes the pending read with an error; its call of Ended returns at the first test.
  master_.close(ec);
  if (auto v = viewer_.lock()) {
    // The reason has to go before End, after which the socket accepts no more messages.
    v->Send(std::make_shared<const std::string>(std::string("{\"ended\":\"") + why + "\"}"), true);
    v->End();
  }
  // Forget drops the map's pointer, possibly the last one, and is passed a reference to this
  // object's own id_. The extra pointer keeps both alive until the function returns.
  auto keep = shared_from_this();
  server_.Forget(id_);
}

// ---- a page's WebSocket ----

template <class Stream>
class Socket : public Viewer, public std::enable_shared_from_this<Socket<Stream>> {
 public:
  Socket(Server& server, Stream&& stream)
      : server_(server), counted_(server), ws_(std::move(stream)) {}

  void Start(http::request<http::string_body> request, std::string resume) {
    // Takes off the deadline the HTTP connection had set, which would cut the socket after ten
    // seconds; the WebSocket's own timeouts replace it.
    beast::get_lowest_layer(ws_).expires_never();
    auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeouts.idle_timeout = std::chrono::seconds(60);
    // Pings go out on a quiet connection, so a page where nobody types stays connected while one
    // that has vanished is noticed.
    timeouts.keep_alive_pings = true;
    ws_.set_option(timeouts);
    ws_.read_message_max(kFrameLimit);
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, "kestrane"); }));
    // The HTTP side has already read the upgrade request off the stream, so it is handed over here
    // and not awaited again.
    ws_.async_accept(request, [self = this->shared_from_this(),
                               resume = std::move(resume)](boost::system::error_code ec) {
      if (!ec) self->Begin(resume);
    });
  }

  void Send(std::shared_ptr<const std::string> bytes, bool text) override {
    if (closing_) return;
    // The new message is counted before the test, so the one that would pass 1 MiB is itself not
    // queued.
    queued_ += bytes->size();
    if (queued_ > kQueueLimit) {
      // A page that does not read: it is dropped, its program waits for it
      // to come back (and then paints its screen anew).
      Drop();
      return;
    }
    queue_.push_back({std::move(bytes), text, false});
    // A length of one means that no write was in flight. Otherwise the running write's handler
    // sends this message in its turn, as a WebSocket stream allows one write at a time.
    if (queue_.size() == 1) WriteNext();
  }

  void End() override {
    if (closing_) return;
    // Refuses later messages, while those already queued still go out ahead of the close.
    closing_ = true;
    queue_.push_back({nullptr, false, true});
    if (queue_.size() == 1) WriteNext();
  }

 private:
  // For a close entry bytes is null, so WriteNext must look at close before it uses them.
  struct Out {
    std::shared_ptr<const std::string> bytes;
    bool text;
    bool close;
  };

  void Begin(const std::string& resume) {
    // An id that is unknown, or whose program has ended, is no error: the page gets a new program,
    // and resumed stays false so that no repaint is asked for.
    std::shared_ptr<Session> s = resume.empty() ? nullptr : server_.FindSession(resume);
    bool resumed = s != nullptr;
    std::string why;
    if (!s) s = server_.NewSession(why);
    if (!s) {
      Send(std::make_shared<const std::string>("{\"error\":\"" + why + "\"}"), true);
      End();
      // Reading goes on without a session; whatever arrives is ignored, and the read's failure
      // shows that the page has gone.
      Read();
      return;
    }
    // The socket's hold on the session, given up in Gone or when the page says "bye".
    session_ = s;
    s->Attach(this->shared_from_this(), resumed);
    Read();
  }

  void Read() {
    ws_.async_read(in_,
                   [self = this->shared_from_this()](boost::system::error_code ec, std::size_t) {
                     // Covers a page that closed, a lost connection and an expired timeout alike:
                     // the session is detached and the program waits for a return.
                     if (ec) {
                       self->Gone();
                       return;
                     }
                     std::string data = beast::buffers_to_string(self->in_.data());
                     // Without this the next message would be appended to this one.
                     self->in_.consume(self->in_.size());
                     // Text is the page's control channel and binary is what the user typed, so
                     // typing "bye" at the program does not end it.
                     if (self->ws_.got_text()) {
                       // The page is closing: its program ends now, not in a minute.
                       if (data == "bye" && self->session_) {
                         // session_ is let go before the hang-up, so a later Gone has nothing to
                         // detach; the local pointer keeps the session alive through the call.
                         auto s = self->session_;
                         self->session_.reset();
                         s->HangUp("the page was closed");
                       }
                     } else if (self->session_) {
                       self->session_->Input(data);
                     }
                     self->Read();
                   });
  }

  void WriteNext() {
    if (queue_.empty()) return;
    // The message stays at the front until it is written: the write uses its bytes, and the
    // queue's length tells Send and End that one is in flight.
    Out& out = queue_.front();
    if (out.close) {
      // The handler does nothing but hold the socket until the closing handshake is over.
      ws_.async_close(websocket::close_code::normal,
                      [self = this->shared_from_this()](boost::system::error_code) {});
      return;
    }
    // Sets the kind of the next message, so it must come right before the write that it applies
    // to.
    ws_.text(out.text);
    ws_.async_write(net::buffer(*out.bytes),
                    [self = this->shared_from_this()](boost::system::error_code ec, std::size_t) {
                      // Subtracted before the pop, which may free the bytes whose size is needed.
                      self->queued_ -= self->queue_.front().bytes->size();
                      self->queue_.pop_front();
                      if (ec) {
                        self->Drop();
                        return;
                      }
                      self->WriteNext();
                    });
  }

  // Closes the connection without a WebSocket goodbye, which a page that does not read would never
  // take. The pending read and write then fail and may bring control here or to Gone again, where
  // a second call does no harm.
  void Drop() {
    closing_ = true;
    boost::system::error_code ec;
    beast::get_lowest_layer(ws_).socket().close(ec);
    Gone();
  }

  void Gone() {
    // Detach compares this pointer with the session's current viewer, so it has to be called while
    // the socket is still alive.
    if (session_) session_->Detach(this);
    session_.reset();
  }

  Server& server_;
  Counted counted_;
  websocket::stream<Stream> ws_;
  beast::flat_buffer in_;
  std::deque<Out> queue_;
  std::size_t queued_ = 0;
  bool closing_ = false;
  std::shared_ptr<Session> session_;
};

// ---- an HTTP connection ----

template <class Stream>
class Connection : public std::enable_shared_from_this<Connection<Stream>> {
 public:
  Connection(Server& server, Stream&& stream)
      : server_(server), counted_(server), stream_(std::move(stream)), buffer_(kHeaderLimit) {}

  void Start() {
    // Covers the TLS handshake, which comes before the first request.
    beast::get_lowest_layer(stream_).expires_after(kRequestTime);
    if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
      ReadRequest();
    } else {
      // If the handshake fails, no handler is left to hold the connection, and its destruction
      // closes the socket.
      stream_.async_handshake(ssl::stream_base::server,
                              [self = this->shared_from_this()](boost::system::error_code ec) {
                                if (!ec) self->ReadRequest();
                              });
    }
  }

 private:
  void ReadRequest() {
    // A parser reads one message, so each request on a kept-alive connection gets a new one with
    // the limits set again.
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    parser_->body_limit(kBodyLimit);
    beast::get_lowest_layer(stream_).expires_after(kRequestTime);
    http::async_read(stream_, buffer_, *parser_,
                     [self = this->shared_from_this()](boost::system::error_code ec, std::size_t) {
                       // The third case comes from buffer_ itself, which was built with the header
                       // limit as its greatest size.
                       if (ec == http::error::header_limit || ec == http::error::body_limit ||
                           ec == http::error::buffer_overflow) {
                         self->Reply(self->Plain(http::status::request_header_fields_too_large,
                                                 "Request too large\n", false));
                         return;
                       }
                       // Returning without a new wait lets go of the last pointer to this
                       // connection.
                       if (ec) return;  // gone, too slow, or not HTTP: closed
                       self->Handle(self->parser_->release());
                     });
  }

  http::response<http::string_body> Plain(http::status status, std::string body, bool keepAlive) {
    http::response<http::string_body> res{status, 11};
    res.set(http::field::content_type, "text/plain; charset=utf-8");
    res.body() = std::move(body);
    res.keep_alive(keepAlive);
    return res;
  }

  bool HasToken(const http::request<http::string_body>& req, bool& fromQuery) {
    // A token in the query is tried first; when it is absent or wrong, the cookie can still admit
    // the request. fromQuery tells Handle to turn the one into the other.
    std::string_view target = View(req.target());
    std::size_t q = target.find('?');
    fromQuery = false;
    if (q != std::string_view::npos) {
      std::string given = Field(target.substr(q + 1), "token", '&');
      if (!given.empty() && SameSecret(given, server_.Token())) {
        fromQuery = true;
        return true;
      }
    }
    auto cookie = req.find(http::field::cookie);
    return cookie != req.end() &&
           SameSecret(Field(View(cookie->value()), server_.CookieName(), ';'), server_.Token());
  }

  void Handle(http::request<http::string_body> req) {
    const bool keepAlive = req.keep_alive();
    bool fromQuery = false;
    // This test stands before all others, so a request without the token learns nothing about
    // which paths or methods exist.
    if (!HasToken(req, fromQuery)) {
      Reply(Plain(http::status::forbidden, "Forbidden\n", false));
      return;
    }
    std::string_view target = View(req.target());
    std::string path(target.substr(0, target.find('?')));
    if (req.method() != http::verb::get && req.method() != http::verb::head) {
      Reply(Plain(http::status::method_not_allowed, "Method not allowed\n", keepAlive));
      return;
    }
    if (fromQuery) {
      // The token leaves the address bar for a cookie only this site sends.
      auto res = Plain(http::status::see_other, "", keepAlive);
      // The redirect leads to the front page whatever path was asked for, and there the cookie
      // does the work of the token.
      res.set(http::field::location, "/");
      res.set(http::field::set_cookie, server_.CookieName() + "=" + server_.Token() +
                                           "; Path=/; HttpOnly; SameSite=Strict" +
                                           (server_.Tls() ? "; Secure" : ""));
      Reply(std::move(res));
      return;
    }
    // A plain request for /socket falls through to the assets, has no entry there and gets "Not
    // found".
    if (path == "/socket" && websocket::is_upgrade(req)) {
      Upgrade(std::move(req), std::string(target.substr(target.find('?') == std::string_view::npos
                                                            ? target.size()
                                                            : target.find('?') + 1)));
      return;
    }
    const Asset* asset = server_.FindAsset(path);
    if (!asset) {
      Reply(Plain(http::status::not_found, "Not found\n", keepAlive));
      return;
    }
    http::response<http::string_body> res{http::status::ok, 11};
    res.set(http::field::content_type, asset->type);
    // For HEAD the body stays empty, but the length must be the one GET would give.
    // prepare_payload sets 0, the line after corrects it, and the flag given to Reply keeps it
    // from being computed again.
    if (req.method() == http::verb::get) res.body() = asset->body;
    res.prepare_payload();
    if (req.method() == http::verb::head) res.content_length(asset->body.size());
    res.keep_alive(keepAlive);
    Reply(std::move(res), req.method() == http::verb::head);
  }

  void Upgrade(http::request<http::string_body> req, const std::string& query) {
    // No other site's page may open a socket here: the Origin is this
    // server's own.
    auto host = req.find(http::field::host);
    auto origin = req.find(http::field::origin);
    if (host == req.end() || origin == req.end() ||
        View(origin->value()) !=
            (server_.Tls() ? "https://" : "http://") + std::string(host->value())) {
      Reply(Plain(http::status::forbidden, "Forbidden\n", false));
      return;
    }
    // The stream moves into the Socket, so this object must not use it again. With no wait of its
    // own left, the Connection goes away when the current handler returns.
    auto socket = std::make_shared<Socket<Stream>>(server_, std::move(stream_));
    socket->Start(std::move(req), Field(query, "session", '&'));
  }

  void Reply(http::response<http::string_body> res, bool headOnly = false) {
    res.set(http::field::server, "kestrane");
    res.set("Content-Security-Policy",
            "default-src 'self'; style-src 'self' 'unsafe-inline'; frame-ancestors 'none'; "
            "base-uri 'none'; form-action 'none'");
    res.set("X-Content-Type-Options", "nosniff");
    // The replies include the token's cookie and redirect, which no cache should keep.
    res.set(http::field::cache_control, "no-store");
    res.set("Referrer-Policy", "no-referrer");
    res.set("X-Frame-Options", "DENY");
    if (!headOnly) res.prepare_payload();
    // async_write refers to the message until it is done, so the handler holds it; the local res
    // is gone by then.
    auto shared = std::make_shared<http::response<http::string_body>>(std::move(res));
    http::async_write(
        stream_, *shared,
        [self = this->shared_from_this(), shared](boost::system::error_code ec, std::size_t) {
          if (ec) return;
          if (shared->keep_alive())
            self->ReadRequest();
          else
            self->Shut();
        });
  }

  void Shut() {
    boost::system::error_code ec;
    if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
      // Closes the sending half only, so the reply just written still reaches the peer; the rest
      // closes with the object.
      stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    } else {
      // The TLS goodbye waits for the peer's answer; two seconds bound that wait.
      beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(2));
      stream_.async_shutdown([self = this->shared_from_this()](boost::system::error_code) {});
    }
  }

  Server& server_;
  Counted counted_;
  Stream stream_;
  // Kept between requests, as it may already hold the beginning of the next one.
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
};

unsigned short Server::Listen() {
  // The key is then set as well, since ParseOptions refuses one without the other.
  if (!options_.certificate.empty()) {
    tls_.emplace(ssl::context::tls_server);
    tls_->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                      ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    tls_->use_certificate_chain_file(options_.certificate);
    tls_->use_private_key_file(options_.key, ssl::context::pem);
  }
  tcp::resolver resolver(io_);
  auto results = resolver.resolve(options_.address, std::to_string(options_.port),
                                  tcp::resolver::passive | tcp::resolver::numeric_service);
  // A name may resolve to several addresses; the first is the one listened on. The list is not
  // empty, as a failed resolve throws.
  tcp::endpoint endpoint = results.begin()->endpoint();
  acceptor_.open(endpoint.protocol());
  // Has to come between open and bind. It lets a restarted server take its port again while old
  // connections are still winding down.
  acceptor_.set_option(net::socket_base::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen(net::socket_base::max_listen_connections);
  // Asked of the socket and not of the options, because port 0 makes the system choose one.
  unsigned short port = acceptor_.local_endpoint().port();
  // Cookies are not kept apart by port: each server has its own name.
  cookie_ = "kestrane_" + std::to_string(port);
  return port;
}

template <class Stream>
void Server::Serve(Stream stream) {
  // Nobody stores the connection: the handlers of its pending waits own it, and it ends when none
  // is left.
  std::make_shared<Connection<Stream>>(*this, std::move(stream))->Start();
}

void Server::Accept() {
  acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
    // The acceptor has been closed, so no new wait is started. Other errors concern one
    // connection, and accepting goes on.
    if (ec == net::error::operation_aborted) return;
    if (!ec) {
      // A key's echo goes out at once, not after the peer's delayed ack.
      socket.set_option(tcp::no_delay(true), ec);
      // The new connection is not counted yet: with 127 open it is let in as number 128, and with
      // 128 open it is closed.
      if (*connections_ >= kConnectionLimit) {
        socket.close(ec);  // too many at once: this one is turned away
      } else if (tls_) {
        Serve(beast::ssl_stream<beast::tcp_stream>(beast::tcp_stream(std::move(socket)), *tls_));
      } else {
        Serve(beast::tcp_stream(std::move(socket)));
      }
    }
    Accept();
  });
}

void Reap() {
  int status = 0;
  // One SIGCHLD may stand for several children that ended close together, so all that have
  // finished are collected.
  while (::waitpid(-1, &status, WNOHANG) > 0) {
  }
}

void WaitForSignals(net::signal_set& signals, Server& server, net::io_context& io) {
  // The handler keeps references to RunServe's locals, which must outlive the running of the
  // io_context.
  signals.async_wait([&](boost::system::error_code ec, int sig) {
    if (ec) return;
    if (sig == SIGCHLD) {
      Reap();
      // A wait serves for one signal and has to be set again; after a stop signal it is not.
      WaitForSignals(signals, server, io);
      return;
    }
    // Run before the stop, because the hang-ups are what tells the programs to finish.
    server.HangUpAll();
    io.stop();
  });
}

constexpr char kUsage[] =
    "Usage: kestrane serve [--listen ADDRESS:PORT] [--dir DIR] [--max-sessions N]\n"
    "                      [--idle-timeout SECONDS] [--cert FILE --key FILE]\n"
    "                      [-- study OPTIONS...]\n";

}  // namespace

// Parses, changes directory, builds the server and listens, and only then prints the address and
// enters the event loop. A usage error gives status 2, a failure to start 1, and a stop by signal
// 0.
int RunServe(int argc, char** argv) {
  // argv + 2 skips the program's name and "serve"; argc must therefore be at least 2.
  std::vector<std::string> args(argv + 2, argv + argc);
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kUsage
              << "Serves the program to a browser page: each page opened runs its own program\n"
                 "(or the study session after --) in DIR. Listens on 127.0.0.1:8427 unless\n"
                 "told otherwise (port 0: any free port) and prints the address to open.\n";
    return 0;
  }
  Options options;
  try {
    options = ParseOptions(args);
  } catch (const std::invalid_argument& e) {
    std::cerr << "kestrane serve: " << e.what() << "\n" << kUsage;
    return 2;
  }
  std::string binary = OwnBinary();
  std::error_code dirError;
  // The programs inherit this directory, which is how --dir reaches them. Listen opens the
  // certificate and key afterwards, so their relative names are looked up here too.
  std::filesystem::current_path(options.directory, dirError);
  if (dirError) {
    std::cerr << "kestrane serve: cannot use the directory " << options.directory << ": "
              << dirError.message() << "\n";
    return 1;
  }
  // Writes to a page that has gone end in an error, not the server.
  std::signal(SIGPIPE, SIG_IGN);

  // One thread runs all handlers, which is why sessions, sockets and the connection count need no
  // locks.
  net::io_context io(1);
  // Optional so that it can be built inside the try block and used after it. Declared after io, it
  // is destroyed before it.
  std::optional<Server> server;
  unsigned short port = 0;
  try {
    server.emplace(io, options, binary);
    port = server->Listen();
  } catch (const std::exception& e) {
    std::cerr << "kestrane serve: " << e.what() << "\n";
    return 1;
  }
  if (!IsLoopback(options.address))
    std::cerr << "kestrane serve: warning: listening on " << options.address
              << ", which other machines can reach; anyone who has the address with its token "
                 "can use your data"
              << (server->Tls() ? "" : ", and without --cert/--key it travels unencrypted") << "\n";
  // In a URL an IPv6 address needs brackets to keep its colons apart from the port's: "::1"
  // becomes "[::1]".
  std::string host = options.address.find(':') != std::string::npos ? "[" + options.address + "]"
                                                                    : options.address;
  // The flush at the end puts the address out before the loop below blocks, even when the output
  // is a pipe.
  std::cout << "kestrane serve: open " << (server->Tls() ? "https" : "http") << "://" << host << ":"
            << port << "/?token=" << server->Token() << std::endl;

  net::signal_set signals(io, SIGINT, SIGTERM, SIGCHLD);
  signals.add(SIGHUP);
  // Armed before connections are accepted, so a program that ends at once is already collected.
  WaitForSignals(signals, *server, io);
  server->Accept();
  // Returns once a stop signal's handler has called io.stop.
  io.run();
  // The programs were hung up: give them a moment to finish their writing.
  for (int i = 0; i < 50; ++i) {
    Reap();
    int status = 0;
    // ECHILD means that no child is left, which ends the wait early; otherwise it lasts 50 rounds
    // of 100 ms, about five seconds.
    if (::waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD) break;
    ::usleep(100 * 1000);
  }
  return 0;
}

}  // namespace kestrane::serve
