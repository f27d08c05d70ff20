/*
 * Gives each program text a numeric id and declares two ways to fetch it: a view without copying,
 * or a bounded copy for code that needs a terminated buffer. The ids form the contract between
 * callers and the table, which is kept in rising id order. A new text needs both a constant here
 * and an entry at the matching place in the table; with the constant alone the code still
 * compiles, but loadString returns empty text.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// The program's string table: every text the user reads in a message box, a
// tooltip, a progress title or a dialog label, by id. The texts are constant
// data of the program; any thread may read them.

inline constexpr std::uint32_t STR_FFT_WISDOM = 500;  // the FFT planner's wisdom text
// From here on the ids belong to the sorted table, unlike 500, which loadString answers
// separately. Changing a number may mean moving its table entry, or the build stops.
inline constexpr std::uint32_t STR_QUIT_QUESTION = 501;
inline constexpr std::uint32_t STR_QUIT_CAPTION = 502;
inline constexpr std::uint32_t STR_CLEAR_SONG_QUESTION = 503;
inline constexpr std::uint32_t STR_NEW_SONG_CAPTION = 504;
// This text, 512 and 526 name the failing place in brackets; 595 is the general memory message
// without one.
inline constexpr std::uint32_t STR_OUT_OF_MEMORY_SECURITY_ATTRIBUTES = 505;
inline constexpr std::uint32_t STR_MEMORY_ALERT_CAPTION = 506;
inline constexpr std::uint32_t STR_REMOVE_UNUSED_SAMPLES_QUESTION = 507;
inline constexpr std::uint32_t STR_REQUEST_CAPTION = 508;
inline constexpr std::uint32_t STR_ALERT_CAPTION = 509;
inline constexpr std::uint32_t STR_NO_FILE_EXTENSION = 510;
inline constexpr std::uint32_t STR_MP3_COMPRESS_QUESTION = 511;
inline constexpr std::uint32_t STR_OUT_OF_MEMORY_THREAD_PASS = 512;
// The numbers 513 to 515 are not assigned, and looking one up gives empty text. The same holds for
// the other gaps, such as 518, 532 and 548.
inline constexpr std::uint32_t STR_MP3_FILE_NOT_FOUND = 516;
inline constexpr std::uint32_t STR_MP3_COMPRESSION_ERROR = 517;
inline constexpr std::uint32_t STR_COMPRESSED_SAMPLE_LOST = 519;
inline constexpr std::uint32_t STR_CANNOT_OPEN_FOR_WRITING = 520;
inline constexpr std::uint32_t STR_NOT_A_SONG_FILE = 521;
// The corruption messages differ only in the chunk they name. They are 522 to 524, 527 and 528;
// the two ids between them report other failures, so a range test from 522 to 528 would be wrong.
inline constexpr std::uint32_t STR_CORRUPT_VERSION_CHUNK = 522;
inline constexpr std::uint32_t STR_CORRUPT_SONG_CHUNK = 523;
inline constexpr std::uint32_t STR_CORRUPT_SAMPLE_CHUNK = 524;
inline constexpr std::uint32_t STR_SAMPLE_FILE_MISSING = 525;
inline constexpr std::uint32_t STR_OUT_OF_MEMORY_MP3_OPEN = 526;
inline constexpr std::uint32_t STR_CORRUPT_SBOX_CHUNK = 527;
inline constexpr std::uint32_t STR_CORRUPT_ENVELOPE_CHUNK = 528;
inline constexpr std::uint32_t STR_PLUGIN_NOT_AVAILABLE = 529;  // begins with a blank: follows a name
inline constexpr std::uint32_t STR_SAVE = 530;
inline constexpr std::uint32_t STR_CANCEL = 531;
// The filter texts are labels only and hold no file patterns, so code that builds a file filter
// has to supply the extensions itself.
inline constexpr std::uint32_t STR_FILTER_AUDIO_AND_SKINS = 533;
inline constexpr std::uint32_t STR_FILTER_ALL_FILES = 534;
inline constexpr std::uint32_t STR_FILTER_MARVANE_FILES = 535;
inline constexpr std::uint32_t STR_FILTER_SONG_WITH_SAMPLES = 536;
inline constexpr std::uint32_t STR_FILTER_PROJECT_WITH_LINKS = 537;
inline constexpr std::uint32_t STR_FILTER_MP3_AUDIO = 538;
inline constexpr std::uint32_t STR_FILTER_WAV_AUDIO = 539;
// Title and class name are separate texts, "Grovana Marvane" and "Grovana", so editing one does
// not alter the other.
inline constexpr std::uint32_t STR_WINDOW_TITLE = 540;
inline constexpr std::uint32_t STR_WINDOW_CLASS = 541;
// The progress titles are plain text without format placeholders; any figure has to be shown
// separately.
inline constexpr std::uint32_t STR_PROGRESS_SAVING_SONG = 542;
inline constexpr std::uint32_t STR_PROGRESS_WRITING_WAVE = 543;
inline constexpr std::uint32_t STR_PROGRESS_ENCODING_MP3 = 544;
inline constexpr std::uint32_t STR_PROGRESS_OPENING_SONG = 545;
inline constexpr std::uint32_t STR_WEB_ADDRESS = 546;        // opened by the About box
inline constexpr std::uint32_t STR_SONG_DIALOG_TITLE = 547;  // song open/save, missing sample file
// Tooltips write their keyboard shortcut into the text, as in "[Ctrl-Shift-S]" here, so a changed
// key binding needs the text changed too. They run to 573 without 567, and one more stands apart
// at 605.
inline constexpr std::uint32_t STR_TIP_SAVE_AS = 549;
inline constexpr std::uint32_t STR_TIP_SAVE = 550;
inline constexpr std::uint32_t STR_TIP_COPY = 551;
inline constexpr std::uint32_t STR_TIP_PASTE = 552;
inline constexpr std::uint32_t STR_TIP_PITCH_UP = 553;
inline constexpr std::uint32_t STR_TIP_PITCH_DOWN = 554;
inline constexpr std::uint32_t STR_TIP_PITCH_LOCK = 555;
inline constexpr std::uint32_t STR_TIP_PLAY = 556;
inline constexpr std::uint32_t STR_TIP_STOP = 557;
inline constexpr std::uint32_t STR_TIP_ZOOM_IN = 558;
inline constexpr std::uint32_t STR_TIP_ZOOM_OUT = 559;
inline constexpr std::uint32_t STR_TIP_TEMPO = 560;
inline constexpr std::uint32_t STR_TIP_WAVE_VOLUME = 561;
inline constexpr std::uint32_t STR_TIP_AMPLIFIER_GAIN = 562;
inline constexpr std::uint32_t STR_TIP_EFFECT_ON_OFF = 563;
inline constexpr std::uint32_t STR_TIP_CLEAR_SONG = 564;
inline constexpr std::uint32_t STR_TIP_LOOP = 565;
inline constexpr std::uint32_t STR_TIP_PLUGIN_MENU = 566;
inline constexpr std::uint32_t STR_TIP_DELETE = 568;
inline constexpr std::uint32_t STR_TIP_MOUSE_MODE = 569;
inline constexpr std::uint32_t STR_TIP_CLOSE = 570;
inline constexpr std::uint32_t STR_TIP_FULLSCREEN = 571;
inline constexpr std::uint32_t STR_TIP_MINIMIZE = 572;
inline constexpr std::uint32_t STR_TIP_OPEN = 573;
// Option labels are not contiguous: after 575 they go on at 594 and are mixed with other messages
// up to 607, so they should be addressed by name, not by counting up from here.
inline constexpr std::uint32_t STR_OPTION_SKIN = 574;
inline constexpr std::uint32_t STR_OPTION_MIX_BUFFER = 575;
inline constexpr std::uint32_t STR_SAVED_SUCCESSFULLY = 578;
inline constexpr std::uint32_t STR_LOADING = 579;
inline constexpr std::uint32_t STR_LOADED_SUCCESSFULLY = 580;
inline constexpr std::uint32_t STR_OPEN_SONG_FAILED = 581;
inline constexpr std::uint32_t STR_UNTITLED = 582;
inline constexpr std::uint32_t STR_AUDIO_DEVICE_FAILED = 583;
inline constexpr std::uint32_t STR_ERROR_OPENING_FILE = 584;
inline constexpr std::uint32_t STR_WAVE_FORMAT_NOT_SUPPORTED = 585;
inline constexpr std::uint32_t STR_ERROR_OPENING_MP3 = 586;
inline constexpr std::uint32_t STR_FILE_FORMAT_NOT_RECOGNIZED = 587;
// From here to 593 each message names a different part of start-up that failed, so the choice of
// id is what tells the user where it stopped.
inline constexpr std::uint32_t STR_INIT_MAIN_WINDOW_FAILED = 588;
inline constexpr std::uint32_t STR_INIT_USER_INTERFACE_FAILED = 589;
inline constexpr std::uint32_t STR_INIT_PLAYER_ENGINE_FAILED = 590;
inline constexpr std::uint32_t STR_INIT_PLUGIN_SYSTEM_FAILED = 591;
inline constexpr std::uint32_t STR_INIT_TRACK_INTERFACE_FAILED = 592;
inline constexpr std::uint32_t STR_INIT_SETTINGS_FAILED = 593;
inline constexpr std::uint32_t STR_OPTION_SAVE_SMALLER_FILES = 594;
inline constexpr std::uint32_t STR_MEMORY_ALLOCATION_ERROR = 595;
inline constexpr std::uint32_t STR_OPTION_FASTER_NAVIGATION = 596;
inline constexpr std::uint32_t STR_OPTION_MP3_ENCODER_SYSTEM = 597;
inline constexpr std::uint32_t STR_OPTION_MP3_CODEC = 598;
inline constexpr std::uint32_t STR_OPTION_MP3_BITRATE = 599;
// This text and the next are in angle brackets and say that a list has nothing to offer; they are
// not names of a codec or bitrate.
inline constexpr std::uint32_t STR_OPTION_NO_CODECS = 600;
inline constexpr std::uint32_t STR_OPTION_NO_BITRATES = 601;
inline constexpr std::uint32_t STR_OVERWRITE_QUESTION = 602;
inline constexpr std::uint32_t STR_OPTION_PLAY_FOLLOW = 603;
inline constexpr std::uint32_t STR_OPTION_PLUGINS = 604;
inline constexpr std::uint32_t STR_TIP_TRAY_DIVIDER = 605;
inline constexpr std::uint32_t STR_SONG_TOO_NEW = 606;
// The highest id in the table. A text numbered above it goes at the very end of the array.
inline constexpr std::uint32_t STR_OPTION_SOUND_DEVICE = 607;

// The text of id; empty when the table has no such id.
[[nodiscard]] std::string_view loadString(std::uint32_t id);

// Copies the text of id into buffer, cut to buffer.size() - 1 characters and
// NUL-terminated; returns the number of characters copied (0 for a missing
// id or an empty buffer).
std::size_t loadString(std::uint32_t id, std::span<char> buffer);
