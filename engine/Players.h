#pragma once
// The transport of the program: the song player with its song source and
// the sample preview player (program-wide singletons made with the main
// window), and the operations the interface, the track interface and the
// plug-in host services call: play, stop, rewind, seek, loop, buffer length,
// device, volume, level, play time and its display, the numeric-pad cues and
// the sample preview.
//
// Threads: everything here runs on the UI thread (the host services on the
// thread a plug-in calls them from, normally the UI thread), except
// noteTickedPlayTime (the stream's tick, inside the refresh timer's listener
// lock), takeTickedPlayTime and deliverPlayTime (the refresh timer's own
// tick, under the UI lock) and playerBufferFrames, which any thread may call. Every operation does
// nothing, or returns 0, false or null, without a song player.

#include <cstdint>

class PlaybackStream;
class Sample;
class SamplePreviewPlayer;
class Song;
class SongPlayer;
class SongSource;

inline constexpr std::uint32_t PLAYER_CHUNK_FRAMES = 8820;

// The singletons; null before createPlayers and after deletePlayers (the
// preview player only exists while a preview plays).
[[nodiscard]] SongPlayer* songPlayer();
[[nodiscard]] SongSource* songSource();
[[nodiscard]] SamplePreviewPlayer* samplePreviewPlayer();
// The sample last handed to startPreview, null after stopPreview.
[[nodiscard]] Sample* previewSample();

// Makes the song source (8820 frames, no song) and the song player. A device
// that fails to open is reported by the stream and still gives true.
[[nodiscard]] bool createPlayers();
void deletePlayers();

// Attaches the song to the source, makes it the player's source and starts.
[[nodiscard]] bool playSong(Song* song);
// Attaches the song and makes it the player's source without starting.
void setSongSource(Song* song);
void stopPlayback();
// The Stop button: stops when playing; otherwise goes to the left marker,
// or to 0 when already at or before it.
void stopOrRewind();
[[nodiscard]] bool isPlaying();
[[nodiscard]] double playerPlayTime();
// Any thread.
[[nodiscard]] std::uint32_t playerBufferFrames();
[[nodiscard]] std::int32_t playerBufferMs();
// frames = ms x 44100 / 1000; reopens the player when that differs from its
// buffer length; returns frames.
std::uint32_t setPlayerBufferMs(std::int32_t ms);
// Moves every output (the song player, the box preview, a tray preview, an
// MP3 preview) to device `deviceIndex` (-1: each stays on its device), where
// the outputs made later open too; a playing output plays on. A device that
// cannot be opened is told of as at start-up.
void reopenAudioOutput(std::int32_t deviceIndex);
// Sets the song's play position, queues a marker on the player and shows
// the time.
void setPlayPosition(Song* song, std::int64_t frames);
// The same without showing the time: for edits that hold the render lock,
// which then show it after letting go (the display reaches the plug-ins).
void placePlayPosition(Song* song, std::int64_t frames);
void setSongLoop(bool on);
// v from 0 (silent) to 65536 (full volume).
void setMasterVolume(std::int32_t v);
[[nodiscard]] std::uint16_t songPlayerLevel();

// "HH:MM:SS:CC" and a terminating zero into out (12 bytes).
void formatPlayTime(double seconds, char* out);
// UI thread, or the timer's own tick under the UI lock (a plug-in that
// rewinds at the song's end): tells the major plug-in whose song plays the
// time, and draws it into the play-time display.
void updatePlayTimeDisplay(double seconds);
// The stream's position tick runs inside the timer's listener lock, which
// Play and Stop take while they hold the UI lock: it must not reach the
// plug-in (which needs the UI lock). It draws the display and leaves the
// time for the timer's own tick, which takes it (true once per noted time)
// and hands it to deliverPlayTime under the UI lock.
void noteTickedPlayTime(double seconds);
[[nodiscard]] bool takeTickedPlayTime(double* seconds);
// Caller holds the UI lock: the major plug-in whose song plays gets the time.
void deliverPlayTime(double seconds);

// Numeric-pad cue i (1 to 9; 0 is kept but no key uses it): store the
// audible position, or go to the stored one. Cues 1 and 2 are the loop
// markers until overwritten, and only until the next cue key.
void storeOrRecallCue(std::int32_t i, bool store);

// The tray's listen area: while the song plays, the sample joins the song as
// temporary boxes on its beat grid; otherwise it plays alone on its own output.
void startPreview(Sample* sample, Song* song);
void stopPreview();
[[nodiscard]] Sample* previewedSample();
