// The closing countdown of the exit command: while refreshes still run, the
// program waits for their answers, at most ten ticks of a second. This is
// the countdown's state; a dialog shows it and drives Tick with a timer
// while its modal loop keeps serving the answers.
#pragma once

#include <string>

#include "platform/wintypes.h"

class CIDQueue_Helper;

class CClosingCountdown {
public:
    explicit CClosingCountdown(const CIDQueue_Helper& queue, int ticks = 10);
    virtual ~CClosingCountdown() = default;

    // Takes the queue's count as the gauge's range and position.
    void Start();
    // One tick (every 1000 ms): counts down, reads the queue again; TRUE
    // when the wait is over (queue empty or no tick left).
    BOOL Tick();
    BOOL IsFinished() const { return m_finished ? TRUE : FALSE; }

    // "关闭中..." before the first tick, then "关闭中.." and the ticks left.
    const std::string& GetText() const { return m_text; }
    int GetRange() const { return m_range; }
    int GetPosition() const { return m_position; }
    int GetTicksLeft() const { return m_ticks; }

    static constexpr int kTickMs = 1000;

private:
    const CIDQueue_Helper& m_queue;
    int m_ticks;
    int m_range = 0;
    int m_position = 0;
    bool m_finished = false;
    std::string m_text = "关闭中...";
};
