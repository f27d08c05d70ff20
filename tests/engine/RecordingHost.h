#pragma once
// A player host for the engine tests: records what the players ask the
// window layer to show, installed for the life of the object.

#include "engine/PlayerHost.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

class RecordingHost : public PlayerHost {
public:
    RecordingHost() { installPlayerHost(this); }
    ~RecordingHost() override { installPlayerHost(nullptr); }
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

    void showAlert(std::uint32_t textId) override { alerts.push_back(textId); }
    void addRefreshListener(TimerListener* l) override { listeners.push_back(l); }
    void removeRefreshListener(TimerListener* l) override { std::erase(listeners, l); }
    void setStatusText(std::string_view text) override { status = std::string(text); }
    void showPlayTime(std::string_view text) override { times.emplace_back(text); }
    void songPlaybackStopped() override { ++stops; }
    void showLoopButton(bool on) override { loopButton = on ? 2 : 0; }
    double songTempo() override { return tempo; }

    std::vector<std::uint32_t> alerts;
    std::vector<TimerListener*> listeners;
    std::string status;
    std::vector<std::string> times;
    int stops = 0;
    int loopButton = -1;
    double tempo = 125.0;
};
