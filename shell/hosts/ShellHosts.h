#pragma once
// The shell's side of the interfaces through which the lower layers reach
// up: the song's host (track sources, selection, play position, track-area
// columns, program folder), the single undo level, the players' host
// (message boxes, refresh timer, status and time displays, tempo), the
// sample pool's and the analysis threads' hosts, the plug-in system's hooks
// and the song files' report. Each does its full job where the part of the
// interface behind it exists; the rest (track sources, undo, the effect
// panel, the status line, the progress box) waits for the issues that add
// those parts and is marked where it stands.
//
// Threads: as each interface documents. Ownership: one static set;
// installShellHosts at start-up, removeShellHosts at exit (UI thread).

class PluginHostHooks;
class SampleHost;
class SongFileReport;

void installShellHosts();
void removeShellHosts();

// The hooks handed to the plug-in system's set-up and the sample pool's host.
[[nodiscard]] PluginHostHooks& shellPluginHooks();
[[nodiscard]] SampleHost& shellSampleHost();
// One step of the program that opens the sound outputs (start-up, applying
// settings): an output that cannot open its device reports it once for the
// step, not once per output and reopening. Groups nest; UI thread only.
class DeviceAlertGroup {
public:
    DeviceAlertGroup();
    ~DeviceAlertGroup();
    DeviceAlertGroup(const DeviceAlertGroup&) = delete;
    DeviceAlertGroup& operator=(const DeviceAlertGroup&) = delete;
};

// What the song load and save jobs report through (message boxes under the
// UI lock's release, status and progress).
[[nodiscard]] SongFileReport& shellSongFileReport();
