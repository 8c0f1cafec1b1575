#include "ConsoleKeys.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

CConsoleKeys::CConsoleKeys()
{
    m_terminal = ::isatty(STDIN_FILENO) == 1;
    if (!m_terminal)
        return;
    m_saved = std::make_unique<termios>();
    if (::tcgetattr(STDIN_FILENO, m_saved.get()) != 0) {
        m_terminal = false;
        return;
    }
    termios raw = *m_saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

CConsoleKeys::~CConsoleKeys()
{
    if (m_terminal)
        ::tcsetattr(STDIN_FILENO, TCSANOW, m_saved.get());
}

bool CConsoleKeys::KeyPressed()
{
    if (!m_terminal || m_ended)
        return false;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return ::poll(&input, 1, 0) == 1 && (input.revents & POLLIN) != 0;
}

int CConsoleKeys::ReadKey()
{
    if (!KeyPressed())
        return -1;
    unsigned char key = 0;
    if (::read(STDIN_FILENO, &key, 1) != 1) {
        m_ended = true;
        return -1;
    }
    return key;
}
