/*
 * Carries a source's metadata chunks over to a resampled output. CarryMetadata reads each chunk
 * the parsed source info lists and leaves out padding and stale chunks. Known chunk types go
 * through a rewrite that moves their frame positions from the old rate to the new one with
 * RescalePosition. The bodies are joined, each behind a fresh 8-byte header, into one string that
 * can be appended after the output's data, and three name lists record what was carried, dropped
 * or copied unchanged. The bext, cue, adtl and smpl rewrites patch little-endian fields at fixed
 * offsets, while iXML is edited by plain text search for element tags rather than by an XML
 * parser.
 */
#include "wav/WavMetadata.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <set>

namespace ratemill::wav {

namespace {

// A chunk larger than this is not held in memory to be carried: real tags
// and marker lists stay far below it, and a size stated by a broken file
// must not decide how much is allocated.
constexpr std::uint64_t kMaxCarriedChunk = 64u << 20;

// Offsets into a bext body: the 64-bit time reference at 338, and the coding history, which runs
// from 602 to the chunk's end.
constexpr std::size_t kBextTimeReference = 338;
constexpr std::size_t kBextCodingHistory = 602;

// Ids are compared exactly, so case matters, which is why both "JUNK" and "junk" are listed.
const std::set<std::string> kStaleChunks = {"fact", "PEAK", "levl", "JUNK", "junk", "FLLR", "PAD ", "pad ", "r64m"};

// Saturates instead of wrapping, so an oversized result becomes 0xFFFFFFFF rather than a small,
// wrong number.
std::uint32_t Clamp32(std::uint64_t value) {
  return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(value);
}

unsigned char* Bytes(std::string& s, std::size_t offset) { return reinterpret_cast<unsigned char*>(s.data() + offset); }

// A field that would run past the body is left alone. The result is clamped to 32 bits: a position
// of 3,000,000,000 at 44100 to 96000 gives about 6.53e9, which is stored as 0xFFFFFFFF.
void Rescale32At(std::string& body, std::size_t offset, const TRateChange& change) {
  if (offset + 4 > body.size()) return;
  Put32(Bytes(body, offset), Clamp32(RescalePosition(Get32(Bytes(body, offset)), change.From, change.To)));
}

// Text for the M= field of a coding history line: 1 gives "mono", 2 gives "stereo", and 6 gives
// "6ch".
std::string ChannelText(std::uint16_t channels) {
  if (channels == 1) return "mono";
  if (channels == 2) return "stereo";
  return std::to_string(channels) + "ch";
}

// The element `<tag>value</tag>` found from `from` on: where its value
// starts and ends; npos when there is none.
std::pair<std::size_t, std::size_t> FindElement(const std::string& xml, const std::string& tag, std::size_t from) {
  const std::string open = "<" + tag + ">";
  const std::string close = "</" + tag + ">";
  const std::size_t start = xml.find(open, from);
  // A missing opening or closing tag gives npos in both halves, and callers test only the first.
  if (start == std::string::npos) return {std::string::npos, std::string::npos};
  const std::size_t value = start + open.size();
  const std::size_t end = xml.find(close, value);
  if (end == std::string::npos) return {std::string::npos, std::string::npos};
  return {value, end};
}

// Accepts only a whole, non-empty run of decimal digits once surrounding whitespace is trimmed. "
// 48000 " parses, while "48k", "-1", a blank text, or a value past 2^64−1 (from_chars reports it
// out of range) all fail and leave the pair untouched.
bool ParseNumber(const std::string& text, std::uint64_t& value) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  const auto [last, error] = std::from_chars(text.data() + begin, text.data() + end, value);
  return error == std::errc() && last == text.data() + end && begin < end;
}

// Every `<tag>` element's value replaced by what `rewrite` makes of it.
void ReplaceAll(std::string& xml, const std::string& tag,
                const std::function<std::string(const std::string&)>& rewrite) {
  std::size_t from = 0;
  for (;;) {
    const auto [value, end] = FindElement(xml, tag, from);
    if (value == std::string::npos) return;
    const std::string replaced = rewrite(xml.substr(value, end - value));
    xml.replace(value, end - value, replaced);
    // The search resumes after the inserted text, so a replacement is never scanned again and the
    // loop cannot run on forever.
    from = value + replaced.size();
  }
}

// Where every `<tag>` element's value stands, in file order.
std::vector<std::pair<std::size_t, std::size_t>> FindAll(const std::string& xml, const std::string& tag) {
  std::vector<std::pair<std::size_t, std::size_t>> found;
  for (std::size_t from = 0;;) {
    const auto at = FindElement(xml, tag, from);
    if (at.first == std::string::npos) return found;
    found.push_back(at);
    // The next search starts at this element's closing tag, so elements are found in file order
    // and none is counted twice.
    from = at.second;
  }
}

// A 64-bit frame count split into two elements (`low`, `high`), the n-th of
// each taken together, rescaled from `from` to `to`. A pair that is no
// number is left as it is.
void RescaleSplit(std::string& xml, const std::string& low, const std::string& high, std::uint32_t from,
                  std::uint32_t to) {
  // Low and high elements are paired only by their order in the text. A low with no high at the
  // same index is read with a high of 0, and only the low is written back. High elements beyond
  // the number of lows are ignored.
  const auto lows = FindAll(xml, low);
  const auto highs = FindAll(xml, high);
  struct TEdit {
    std::size_t At, Length;
    std::string Text;
  };
  std::vector<TEdit> edits;
  for (std::size_t i = 0; i < lows.size(); ++i) {
    const bool haveHigh = i < highs.size();
    std::uint64_t lowValue = 0;
    std::uint64_t highValue = 0;
    // A pair is skipped if either part is not a number or does not fit in 32 bits; the other pairs
    // are still rescaled.
    if (!ParseNumber(xml.substr(lows[i].first, lows[i].second - lows[i].first), lowValue) ||
        (haveHigh && !ParseNumber(xml.substr(highs[i].first, highs[i].second - highs[i].first), highValue)) ||
        lowValue > 0xFFFFFFFFu || highValue > 0xFFFFFFFFu)
      continue;
    // Example: low 0 and high 1 make 2^32 frames. At 48000 to 96000 this becomes 2^33, which is
    // written back as low 0 and high 2.
    const std::uint64_t frames = RescalePosition(highValue << 32 | lowValue, from, to);
    // Edits are collected first and applied afterwards, because each replacement can change the
    // text's length and would shift the offsets that FindAll returned.
    edits.push_back({lows[i].first, lows[i].second - lows[i].first, std::to_string(frames & 0xFFFFFFFFu)});
    if (haveHigh) edits.push_back({highs[i].first, highs[i].second - highs[i].first, std::to_string(frames >> 32)});
  }
  // From the end, so that each edit leaves the places of those before it.
  std::sort(edits.begin(), edits.end(), [](const TEdit& a, const TEdit& b) { return a.At > b.At; });
  for (const TEdit& edit : edits) xml.replace(edit.At, edit.Length, edit.Text);
}

// An 8-byte chunk header: the 4-character id followed by the little-endian size, saturated to 32
// bits.
std::string ChunkHeader(const std::string& id, std::uint64_t size) {
  std::string head = id;
  Append32(head, Clamp32(size));
  return head;
}

}  // namespace

// Adding from/2 before the integer division rounds half up. For example, 3 frames at 48000 to
// 44100 gives (132300+24000)/48000 = 3. The bound keeps position*to from overflowing. Positions
// beyond it go through long double and saturate at 2^64−1.
std::uint64_t RescalePosition(std::uint64_t position, std::uint32_t from, std::uint32_t to) {
  // A rate of 0 would divide by zero, so the position is returned unchanged. An equal rate is the
  // identity.
  if (from == 0 || from == to) return position;
  if (position <= std::numeric_limits<std::uint64_t>::max() / (to + 1ull)) return (position * to + from / 2) / from;
  const long double scaled = std::round(static_cast<long double>(position) * to / from);
  return scaled >= 18446744073709551615.0L ? std::numeric_limits<std::uint64_t>::max()
                                           : static_cast<std::uint64_t>(scaled);
}

std::string RewriteBext(std::string body, const TRateChange& change) {
  // The 64-bit time reference needs the body to reach 346 bytes.
  if (body.size() >= kBextTimeReference + 8) {
    const std::uint64_t reference = Get64(Bytes(body, kBextTimeReference));
    Put64(Bytes(body, kBextTimeReference), RescalePosition(reference, change.From, change.To));
  }
  // A body shorter than 602 bytes has no coding history area and gets no new entry.
  if (body.size() >= kBextCodingHistory) {
    // The history is text that writers often end with NULs; the new line
    // follows its last character.
    std::size_t end = body.size();
    while (end > kBextCodingHistory && body[end - 1] == '\0') --end;
    body.resize(end);
    // A history that exists but does not end in a newline gets CRLF first, so that the new entry
    // stands on its own line. An empty history gets no CRLF. Example entry:
    // "A=PCM,F=96000,W=24,M=stereo,T=Ratemill\r\n".
    if (end > kBextCodingHistory && body[end - 1] != '\n') body += "\r\n";
    body += "A=PCM,F=" + std::to_string(change.To) + ",W=" + std::to_string(change.Bits) +
            ",M=" + ChannelText(change.Channels) + ",T=Ratemill\r\n";
  }
  return body;
}

std::string RewriteIxml(std::string body, const TRateChange& change) {
  // The order matters. The time stamp's own rate is read before every TIMESTAMP_SAMPLE_RATE is
  // overwritten with the new rate; the other order would rescale from To to To, which changes
  // nothing.
  RescaleSplit(body, "BWF_TIME_REFERENCE_LOW", "BWF_TIME_REFERENCE_HIGH", change.From, change.To);
  // The time stamp counts at its own rate, which need not be the file's.
  std::uint32_t stampRate = change.From;
  if (const auto at = FindElement(body, "TIMESTAMP_SAMPLE_RATE", 0); at.first != std::string::npos) {
    std::uint64_t value = 0;
    // Only a rate between 1 and 2^32−1 is used. Otherwise the time stamp is taken to count at the
    // file's old rate.
    if (ParseNumber(body.substr(at.first, at.second - at.first), value) && value > 0 && value <= 0xFFFFFFFFu)
      stampRate = static_cast<std::uint32_t>(value);
  }
  RescaleSplit(body, "TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO", "TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI", stampRate,
               change.To);
  ReplaceAll(body, "TIMESTAMP_SAMPLE_RATE", [&](const std::string&) { return std::to_string(change.To); });
  RescaleSplit(body, "SYNC_POINT_LOW", "SYNC_POINT_HIGH", change.From, change.To);
  ReplaceAll(body, "FILE_SAMPLE_RATE", [&](const std::string&) { return std::to_string(change.To); });
  ReplaceAll(body, "AUDIO_BIT_DEPTH", [&](const std::string&) { return std::to_string(change.Bits); });
  return body;
}

// A cue body is a 32-bit count followed by 24-byte cue points. Each point's position (+4) and
// sample offset (+20) are rescaled.
std::string RewriteCue(std::string body, const TRateChange& change) {
  if (body.size() < 4) return body;
  const std::uint64_t count = Get32(Bytes(body, 0));
  // Stops at the stated count or at the body's end, whichever comes first, so a count larger than
  // the body reads nothing past it.
  for (std::uint64_t i = 0; i < count && 4 + 24 * (i + 1) <= body.size(); ++i) {
    const std::size_t point = static_cast<std::size_t>(4 + 24 * i);
    Rescale32At(body, point + 4, change);
    Rescale32At(body, point + 20, change);
  }
  return body;
}

// Skips the 4-byte list type and walks the sub-chunks. Each ltxt sub-chunk has the sample length
// at +4 in its body, and that length is rescaled.
std::string RewriteAdtl(std::string body, const TRateChange& change) {
  std::size_t offset = 4;
  while (offset + 8 <= body.size()) {
    const std::uint64_t size = Get32(Bytes(body, offset + 4));
    const std::size_t sub = offset + 8;
    // A sub-chunk whose stated size overruns the body ends the walk, and everything from there on
    // is kept as it is.
    if (size > body.size() - sub) break;
    if (body.compare(offset, 4, "ltxt") == 0 && size >= 8) Rescale32At(body, sub + 4, change);
    // Sub-chunks of odd size are followed by a pad byte, which is skipped.
    offset = static_cast<std::size_t>(sub + size + (size & 1u));
  }
  return body;
}

std::string RewriteSmpl(std::string body, const TRateChange& change) {
  // The sample period in nanoseconds, rounded: 48000 gives (1e9+24000)/48000 = 20833.
  if (body.size() >= 12 && change.To != 0)
    Put32(Bytes(body, 8), static_cast<std::uint32_t>((1000000000ull + change.To / 2) / change.To));
  if (body.size() < 36) return body;
  // The loop count is at 28. The 24-byte loop records start at 36, and each loop's start (+8) and
  // end (+12) are rescaled.
  const std::uint64_t loops = Get32(Bytes(body, 28));
  for (std::uint64_t i = 0; i < loops && 36 + 24 * (i + 1) <= body.size(); ++i) {
    const std::size_t loop = static_cast<std::size_t>(36 + 24 * i);
    Rescale32At(body, loop + 8, change);
    Rescale32At(body, loop + 12, change);
  }
  return body;
}

TCarriedMetadata CarryMetadata(IByteSource& source, const TWavInfo& info, const TRateChange& change) {
  TCarriedMetadata carried;
  for (const TChunk& chunk : info.Chunks) {
    std::string name = chunk.Id;
    if (kStaleChunks.count(chunk.Id) != 0) {
      carried.Dropped.push_back(name);
      continue;
    }
    // The chunk is left out and named "(too large)" before any memory is allocated for it.
    if (chunk.Size > kMaxCarriedChunk || chunk.Size > 0xFFFFFFF0u) {
      carried.Dropped.push_back(name + " (too large)");
      continue;
    }
    std::string body(static_cast<std::size_t>(chunk.Size), '\0');
    // A short read drops the chunk rather than carrying a partly zeroed body.
    if (source.ReadAt(chunk.Offset, body.data(), body.size()) != body.size()) {
      carried.Dropped.push_back(name + " (unreadable)");
      continue;
    }
    bool known = true;
    if (chunk.Id == "bext") {
      body = RewriteBext(std::move(body), change);
    } else if (chunk.Id == "iXML") {
      body = RewriteIxml(std::move(body), change);
    } else if (chunk.Id == "cue ") {
      body = RewriteCue(std::move(body), change);
    } else if (chunk.Id == "smpl") {
      body = RewriteSmpl(std::move(body), change);
    } else if (chunk.Id == "LIST" && body.size() >= 4) {
      const std::string type = body.substr(0, 4);
      name += "/" + type;
      if (type == "adtl") {
        body = RewriteAdtl(std::move(body), change);
      } else {
        // An INFO list is copied unchanged but counted as carried. A list of any other type is
        // counted as unknown.
        known = type == "INFO";
      }
    } else if (chunk.Id != "id3 " && chunk.Id != "ID3 ") {
      known = false;
    }
    (known ? carried.Carried : carried.Unknown).push_back(name);
    // The size comes from the rewritten body, which for bext can differ from the source's size.
    carried.Chunks += ChunkHeader(chunk.Id, body.size());
    carried.Chunks += body;
    // An odd-sized body is followed by a pad byte, so that the next header starts on an even
    // offset.
    if (body.size() & 1u) carried.Chunks.push_back('\0');
  }
  return carried;
}

}  // namespace ratemill::wav
