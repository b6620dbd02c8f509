// The wired M-Bus line's own timing (EN 13757-2), which the quick scan waits
// for and the simulated bus keeps: every character is 11 bits (start, eight
// data bits, even parity, stop), and a meter answers no sooner than 11 bit
// times and no later than 330 bit times + 50 ms after the end of the request.
//
// The design's scan waits far longer than this (fixed pauses and time-outs
// sized for any converter); the quick scan waits one answer window per
// request, plus what the converter and the PC add (kQuickConverterAllowanceMs).
#pragma once

#include <cstddef>
#include <cstdint>

namespace gatecraft::scan {

inline constexpr int kBitsPerCharacter = 11;
inline constexpr int kEarliestAnswerBits = 11;
inline constexpr int kLatestAnswerBits = 330;
inline constexpr int64_t kLatestAnswerExtraUs = 50000;

// What an answer window must leave room for after the latest start: an
// acknowledge is one character, and two meters answering one request a
// character apart leave two on the line, which must still be heard as a
// collision, not as silence.
inline constexpr int kQuickAnswerCharacters = 2;

// What the converter and the PC add to the line's window: the datagram's way
// to the converter and back, the converter's turn from line to datagram, and
// the worker's wake-up. Measured against gateway-sim on loopback: a datagram's
// round trip takes well under 1 ms (median 0.01 ms; 7 ms at the 99th
// percentile on a machine loaded with builds) and the worker wakes within 1 ms
// of its deadline; a converter on a local network adds a few ms. 8 ms covers
// that and keeps an empty address within 1.15 times the line's own bound at
// 9600 baud (102 ms against 90 ms). A slower link takes the remote scan's
// extra time-out.
inline constexpr int kQuickConverterAllowanceMs = 8;

// Time of `bits` bit times at `baud`, in microseconds, rounded up.
int64_t bit_time_us(int64_t bits, int baud);
// Time `bytes` characters take on the line.
int64_t frame_time_us(size_t bytes, int baud);
// The answer window after the end of a request.
int64_t earliest_answer_us(int baud);
int64_t latest_answer_us(int baud);

// The quick scan's time-out of a request of `request_bytes` that an
// acknowledge answers (SND_NKE, application reset, selection): the request on
// the line, the whole answer window, the answer's characters and the
// allowance, in whole milliseconds (rounded up), plus the remote scan's extra
// time-out `add_timeout`.
int quick_answer_timeout(size_t request_bytes, int baud, int add_timeout);

}  // namespace gatecraft::scan
