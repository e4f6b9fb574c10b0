// ondrasim: a stand-in for the paging-gateway server "Ondra Server". It speaks the server side
// of the framed TCP protocol (connection acceptance, log-in, carrier list, message results,
// disconnects) and prints every frame it receives, one line each, so that tests and users can
// read what a client sent. See README.md for the options, commands and result rules.

#include "ondracrypt.h"
#include "simframe.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using ondrasim::Frame;

// Settings read from the command line by main and kept for the whole run. The accounts map pairs
// each account name with its password; the single built-in account, with an empty password, is
// replaced as a whole once any --account is given.
struct Options {
    std::string host = "127.0.0.1";
    int port = 6022;
    std::map<std::string, std::string> accounts{{"Marlo", ""}};
    std::set<std::string> disabled;
    int maxConnections = 8;
    // Written as the version field of every frame the server sends, in two hex digits, so 18 goes
    // out as "12".
    int version = 18;
    bool damagedCarriers = false;
    bool quiet = false;
    bool holdLogin = false; // a LOGIN waits for the command "release-login"
    int receiveBuffer = 0;  // SO_RCVBUF of accepted connections; 0 keeps the system's
    // Path of a file that every printed line is also appended to; empty means printing to standard
    // output only.
    std::string record;
};

// State of one accepted connection, owned by the server's client list from acceptance until Reap
// removes it.
struct Client {
    int fd = -1;
    // Sequence number from the server's counter, starting at 1 and never reused, so printed lines
    // name a connection even after its descriptor is recycled.
    int number = 0;
    // Bytes received but not yet cut into whole frames; a partial frame waits here for the next
    // read.
    std::string in;
    std::string account; // set once logged in
    // Set by CONNECT command 12 and reported in the CLIENT-READY line.
    bool ready = false;
    bool reading = true; // "stop-reading" leaves what the client sends in the socket
    Frame heldLogin;     // with --hold-login, the log-in not answered yet
    // The log-in payload's fields as split when it arrived, passed to Login unchanged on release.
    std::vector<std::string> heldFields;
    // True while a log-in waits; it is cleared before Login runs, so one release answers it only
    // once.
    bool loginHeld = false;
};

// Message maps a carrier's type to the kind it reports: type 2 or 5 gives kind 2, type 3 gives
// kind 3, and any other type gives kind 1.
struct Carrier {
    int id;
    int type;
};

// The carrier ids a message item may name. With these entries carrier 1 gives kind 1, carrier 2
// kind 2 and carrier 3 kind 3, while any other id gives kind 0, which is answered as unknown.
const std::vector<Carrier> kCarriers = {{1, 0}, {2, 2}, {3, 3}};

// Builds the LOAD answer payload: three carrier records separated by 0x1E, each with eight
// comma-separated fields. The first record quotes its last field because that field holds a comma.
// The damaged variant changes the second record so it begins with id 0 instead of 2.
std::string CarrierText(bool damaged)
{
    std::string text = "1,TAP Paging,0,TAP Modem,1,Pager Id,240,\"Paging terminal, direct\"";
    text += '\x1E';
    text += damaged ? "0,Broken,2,GSM SMS,2,Mobile Number,160,Damaged record"
                    : "2,GSM SMS,2,GSM SMS,2,Mobile Number,160,SMS service";
    text += '\x1E';
    text += "3,Email,3,Email,3,Email Address,4096,Mail relay";
    return text;
}

// Owns the listening socket and all clients and runs a single-threaded poll loop. Every close is
// deferred through m_dead and Reap, so handlers may mark a client closed while still holding a
// reference to it.
class Server {
public:
    explicit Server(Options options) : m_options(std::move(options)) {}

    // Returns 1 when the record file, the address or the listen fails, and 0 after the command
    // "quit". READY is printed only once the socket listens, so a reader may connect as soon as it
    // sees that line.
    int Run()
    {
        if (!m_options.record.empty()) {
            m_record = std::fopen(m_options.record.c_str(), "a");
            if (!m_record) {
                std::fprintf(stderr, "ondrasim: cannot open %s\n", m_options.record.c_str());
                return 1;
            }
        }
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // Set before listening, so that accepted connections start with this window.
        if (m_options.receiveBuffer > 0)
            ::setsockopt(m_listen, SOL_SOCKET, SO_RCVBUF, &m_options.receiveBuffer,
                         sizeof m_options.receiveBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(m_options.port));
        // inet_pton accepts only a numeric IPv4 address, so a host name fails here and is reported
        // as a listen error.
        if (::inet_pton(AF_INET, m_options.host.c_str(), &address.sin_addr) != 1 ||
            ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listen, 16) != 0) {
            std::fprintf(stderr, "ondrasim: cannot listen on %s:%d: %s\n", m_options.host.c_str(),
                         m_options.port, std::strerror(errno));
            return 1;
        }
        // Reads the bound port back, so that --port 0, which lets the system choose, still prints
        // the real port in READY.
        socklen_t length = sizeof address;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        Print("READY " + m_options.host + ":" + std::to_string(ntohs(address.sin_port)));
        while (!m_quit) {
            // The poll set is rebuilt on every pass: slot 0 is the listening socket, slot 1
            // standard input, then one slot per client in list order. poll ignores a descriptor of
            // -1, which is how a closed standard input or a client told to stop reading drops out.
            std::vector<pollfd> fds;
            fds.push_back({m_listen, POLLIN, 0});
            fds.push_back({m_stdinOpen ? 0 : -1, POLLIN, 0});
            for (const auto& client : m_clients)
                fds.push_back({client->reading ? client->fd : -1, POLLIN, 0});
            // main makes standard output fully buffered, so lines are flushed here before poll may
            // block; otherwise a reader could wait on output still held in the buffer.
            std::fflush(stdout);
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                return 1;
            }
            if (fds[0].revents & POLLIN)
                Accept();
            if (fds[1].revents & (POLLIN | POLLHUP))
                ReadCommands();
            // Clients are looked up again by descriptor instead of by slot, because commands have
            // already run and may have reaped some. A client no longer listed gives null and is
            // skipped.
            std::vector<Client*> readable;
            for (size_t i = 2; i < fds.size(); ++i) {
                if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                    readable.push_back(Find(fds[i].fd));
            }
            for (Client* client : readable) {
                if (client)
                    ReadClient(*client);
            }
            // Closes every connection marked dead during this pass before the next poll.
            Reap();
        }
        // After quit, the remaining client sockets are closed without any message.
        for (auto& client : m_clients)
            ::close(client->fd);
        ::close(m_listen);
        std::fflush(stdout);
        return 0;
    }

private:
    // Prints one line to standard output and, when recording, to the record file. The file is
    // flushed after each line so it stays current even if the process is killed.
    void Print(const std::string& line)
    {
        std::fputs(line.c_str(), stdout);
        std::fputc('\n', stdout);
        if (m_record) {
            std::fputs(line.c_str(), m_record);
            std::fputc('\n', m_record);
            std::fflush(m_record);
        }
    }

    // Linear search by descriptor; returns null when no listed client has it.
    Client* Find(int fd)
    {
        for (auto& client : m_clients) {
            if (client->fd == fd)
                return client.get();
        }
        return nullptr;
    }

    void Accept()
    {
        // TCP_NODELAY makes each small answer frame go out at once rather than being held back for
        // coalescing.
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto client = std::make_unique<Client>();
        client->fd = fd;
        // The number is taken before the limit check, so a refused connection still uses up a
        // number.
        client->number = ++m_count;
        Print("ACCEPT " + std::to_string(client->number));
        // The limit counts clients already listed, including ones marked dead but not yet reaped.
        // With the default of 8, the ninth concurrent connection is sent CONNECT command 6 and
        // then closed.
        if (int(m_clients.size()) >= m_options.maxConnections) {
            Send(*client, "CONNECT", 6, 0,
                 "Connection excess: at most " + std::to_string(m_options.maxConnections) +
                     " clients");
            // This client never enters the list, so Reap cannot find it; Close prints the reason
            // and the socket is closed directly.
            Close(*client, "excess");
            ::close(client->fd);
            return;
        }
        m_clients.push_back(std::move(client));
    }

    // Builds a frame with the configured version and sends it. The account defaults to the
    // server's own id, while answers to a logged-in client carry that client's account instead.
    void Send(Client& client, const std::string& request, int command, unsigned id,
              const std::string& payload, const std::string& account = "OndraServer")
    {
        Frame frame;
        frame.version = m_options.version;
        frame.request = request;
        frame.command = command;
        frame.id = id;
        frame.account = account;
        frame.payload = payload;
        SendRaw(client, ondrasim::BuildFrame(frame));
    }

    // Prefixes the bytes with their length as two big-endian bytes (a 300-byte frame gets 0x01
    // 0x2C) and sends everything, looping over partial sends and retrying on EINTR. MSG_NOSIGNAL
    // keeps a vanished peer from raising SIGPIPE. Any other failure marks the client dead for
    // Reap. The SENT line shows the frame without its prefix and is left out with --quiet.
    void SendRaw(Client& client, const std::string& bytes)
    {
        std::string out;
        out += char(bytes.size() >> 8 & 0xFF);
        out += char(bytes.size() & 0xFF);
        out += bytes;
        size_t done = 0;
        while (done < out.size()) {
            const ssize_t sent =
                ::send(client.fd, out.data() + done, out.size() - done, MSG_NOSIGNAL);
            if (sent <= 0) {
                if (sent < 0 && errno == EINTR)
                    continue;
                m_dead.insert(client.fd);
                return;
            }
            done += size_t(sent);
        }
        if (!m_options.quiet)
            Print("SENT " + std::to_string(client.number) + " " + ondrasim::Readable(bytes));
    }

    // Marks the client for Reap rather than closing it now, so loops over m_clients and the frame
    // loop holding this client stay valid. ReadClient checks the mark to stop handling further
    // frames.
    void Close(Client& client, const std::string& why)
    {
        Print("CLOSE " + std::to_string(client.number) + " " + why);
        m_dead.insert(client.fd);
    }

    // Shuts down and closes each marked client and removes it from the list, then empties the mark
    // set.
    void Reap()
    {
        for (auto it = m_clients.begin(); it != m_clients.end();) {
            if (m_dead.count((*it)->fd)) {
                ::shutdown((*it)->fd, SHUT_RDWR);
                ::close((*it)->fd);
                it = m_clients.erase(it);
            } else {
                ++it;
            }
        }
        m_dead.clear();
    }

    // Does one recv per readiness and cuts as many complete frames from the buffer as it holds.
    // Zero bytes or an error counts as the client closing.
    void ReadClient(Client& client)
    {
        char buffer[65536];
        const ssize_t got = ::recv(client.fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            Close(client, "by client");
            return;
        }
        client.in.append(buffer, size_t(got));
        // Stops once the client is marked dead, so frames after a logout or a failed send are not
        // handled.
        while (client.in.size() >= 2 && !m_dead.count(client.fd)) {
            // For example, buffered bytes 0x00 0x28 announce a 40-byte frame, which is handled
            // only once 42 bytes are buffered.
            const size_t length = size_t(static_cast<unsigned char>(client.in[0])) << 8 |
                                  static_cast<unsigned char>(client.in[1]);
            // A length above 32767 is taken as a stream that has lost its framing. The connection
            // is closed, since later frame boundaries cannot be found from it.
            if (length > 32767) {
                Print("DAMAGED " + std::to_string(client.number) + " length " +
                      std::to_string(length));
                Close(client, "damaged stream");
                return;
            }
            if (client.in.size() < 2 + length)
                break;
            const std::string bytes = client.in.substr(2, length);
            client.in.erase(0, 2 + length);
            HandleFrame(client, bytes);
        }
    }

    // Answers one frame by its request and command. A frame that does not parse gets a TCP_ERROR
    // answer, but the connection stays open.
    void HandleFrame(Client& client, const std::string& bytes)
    {
        Frame frame;
        std::string error;
        if (!ondrasim::ParseFrame(bytes, frame, error)) {
            Print("DAMAGED " + std::to_string(client.number) + " " + error + ": " +
                  ondrasim::Readable(bytes));
            Send(client, "TCP_ERROR", 0, 0, "Damaged frame: " + error);
            return;
        }
        const std::string who = std::to_string(client.number);
        // The payload fields are account, password and mode. The printed copy rebuilds the payload
        // from the first and third fields around "****", so any fourth field is not printed.
        if (frame.request == "LOGIN" && frame.command == 0) {
            // The password never appears in what the simulator prints.
            std::vector<std::string> fields =
                ondrasim::SplitDelimited(frame.payload, frame.separator);
            Frame shown = frame;
            shown.payload = (fields.empty() ? std::string() : fields[0]) + frame.separator +
                            "****" + frame.separator + (fields.size() > 2 ? fields[2] : "");
            Print("RECV " + who + " " + ondrasim::Readable(ondrasim::BuildFrame(shown)));
            // With --hold-login the log-in is stored and answered only by the command
            // "release-login".
            if (m_options.holdLogin) {
                client.heldLogin = frame;
                client.heldFields = fields;
                client.loginHeld = true;
                Print("LOGIN-HELD " + who);
                return;
            }
            Login(client, frame, fields);
            return;
        }
        // Here --quiet hides only MSG_SEND frames; it also suppresses every SENT line.
        if (!m_options.quiet || frame.request != "MSG_SEND")
            Print("RECV " + who + " " + ondrasim::Readable(bytes));
        if (frame.request == "CONNECT") {
            // CONNECT command 1 is answered with command 5, echoing the request id, and then a
            // LOGIN command 1 request. CONNECT commands other than 1, 12 and 8 are printed and
            // otherwise ignored.
            if (frame.command == 1) {
                Send(client, "CONNECT", 5, frame.id, "Connection accepted by Ondra Server");
                Send(client, "LOGIN", 1, 0, "Ondra Server requests a login");
            } else if (frame.command == 12) {
                client.ready = true;
                Print("CLIENT-READY " + who + " " + client.account);
            } else if (frame.command == 8) {
                Print("LOGOUT " + who + " " + frame.account);
                Close(client, "logout");
            }
        } else if (frame.request == "LOAD" && frame.command == 18) {
            // LOAD 18 before a successful log-in gets command 20; after one, the carrier list goes
            // out under the client's own account.
            if (client.account.empty())
                Send(client, "LOAD", 20, frame.id, "Not logged in");
            else
                Send(client, "LOAD", 18, frame.id, CarrierText(m_options.damagedCarriers),
                     client.account);
        } else if (frame.request == "MSG_SEND") {
            // Items in one MSG_SEND payload are split on 0x1E without quoting, and each item gets
            // its own answer.
            for (const std::string& item : ondrasim::SplitPlain(frame.payload, '\x1E'))
                Message(client, frame, item);
        }
    }

    // Checks the credentials first, then whether the account is disabled, then whether another
    // connection holds it. So a disabled account with a wrong password is answered with command 3,
    // not 4.
    void Login(Client& client, const Frame& frame, const std::vector<std::string>& fields)
    {
        const std::string account = fields.size() > 0 ? fields[0] : "";
        const std::string password = fields.size() > 1 ? fields[1] : "";
        const std::string mode = fields.size() > 2 ? fields[2] : "";
        const auto known = m_options.accounts.find(account);
        bool valid = known != m_options.accounts.end();
        if (valid) {
            // Mode 2 expects the stored password as EncodeKVA encodes it. The buffer has one extra
            // byte for the terminating zero, and the resize trims it to the characters written.
            if (mode == "2") {
                std::string expected(size_t(EncodeKVSizeA(known->second.c_str())) + 1, '\0');
                EncodeKVA(known->second.c_str(), expected.data());
                expected.resize(std::strlen(expected.c_str()));
                valid = password == expected;
            } else {
                // Mode 0 compares the password as plain text; any other mode fails as wrong
                // credentials.
                valid = mode == "0" && password == known->second;
            }
        }
        if (!valid) {
            Send(client, "LOGIN", 3, frame.id, "Login error: wrong account name or password");
            return;
        }
        if (m_options.disabled.count(account)) {
            Send(client, "LOGIN", 4, frame.id, "Account \"" + account + "\" is disabled");
            return;
        }
        // A connection may not log in to an account already held by another listed client; it gets
        // command 6 and stays connected.
        for (const auto& other : m_clients) {
            if (other.get() != &client && other->account == account) {
                Send(client, "LOGIN", 6, frame.id,
                     "Account \"" + account + "\" is logged in already");
                return;
            }
        }
        // From here on the client counts as logged in for LOAD and MSG_SEND.
        client.account = account;
        Print("LOGIN " + std::to_string(client.number) + " " + account + " mode " + mode);
        Send(client, "LOGIN", 2, frame.id, "Login accepted", account);
    }

    // Answers one message item. Because the split is plain, an item without 0x03 has zero fields,
    // and a comma inside an address adds a field and fails the count of seven. Of the seven
    // fields, only the id, carrier, address and subject are used.
    void Message(Client& client, const Frame& frame, const std::string& item)
    {
        // The server reads items without quoting: text, 0x03, seven comma-separated fields.
        const size_t mark = item.find('\x03');
        const std::string text = item.substr(0, mark);
        const std::vector<std::string> fields =
            mark == std::string::npos ? std::vector<std::string>()
                                      : ondrasim::SplitPlain(item.substr(mark + 1), ',');
        const std::string who = std::to_string(client.number);
        // A wrong field count is answered with code 2 and id 0, since no id could be read. The
        // payload still holds 0x03 and a short field list after the reason.
        if (fields.size() != 7) {
            Print("BAD-ITEM " + who + " " + std::to_string(fields.size()) +
                  " fields: " + ondrasim::Readable(item));
            Send(client, "MSG_SEND", 2, 0,
                 "Message item has " + std::to_string(fields.size()) + " fields of 7\x03,0,");
            return;
        }
        // strtoul and atoi give 0 for text that is not a number. So a carrier such as "x" becomes
        // id 0 and gets the unknown-carrier answer.
        const unsigned id = unsigned(std::strtoul(fields[0].c_str(), nullptr, 10));
        const int carrierId = std::atoi(fields[1].c_str());
        const std::string& address = fields[2];
        const std::string& subject = fields[5];
        int kind = 0;
        for (const Carrier& carrier : kCarriers) {
            if (carrier.id == carrierId)
                kind = carrier.type == 2 || carrier.type == 5 ? 2 : carrier.type == 3 ? 3 : 1;
        }
        Print("MESSAGE " + who + " id=" + fields[0] + " carrier=" + fields[1] + " kind=" +
              std::to_string(kind) + " address=[" + ondrasim::Readable(address) + "] subject=[" +
              ondrasim::Readable(subject) + "] text=[" + ondrasim::Readable(text) + "]");
        // This is checked before the log-in and carrier checks, so an address beginning "silent"
        // is never answered in any state.
        if (address.rfind("silent", 0) == 0)
            return; // never answered
        // When several failures apply, the first one wins: not logged in, then unknown carrier,
        // then an address beginning "fail". Otherwise the code is 1.
        int code = 1;
        std::string result = "Message delivered";
        if (client.account.empty()) {
            code = 2;
            result = "Not logged in";
        } else if (kind == 0) {
            code = 2;
            result = "Unknown carrier " + fields[1];
        } else if (address.rfind("fail", 0) == 0) {
            code = 2;
            result = "Delivery failed: the address is refused";
        }
        const std::string answerAccount = client.account.empty() ? "OndraServer" : client.account;
        // Answers whose payload a client cannot read; the header stays intact.
        if (address.rfind("blank", 0) == 0) {
            Send(client, "MSG_SEND", code, id, "", answerAccount);
            return;
        }
        if (address.rfind("garble", 0) == 0) {
            Send(client, "MSG_SEND", code, id, "\x7f#%&Q" + std::to_string(id) + "~|x",
                 answerAccount);
            return;
        }
        // The cut answer stops after the address, leaving out kind, text and subject.
        if (address.rfind("cut", 0) == 0) {
            Send(client, "MSG_SEND", code, id, result + '\x03' + address, answerAccount);
            return;
        }
        // The full answer is the result, 0x03, then address, kind, text and subject. They are
        // joined with the separator the client's frame used, each quoted only when needed. For
        // example, id 7 to carrier 2 with address 555, text hi and an empty subject answers
        // "Message delivered", 0x03, "555,2,hi," under id 7.
        const char sep = frame.separator;
        Send(client, "MSG_SEND", code, id,
             result + '\x03' + ondrasim::QuoteField(address, sep) + sep + std::to_string(kind) +
                 sep + ondrasim::QuoteField(text, sep) + sep + ondrasim::QuoteField(subject, sep),
             client.account.empty() ? "OndraServer" : client.account);
    }

    // Reads whatever standard input holds and runs each complete line. A partial line stays in
    // m_commands until its newline arrives.
    void ReadCommands()
    {
        char buffer[4096];
        const ssize_t got = ::read(0, buffer, sizeof buffer);
        if (got <= 0) {
            m_stdinOpen = false; // no more commands; keep serving
            return;
        }
        m_commands.append(buffer, size_t(got));
        for (size_t end = m_commands.find('\n'); end != std::string::npos;
             end = m_commands.find('\n')) {
            std::string line = m_commands.substr(0, end);
            m_commands.erase(0, end + 1);
            // A trailing CR is dropped, so commands sent with CRLF line endings still match.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            Command(line);
        }
    }

    // Runs one operator command against every current client and prints DONE with the line, except
    // for unknown commands. An empty line does nothing but is still acknowledged with DONE.
    void Command(const std::string& line)
    {
        const auto all = [this](const std::function<void(Client&)>& action) {
            for (auto& client : m_clients)
                action(*client);
        };
        // The three disconnect commands differ only in the CONNECT command code sent before
        // closing: 7, 9 or 13.
        const auto disconnect = [&](int code, const std::string& text) {
            all([&](Client& c) {
                Send(c, "CONNECT", code, 0, text);
                Close(c, "by server");
            });
        };
        if (line == "server-disconnect") {
            disconnect(7, "Ondra Server disconnects all clients");
        } else if (line == "admin-disconnect") {
            disconnect(9, "The administrator disconnected you");
        } else if (line == "timeout-disconnect") {
            disconnect(13, "Disconnected after a time-out");
        } else if (line == "drop") {
            // drop closes every connection without sending anything.
            all([&](Client& c) { Close(c, "dropped"); });
        } else if (line == "damaged") {
            all([&](Client& c) {
                // Goes through SendRaw, which adds a length prefix matching these bytes.
                SendRaw(c, "12   CONNECT05000000ZZ,000\x1F\x1DOndra\x02payload");
            });
        } else if (line.rfind("tcp-error ", 0) == 0) {
            // The text after "tcp-error " becomes the TCP_ERROR payload.
            all([&](Client& c) { Send(c, "TCP_ERROR", 1, 0, line.substr(10)); });
        } else if (line == "half-frame") {
            // A length of 40 and 10 bytes: the rest never comes.
            all([&](Client& c) {
                // Sent with ::send directly, so SendRaw adds no second prefix and no SENT line is
                // printed.
                const std::string part = std::string("\0\x28", 2) + "12   CONNE";
                ::send(c.fd, part.data(), part.size(), MSG_NOSIGNAL);
            });
        } else if (line == "stop-reading") {
            // Only clients connected now stop being read; a later connection is read as usual.
            all([&](Client& c) { c.reading = false; });
        } else if (line == "release-login") {
            // Cleared first, so that log-ins arriving later are answered at once. The held log-ins
            // are then answered in client order.
            m_options.holdLogin = false;
            all([&](Client& c) {
                if (c.loginHeld) {
                    c.loginHeld = false;
                    Login(c, c.heldLogin, c.heldFields);
                }
            });
        } else if (line == "quit") {
            // The loop in Run ends after the current pass.
            m_quit = true;
        } else if (!line.empty()) {
            Print("UNKNOWN-COMMAND " + line);
            return;
        }
        Print("DONE " + line);
        // Reaps here, so clients closed by the command are gone before Run looks up readable
        // clients by descriptor.
        Reap();
    }

    Options m_options;
    int m_listen = -1;
    // Only grows, giving each accepted connection its number.
    int m_count = 0;
    bool m_quit = false;
    bool m_stdinOpen = true;
    // Standard input text not yet ending in a newline.
    std::string m_commands;
    std::vector<std::unique_ptr<Client>> m_clients;
    // Descriptors of clients to be closed by the next Reap.
    std::set<int> m_dead;
    std::FILE* m_record = nullptr;
};

void Usage()
{
    std::fputs("usage: ondrasim [--host ADDR] [--port N] [--account NAME:PASSWORD]...\n"
               "                [--disabled NAME]... [--max-connections N] [--version N]\n"
               "                [--damaged-carriers] [--hold-login] [--receive-buffer BYTES]\n"
               "                [--quiet] [--record FILE]\n",
               stderr);
}

} // namespace

// Options are read in order, so a later repeat of a single-value option wins. An unknown option,
// or one missing its value, prints the usage and exits with 2.
int main(int argc, char** argv)
{
    Options options;
    bool defaultAccount = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the next argument as this option's value.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                Usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--host") {
            options.host = value();
        } else if (arg == "--port") {
            // atoi gives 0 for text that is not a number, so a bad port asks the system for any
            // free port.
            options.port = std::atoi(value().c_str());
        } else if (arg == "--account") {
            // NAME:PASSWORD splits at the first colon, so a password may hold colons; without a
            // colon the password is empty. The first --account drops the built-in account, and
            // later ones add entries or replace them.
            const std::string pair = value();
            const size_t colon = pair.find(':');
            if (defaultAccount)
                options.accounts.clear();
            defaultAccount = false;
            options.accounts[pair.substr(0, colon)] =
                colon == std::string::npos ? std::string() : pair.substr(colon + 1);
        } else if (arg == "--disabled") {
            options.disabled.insert(value());
        } else if (arg == "--max-connections") {
            options.maxConnections = std::atoi(value().c_str());
        } else if (arg == "--version") {
            options.version = std::atoi(value().c_str());
        } else if (arg == "--damaged-carriers") {
            options.damagedCarriers = true;
        } else if (arg == "--hold-login") {
            options.holdLogin = true;
        } else if (arg == "--receive-buffer") {
            options.receiveBuffer = std::atoi(value().c_str());
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--record") {
            options.record = value();
        } else {
            Usage();
            return 2;
        }
    }
    // Uses full buffering with a 64 KiB buffer; Run flushes before each poll.
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    return Server(std::move(options)).Run();
}
