#include "ConsoleKeys.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The signal blocked in the calling thread for the object's life. A terminal call made by a job that the shell
// moved to the background a moment before then fails (a read: EIO) or is carried out (a change of the modes)
// instead of stopping the whole core; nothing is sent that the unblocking could deliver.
class SignalBlockedHere {
public:
    explicit SignalBlockedHere(int signalNumber)
    {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, signalNumber);
        pthread_sigmask(SIG_BLOCK, &blocked, &m_before);
    }
    ~SignalBlockedHere() { pthread_sigmask(SIG_SETMASK, &m_before, nullptr); }
    SignalBlockedHere(const SignalBlockedHere&) = delete;
    SignalBlockedHere& operator=(const SignalBlockedHere&) = delete;

private:
    sigset_t m_before;
};

}  // namespace

CConsoleKeys::CConsoleKeys() : m_terminal(::isatty(STDIN_FILENO) == 1), m_saved(std::make_unique<termios>())
{
}

CConsoleKeys::~CConsoleKeys()
{
    GiveTerminalBack();
}

CConsoleKeys::Reach CConsoleKeys::KeyReach()
{
    if (!m_terminal)
        return Reach::NoTerminal;
    return InForeground() ? Reach::Foreground : Reach::Background;
}

bool CConsoleKeys::InForeground() const
{
    const pid_t foreground = ::tcgetpgrp(STDIN_FILENO);
    // A terminal that is not this process's controlling terminal runs none of its jobs: nothing stops the
    // core there.
    if (foreground < 0)
        return errno == ENOTTY;
    return foreground == ::getpgrp();
}

bool CConsoleKeys::TakeTerminal()
{
    if (!InForeground()) {
        // The shell that took the terminal from the job (it stops the job first) gave the terminal its own modes.
        m_modesSet = false;
        return false;
    }
    if (m_modesSet)
        return true;
    termios found{};
    if (::tcgetattr(STDIN_FILENO, &found) != 0)
        return true;
    termios singleKeys = found;
    singleKeys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    singleKeys.c_cc[VMIN] = 1;
    singleKeys.c_cc[VTIME] = 0;
    const SignalBlockedHere notStoppedHere(SIGTTOU);
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &singleKeys) == 0) {
        *m_saved = found;
        m_modesSet = true;
    }
    return true;
}

void CConsoleKeys::GiveTerminalBack()
{
    if (!m_modesSet || !InForeground())
        return;
    const SignalBlockedHere notStoppedHere(SIGTTOU);
    ::tcsetattr(STDIN_FILENO, TCSANOW, m_saved.get());
    m_modesSet = false;
}

bool CConsoleKeys::KeyPressed()
{
    if (!m_terminal || m_ended || !TakeTerminal())
        return false;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return ::poll(&input, 1, 0) == 1 && (input.revents & POLLIN) != 0;
}

int CConsoleKeys::ReadKey()
{
    if (!KeyPressed())
        return -1;
    unsigned char key = 0;
    ssize_t read = 0;
    {
        const SignalBlockedHere notStoppedHere(SIGTTIN);
        read = ::read(STDIN_FILENO, &key, 1);
    }
    if (read == 1)
        return key;
    // A job moved to the background between the look and the read reads nothing, and takes keys again once
    // brought back; any other failure, or the end of the input, ends the keys.
    if (!(read < 0 && (errno == EINTR || errno == EAGAIN || !InForeground())))
        m_ended = true;
    return -1;
}
