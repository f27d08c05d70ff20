#pragma once
// The program's only way to the sound device: a thread that owns one looping
// ring of the device layer and keeps it filled a fixed distance ahead of the
// play cursor by calling the virtual `mix`. Each player is one output (the
// song player and the box preview through PlaybackStream, the sample preview
// directly). It also lists the sound devices, counts the frames actually
// played (the basis of every play-time display) and applies the program-wide
// output volume through a perceptual curve.
//
// Fill rule: three chunks are written before playback starts; then the thread
// naps a quarter chunk, asks for the played count and writes whole chunks
// while fewer than two chunks lie ahead of it, so the device always holds
// between two and three chunks; the ring of at least four chunks leaves room
// for one more.
// A lost ring that cannot be restored is tried again after every nap (the
// cursor of a lost device tells nothing, so no fill would find it); once it
// is back the ring plays on, also when it was started while lost.
//
// Threads: run and every mix call execute on the output's own thread, which
// allocates nothing and takes no lock but the one around single calls on
// the ring (held as briefly by the other threads). open, start, stop, setVolume,
// setPriority and refreshDevices are called on the owner's thread (the UI
// thread). playedSamples may be called by any thread: the counters are
// atomics, and the played count never decreases within one run. stop waits
// for the thread, so mix must never wait for the thread that calls stop.
//
// Ownership: the output owns its device and ring. A derived class whose mix
// uses its own members stops the output in its own destructor.

#include "core/Event.h"
#include "core/Thread.h"
#include "platform/sound/AudioDevice.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One enumerated sound device.
struct DsDevice {
    std::string description;
    std::string module;
};

// The program-wide output volume in hundredths of a decibel, -10000 to 0;
// 0 (no attenuation) at start. Every output applies it when it starts.
[[nodiscard]] std::int32_t outputVolume();
void setOutputVolume(std::int32_t hundredthsDb);

class DirectSoundOutput : public Thread {
public:
    static constexpr std::uint32_t DEFAULT_CHUNK_FRAMES = 4410;
    // Chunk lengths outside this range are clamped: the effect chains' knob
    // arrays hold at most 32768 frames per block.
    static constexpr std::uint32_t MIN_CHUNK_FRAMES = 64;
    static constexpr std::uint32_t MAX_CHUNK_FRAMES = 32768;
    static constexpr std::int32_t DEFAULT_DEVICE = -1;

    // UI thread. Lists the devices; with createDefault the chosen device
    // (chooseDevice; the default device until one is chosen) is made at once.
    explicit DirectSoundOutput(bool createDefault);
    ~DirectSoundOutput() override;

    // UI thread. Lists the devices again when force is set or the list is
    // empty; true when the list holds at least one device.
    bool refreshDevices(bool force);
    [[nodiscard]] const std::vector<DsDevice>& devices() const { return deviceList; }

    // UI thread. (Re)opens the ring: a running output is stopped first; the
    // device stays when deviceIndex is -1 or the one in use, else the device
    // of that index is made (an index outside the list means the default
    // device). A chunk of 0 means 4410 frames; ringFrames 0 means the
    // smallest power of two of at least four chunks. True when the ring was
    // made.
    [[nodiscard]] bool open(std::uint32_t chunkFrames, std::uint16_t channels, std::uint32_t rate,
                            std::uint16_t bits, std::int32_t deviceIndex, std::uint32_t ringFrames);
    // UI thread. Stops a running output and lets the ring go, so that the
    // device may be opened elsewhere (a device that gives one stream).
    void close();
    // UI thread. Clears the ring, prefills it and starts the thread; nothing
    // when closed or running.
    void start();
    // UI thread. Ends the thread (a mix in progress finishes) and stops the
    // device; nothing unless open and running.
    void stop();

    // Output thread. Locks countFrames frames of the ring from offsetFrames in
    // one or two parts; a lost ring is restored once and locked again.
    [[nodiscard]] bool lockRegion(std::uint32_t offsetFrames, std::uint32_t countFrames, void** part1,
                                  std::uint32_t* frames1, void** part2, std::uint32_t* frames2);
    // Any thread. Frames played since start; never less than before in the
    // same run; 0 when the device cannot tell its play cursor.
    [[nodiscard]] std::int64_t playedSamples();

    // UI thread. Stores the priority and applies it when running.
    void setPriority(std::int32_t newPriority);
    // UI thread. False when closed; otherwise stores the volume in the
    // program-wide outputVolume and, when running, gives the ring its curve
    // value; the result tells whether the device took it.
    [[nodiscard]] bool setVolume(std::int32_t hundredthsDb);

    // The ring's attenuation for a program volume (both in hundredths of a
    // decibel, -10000 to 0): a = 20 - 10020 e^(-k (v + 10000)), truncated.
    [[nodiscard]] static std::int32_t volumeCurve(std::int32_t volume);
    // The program volume that gives the attenuation a.
    [[nodiscard]] static std::int32_t inverseVolumeCurve(std::int32_t attenuation);
    // UI thread. The device the settings chose, on which every output opens
    // (-1: the default device, or the one each output is on).
    static void chooseDevice(std::int32_t deviceIndex);
    [[nodiscard]] static std::int32_t chosenDevice();

    // The smallest power of two of at least four chunks.
    [[nodiscard]] static std::uint32_t ringFramesFor(std::uint32_t chunkFrames);

    [[nodiscard]] bool isOpen() const { return opened; }
    [[nodiscard]] bool isRunning() const { return outputRunning.load(); }
    [[nodiscard]] std::uint32_t chunkFrames() const { return chunk; }
    [[nodiscard]] std::uint32_t ringFrames() const { return ring; }
    [[nodiscard]] std::uint32_t sampleRate() const { return format.sampleRate; }
    [[nodiscard]] std::int32_t deviceIndex() const { return currentDevice; }
    [[nodiscard]] std::int32_t threadPriority() const { return priority; }
    // Any thread. Frames handed to the device since start.
    [[nodiscard]] std::int64_t writtenFrames() const { return written.load(); }
    // The ring position in frames where the next fill begins.
    [[nodiscard]] std::uint32_t writePosition() const;

protected:
    // Output thread: fills frames1 frames at part1 and frames2 at part2 (null
    // and 0 when the region does not wrap) with PCM of the ring's format.
    // Empty here.
    virtual void mix(void* part1, std::uint32_t frames1, void* part2, std::uint32_t frames2);
    // Output thread: the nap between fills; true when the output is told to
    // stop meanwhile. Waits on the stop event for ms milliseconds.
    virtual bool nap(std::uint32_t ms);

    std::uint32_t run(std::uintptr_t param) override;

private:
    // One chunk at the write position: lock, mix, unlock, advance. False
    // when the lock fails (nothing is advanced).
    bool fillChunk();
    // Output thread: true when the ring is usable (a lost one restored now).
    bool recover();
    void readVolumeBack();
    void stopThread();
    void closeRing();

    std::int32_t priority = THREAD_PRIORITY_ABOVE_NORMAL;
    std::vector<DsDevice> deviceList;
    bool devicesListed = false;
    std::unique_ptr<AudioDevice> device;
    std::unique_ptr<AudioRing> buffer;
    // The device layer's ring is made for one calling thread; the played
    // count is also asked for by the UI and timer threads. Held for single
    // ring calls only, never across mix.
    std::mutex ringMutex;
    AudioRingFormat format;
    Event stopEvent;
    std::uint32_t ring = 0;
    std::uint32_t chunk = 0;
    // written is the only counter the output thread moves; the write
    // position is always written modulo the ring (both advance by whole
    // chunks together), so one atomic read gives a consistent pair.
    std::atomic<std::int64_t> written{0};
    std::atomic<std::int64_t> played{0};
    bool opened = false;
    // A lost ring whose restore failed: each nap tries again (output thread).
    bool ringLost = false;
    std::atomic<bool> outputRunning{false};
    std::int32_t currentDevice = DEFAULT_DEVICE;
};
