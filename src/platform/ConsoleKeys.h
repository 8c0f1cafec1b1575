// Single keys typed at the console, read without waiting and without echo. Keys come from standard input only
// when it is a terminal, and only while the core runs in that terminal's foreground: a shell that runs the core
// in the background (core &) owns the terminal, and a change of its modes or a read from the background would
// stop the whole core (SIGTTOU, SIGTTIN), holding its lock. So the terminal is switched to single keys without
// echo only while the core is its foreground job, from the first look at the keys on (again after a shell's fg),
// and given back its modes when the object goes, where the core is still in the foreground; a shell that moved
// the job away has put its own modes back, which are not the core's to change. Standard input that is no
// terminal, or whose input has ended, gives no key.
#pragma once

#include <memory>

struct termios;

class CConsoleKeys {
public:
    // Where the keys stand: no terminal gives none; a terminal gives them while the core is its foreground job
    // (a terminal that is not the process's controlling one has no jobs, and always gives them).
    enum class Reach { NoTerminal, Background, Foreground };

    CConsoleKeys();
    virtual ~CConsoleKeys();
    CConsoleKeys(const CConsoleKeys&) = delete;
    CConsoleKeys& operator=(const CConsoleKeys&) = delete;

    // Where the keys stand now.
    virtual Reach KeyReach();
    // True when a key waits to be read.
    virtual bool KeyPressed();
    // The waiting key, or -1 when there is none.
    virtual int ReadKey();

private:
    bool InForeground() const;
    // Switches the terminal to single keys once the core is its foreground job; false while it is not.
    bool TakeTerminal();
    // The modes the terminal had before TakeTerminal, where the core is still its foreground job.
    void GiveTerminalBack();

    bool m_terminal = false;
    bool m_ended = false;
    // The terminal holds the modes of single keys, and m_saved the ones to give back.
    bool m_modesSet = false;
    std::unique_ptr<termios> m_saved;
};
