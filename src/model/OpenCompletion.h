// An open's answer to its GUI and the open's completion, which race on a slow disk: the GUI is answered at its
// bound whether the data thread has read the stored folder by then or not. Whichever of the two comes second
// learns what the first did, so that every answer stays true: a GUI told that its measurement is still being
// opened is told again once it is open (or why it could not be, by the failure's own notification).
#pragma once

#include <atomic>

class COpenCompletion {
public:
    // A GUI asks for an open: what an earlier open left is forgotten.
    void Ask() { m_stage.store(Stage::Asked); }

    // The data thread has opened the measurement. False when its GUI was answered first, that it is still being
    // opened; true otherwise (also for an open no GUI waits for).
    bool Complete()
    {
        Stage expected = Stage::Asked;
        if (m_stage.compare_exchange_strong(expected, Stage::Completed))
            return true;
        if (expected != Stage::AnsweredFirst)
            return true;
        m_stage.store(Stage::Idle);
        return false;
    }

    // The GUI is answered before the open is complete: false when the data thread completed it already.
    bool AnswerBeforeCompletion()
    {
        Stage expected = Stage::Asked;
        return m_stage.compare_exchange_strong(expected, Stage::AnsweredFirst);
    }

private:
    enum class Stage { Idle, Asked, AnsweredFirst, Completed };
    std::atomic<Stage> m_stage{Stage::Idle};
};
