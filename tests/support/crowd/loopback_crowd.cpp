// Another local user's client of a loopback port, a process of its own so that its sockets count
// against its own open-files limit and not the one of the program it crowds:
//   loopback_crowd post <port> <target> <content type> <body in hex>
//       one POST; prints what came back (head and body) and exits 0 when something did
//   loopback_crowd posts <port> <target> <content type> <body in hex>...
//       one POST of each body in turn, each on a connection of its own; prints the status line
//       of each reply (an empty line for none) and exits 0 when every one got a reply
//   loopback_crowd heads <port> <count>
//       holds <count> requests whose head never ends, each opened again as soon as it is closed
//   loopback_crowd bodies <port> <count> <target> <bytes a second>
//       holds <count> requests that declare a 4 MB body and send it at that pace each, each
//       opened again as soon as it is closed
// The crowds run until they are killed and print "<open> <reopened>" five times a second.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr long kDeclaredBody = 4L * 1024 * 1024;

int connectTo(int port, bool blocking) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | (blocking ? 0 : SOCK_NONBLOCK), 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
        errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string hostLine(int port) {
    return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
}

// What one POST of the body (in hex) got back, head and body; empty when nothing came.
std::string postOnce(int port, const std::string& target, const std::string& type,
                     const std::string& hex) {
    std::string body;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        body += static_cast<char>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16));
    }
    const std::string request = "POST " + target + " HTTP/1.1\r\n" + hostLine(port) +
                                "Content-Type: " + type +
                                "\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\nConnection: close\r\n\r\n" + body;
    const int fd = connectTo(port, true);
    if (fd < 0) {
        return {};
    }
    std::string reply;
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) >= 0) {
        char buffer[4096];
        for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
            reply.append(buffer, static_cast<size_t>(got));
        }
    }
    ::close(fd);
    return reply;
}

int post(int port, const std::string& target, const std::string& type, const std::string& hex) {
    const std::string reply = postOnce(port, target, type, hex);
    std::fwrite(reply.data(), 1, reply.size(), stdout);
    return reply.empty() ? 1 : 0;
}

int posts(int port, const std::string& target, const std::string& type,
          const std::vector<std::string>& hexBodies) {
    int status = 0;
    for (const std::string& hex : hexBodies) {
        const std::string reply = postOnce(port, target, type, hex);
        std::printf("%s\n", reply.substr(0, reply.find("\r\n")).c_str());
        status = reply.empty() ? 1 : status;
    }
    return status;
}

struct Member {
    int fd = -1;
    bool connected = false;
    std::string pending;   // what goes out next
    long bodyLeft = 0;     // body bytes still to send
    double allowance = 0;  // bytes it may send now, at its pace
};

class Crowd {
  public:
    Crowd(int port, std::string head, long body, double pace)
        : port_(port), head_(std::move(head)), body_(body), pace_(pace) {}

    [[noreturn]] void run(int count) {
        members_.resize(static_cast<size_t>(count));
        for (Member& member : members_) {
            open(member);
        }
        Clock::time_point last = Clock::now();
        Clock::time_point lastReport = last;
        std::vector<pollfd> polled;
        for (;;) {
            polled.clear();
            for (const Member& member : members_) {
                const bool writes =
                    !member.connected || !member.pending.empty() || member.bodyLeft > 0;
                polled.push_back(
                    {member.fd, static_cast<short>(POLLIN | (writes ? POLLOUT : 0)), 0});
            }
            ::poll(polled.data(), polled.size(), 10);
            const Clock::time_point now = Clock::now();
            const double seconds = std::chrono::duration<double>(now - last).count();
            last = now;
            for (size_t i = 0; i < members_.size(); ++i) {
                step(members_[i], polled[i].revents, seconds);
            }
            if (now - lastReport > std::chrono::milliseconds(200)) {
                lastReport = now;
                std::printf("%zu %ld\n", members_.size(), reopened_);
                std::fflush(stdout);
            }
        }
    }

  private:
    void open(Member& member) {
        member = Member{};
        while ((member.fd = connectTo(port_, false)) < 0) {
            ::usleep(1000);  // out of ports or files for a moment
        }
        member.pending = head_;
        member.bodyLeft = body_;
    }
    void reopen(Member& member) {
        ::close(member.fd);
        ++reopened_;
        open(member);
    }
    void step(Member& member, short events, double seconds) {
        if ((events & (POLLERR | POLLHUP)) != 0) {
            reopen(member);
            return;
        }
        if ((events & POLLIN) != 0) {
            char buffer[4096];
            const ssize_t got = ::recv(member.fd, buffer, sizeof buffer, 0);
            if (got == 0 || (got < 0 && errno != EAGAIN)) {
                reopen(member);
                return;
            }
        }
        if ((events & POLLOUT) == 0) {
            return;
        }
        member.connected = true;
        if (!member.pending.empty()) {
            const ssize_t sent =
                ::send(member.fd, member.pending.data(), member.pending.size(), MSG_NOSIGNAL);
            if (sent > 0) {
                member.pending.erase(0, static_cast<size_t>(sent));
            } else if (sent < 0 && errno != EAGAIN) {
                reopen(member);
            }
            return;
        }
        member.allowance += pace_ * seconds;
        const long piece = std::min<long>(member.bodyLeft, static_cast<long>(member.allowance));
        if (piece <= 0) {
            return;
        }
        static const std::string zeros(256 * 1024, 'x');
        const ssize_t sent =
            ::send(member.fd, zeros.data(), static_cast<size_t>(std::min<long>(piece, 256 * 1024)),
                   MSG_NOSIGNAL);
        if (sent > 0) {
            member.bodyLeft -= sent;
            member.allowance -= static_cast<double>(sent);
        } else if (sent < 0 && errno != EAGAIN) {
            reopen(member);
        }
    }

    int port_;
    std::string head_;
    long body_;
    double pace_;
    std::vector<Member> members_;
    long reopened_ = 0;
};

// As many sockets as the crowd wants: the soft limit up to the hard one.
void openFilesUpToTheLimit() {
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 5 && arguments[0] == "post") {
        return post(std::atoi(arguments[1].c_str()), arguments[2], arguments[3], arguments[4]);
    }
    if (arguments.size() >= 5 && arguments[0] == "posts") {
        return posts(std::atoi(arguments[1].c_str()), arguments[2], arguments[3],
                     std::vector<std::string>(arguments.begin() + 4, arguments.end()));
    }
    openFilesUpToTheLimit();
    if (arguments.size() == 3 && arguments[0] == "heads") {
        const int port = std::atoi(arguments[1].c_str());
        Crowd(port, "GET / HTTP/1.1\r\n" + hostLine(port), 0, 0)
            .run(std::atoi(arguments[2].c_str()));
    }
    if (arguments.size() == 5 && arguments[0] == "bodies") {
        const int port = std::atoi(arguments[1].c_str());
        Crowd(port,
              "POST " + arguments[3] + " HTTP/1.1\r\n" + hostLine(port) +
                  "Content-Length: " + std::to_string(kDeclaredBody) + "\r\n\r\n",
              kDeclaredBody, std::atof(arguments[4].c_str()))
            .run(std::atoi(arguments[2].c_str()));
    }
    std::fprintf(stderr, "usage: loopback_crowd post|posts|heads|bodies ...\n");
    return 2;
}
