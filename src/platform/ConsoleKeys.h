// Single keys typed at the console, read without waiting and without echo. Standard input is switched to
// non-canonical mode without echo for the object's lifetime when it is a terminal; when it is not a
// terminal, or its input has ended, no key is ever pressed.
#pragma once

#include <memory>

struct termios;

class CConsoleKeys {
public:
    CConsoleKeys();
    virtual ~CConsoleKeys();
    CConsoleKeys(const CConsoleKeys&) = delete;
    CConsoleKeys& operator=(const CConsoleKeys&) = delete;

    // True when a key waits to be read.
    virtual bool KeyPressed();
    // The waiting key, or -1 when there is none.
    virtual int ReadKey();

private:
    bool m_terminal = false;
    bool m_ended = false;
    std::unique_ptr<termios> m_saved;
};
