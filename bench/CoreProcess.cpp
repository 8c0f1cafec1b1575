/*
 * A child process is forked with its streams redirected, watched through /proc and reaped by Wait,
 * while GuiLink talks to it over TCP in strict turns of one frame out and one frame in. The
 * constructor does not wait for the child to be ready; Connect covers that by retrying until
 * something listens. Once Wait has returned, the process id is forgotten, so memory must be read
 * before it.
 */
#include "CoreProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

// The steady clock does not jump when the system time is set; its values mean something only as
// differences, as SecondsSince takes them.
int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double SecondsSince(int64_t startNs)
{
    return static_cast<double>(NowNs() - startNs) / 1e9;
}

CoreProcess::CoreProcess(const std::string& binary, const std::vector<std::string>& arguments,
                         const std::string& guiHost, const std::string& logPath)
{
    // The parent returns at once with the child's id; the rest of the constructor runs in the
    // child alone, so the environment change below does not reach the benchmark.
    m_pid = fork();
    if (m_pid != 0)
        return;
    const int input = open("/dev/null", O_RDONLY);
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(input, 0);
    // Both outputs share one open file and so one offset; opened separately, they would overwrite
    // each other's text.
    dup2(log, 1);
    dup2(log, 2);
    setenv("TVK_GUI_ADDRESS", guiHost.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    // Reached only when execv failed. _exit skips the exit handlers and stdio buffers copied from
    // the parent, which exit would run and flush a second time; Wait then reports 127.
    _exit(127);
}

CoreProcess::~CoreProcess()
{
    // A limit of 0 collects a child that has already ended and kills one that still runs, so no
    // zombie stays behind.
    if (m_pid > 0 && Wait(0.0) == -1)
        Wait(0.0);
}

int CoreProcess::Wait(double seconds)
{
    if (m_pid <= 0)
        return -1;
    const int64_t start = NowNs();
    int status = 0;
    while (waitpid(m_pid, &status, WNOHANG) == 0) {
        if (SecondsSince(start) >= seconds) {
            kill(m_pid, SIGKILL);
            // SIGKILL cannot be caught, so this blocking wait ends soon; it is needed to reap the
            // child.
            waitpid(m_pid, &status, 0);
            m_pid = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The system may give a reaped id to another process, so it must not be signalled or waited
    // for again.
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The key includes its colon, and the kernel gives the value in kB: "VmRSS: 20480 kB" becomes
// 20.0. The result is -1.0 when the file or the key is not there, as after the process has ended.
double CoreProcess::StatusMb(const std::string& key) const
{
    std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, key.size(), key) != 0)
            continue;
        std::istringstream fields(line.substr(key.size()));
        double kilobytes = 0.0;
        fields >> kilobytes;
        return kilobytes / 1024.0;
    }
    return -1.0;
}

bool GuiLink::Connect(const std::string& host, int port, double seconds)
{
    const int64_t start = NowNs();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    while (SecondsSince(start) < seconds) {
        // Each attempt takes a new socket, because POSIX leaves the state of one whose connect
        // failed unspecified.
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return true;
        close(m_socket);
        m_socket = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

GuiLink::~GuiLink()
{
    if (m_socket >= 0)
        close(m_socket);
}

// TCP keeps no message boundaries, so one recv may bring only part of a frame. A count of 0, as
// for an empty payload, succeeds without reading.
bool GuiLink::ReadExactly(char* target, size_t count)
{
    while (count > 0) {
        const ssize_t got = recv(m_socket, target, count, 0);
        if (got <= 0)
            return false;
        target += got;
        count -= static_cast<size_t>(got);
    }
    return true;
}

bool GuiLink::Exchange(uint16_t code, const google::protobuf::MessageLite& message, uint16_t& answerCode,
                       std::string& answer)
{
    const std::string payload = message.SerializeAsString();
    unsigned char header[6];
    const uint32_t length = static_cast<uint32_t>(payload.size());
    // The length counts the payload without the 6 header bytes: 300 bytes are sent as 0, 0, 1, 44.
    header[0] = static_cast<unsigned char>(length >> 24);
    header[1] = static_cast<unsigned char>(length >> 16);
    header[2] = static_cast<unsigned char>(length >> 8);
    header[3] = static_cast<unsigned char>(length);
    header[4] = static_cast<unsigned char>(code >> 8);
    header[5] = static_cast<unsigned char>(code);
    const std::string frame = std::string(reinterpret_cast<char*>(header), sizeof header) + payload;
    // MSG_NOSIGNAL turns a closed connection into an error return; otherwise SIGPIPE would end the
    // benchmark.
    if (send(m_socket, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size()))
        return false;
    unsigned char reply[6];
    if (!ReadExactly(reinterpret_cast<char*>(reply), sizeof reply))
        return false;
    // The bytes are widened to unsigned first, since a first byte of 128 or more shifted by 24
    // would not fit a signed int.
    const uint32_t replyLength = (uint32_t{reply[0]} << 24) | (uint32_t{reply[1]} << 16) | (uint32_t{reply[2]} << 8) |
                                 uint32_t{reply[3]};
    answerCode = static_cast<uint16_t>((reply[4] << 8) | reply[5]);
    // Lengths above 16,777,216 are refused before any room is allocated. The payload then stays
    // unread, so the link cannot serve another exchange.
    if (replyLength > (1u << 24))
        return false;
    answer.assign(replyLength, '\0');
    return ReadExactly(&answer[0], replyLength);
}
