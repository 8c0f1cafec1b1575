// The measurement core started as a child process for the core benchmark: its own loopback GUI address
// (TVK_GUI_ADDRESS), standard input from /dev/null, output into a log file; its resident memory read from
// /proc, and a framed GUI link to it (4-byte length and 2-byte code, big-endian, then the payload).
#pragma once

#include <google/protobuf/message_lite.h>

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

class CoreProcess {
public:
    // Starts the binary with the arguments; the GUI listens on the given loopback host.
    CoreProcess(const std::string& binary, const std::vector<std::string>& arguments, const std::string& guiHost,
                const std::string& logPath);
    ~CoreProcess();

    // Resident and peak resident memory in MB (VmRSS, VmHWM).
    double ResidentMb() const { return StatusMb("VmRSS:"); }
    double PeakResidentMb() const { return StatusMb("VmHWM:"); }
    // Waits for the process to end; its exit status, -1 when it had to be killed after the time limit.
    int Wait(double seconds);

private:
    double StatusMb(const std::string& key) const;
    pid_t m_pid = -1;
};

// One TCP connection to the core's GUI server.
class GuiLink {
public:
    // Connects, retrying until the time limit; false when the core never listened.
    bool Connect(const std::string& host, int port, double seconds);
    ~GuiLink();
    // Sends one message and reads the answer's code and payload.
    bool Exchange(uint16_t code, const google::protobuf::MessageLite& message, uint16_t& answerCode,
                  std::string& answer);

private:
    bool ReadExactly(char* target, size_t count);
    int m_socket = -1;
};

double SecondsSince(int64_t startNs);
int64_t NowNs();
