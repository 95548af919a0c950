/*
 * Writes and reads run reports as JSON Lines. `FormatReportLine` turns a `TReportRecord` into one
 * ordered object per line. Each path is written as text, with a hex copy beside it when its bytes
 * are not valid UTF-8. `ParseReport` splits text at line ends, and `RecordOfLine` rebuilds a
 * record from each line, preferring the hex copy and dropping lines that lack a source or a final
 * state. `HexOf` and `BytesOfHex` are shared with the run journal's header, and `TReportWriter`
 * appends whole records to a file that may already hold some.
 */
#include "batch/RunReport.h"

#include <nlohmann/json.hpp>

#include "platform/AppendFile.h"
#include "platform/FileSystem.h"

namespace ratemill {

namespace {

// Ordered, so that each line reads source, output, state ... as documented.
using json = nlohmann::ordered_json;

// Lower-case only, so `HexOf` always writes lower-case; `BytesOfHex` accepts either case.
constexpr const char* kHexDigits = "0123456789abcdef";

// True when `text` is well-formed UTF-8: no stray continuation bytes, no
// overlong forms, no surrogates, nothing past U+10FFFF.
bool IsValidUtf8(const std::string& text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char c = *p;
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (c < 0x80) {
      ++p;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      code = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      code = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      code = c & 0x07u;
    } else {
      // A lone continuation byte (80–BF) or a lead F5–FF fails here.
      return false;
    }
    // A sequence cut off by the end of the text is invalid.
    if (static_cast<std::size_t>(end - p) < length) return false;
    for (std::size_t i = 1; i < length; ++i) {
      // Each following byte must have the form 10xxxxxx and adds six bits to the code point.
      if ((p[i] & 0xC0u) != 0x80u) return false;
      code = code << 6 | (p[i] & 0x3Fu);
    }
    // Rejects overlong forms, values above U+10FFFF and surrogates: E0 80 80 decodes to 0, below
    // 0x800, and ED A0 80 decodes to D800, a surrogate.
    if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || code > 0x10FFFF ||
        (code >= 0xD800 && code <= 0xDFFF))
      return false;
    p += length;
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A path as text, with its exact bytes beside it where the text cannot hold them.
void PutPath(json& object, const char* name, const std::string& path) {
  object[name] = path;
  // The `_hex` field is written only for invalid text, so most lines carry the path just once.
  if (!IsValidUtf8(path)) object[std::string(name) + "_hex"] = HexOf(path);
}

std::optional<std::string> TakePath(const json& object, const char* name) {
  if (const auto hex = object.find(std::string(name) + "_hex"); hex != object.end() && hex->is_string()) {
    // Hex that does not decode falls back to the text field.
    if (auto bytes = BytesOfHex(hex->get<std::string>())) return bytes;
  }
  const auto text = object.find(name);
  if (text == object.end() || !text->is_string()) return std::nullopt;
  return text->get<std::string>();
}

std::optional<TFileState> StateOfName(const std::string& name) {
  // Only the four final states are accepted, so a line naming "waiting" or "running" is no record.
  for (TFileState state : {TFileState::Done, TFileState::Failed, TFileState::Skipped, TFileState::Cancelled}) {
    if (name == ReportStateName(state)) return state;
  }
  return std::nullopt;
}

std::optional<TReportRecord> RecordOfLine(const std::string& line) {
  const json object = json::parse(line, nullptr, false);
  if (object.is_discarded() || !object.is_object()) return std::nullopt;
  TReportRecord record;
  const auto source = TakePath(object, "source");
  const auto state = object.find("state");
  if (!source || state == object.end() || !state->is_string()) return std::nullopt;
  const auto stateValue = StateOfName(state->get<std::string>());
  if (!stateValue) return std::nullopt;
  record.Source = *source;
  record.State = *stateValue;
  // A missing output gives an empty path.
  record.Output = TakePath(object, "output").value_or("");
  if (const auto reason = object.find("reason"); reason != object.end() && reason->is_string())
    record.Reason = reason->get<std::string>();
  // A null exit code fails `is_number_integer`, so `ExitCode` stays empty.
  if (const auto code = object.find("exit_code"); code != object.end() && code->is_number_integer())
    record.ExitCode = code->get<std::int64_t>();
  if (const auto seconds = object.find("seconds"); seconds != object.end() && seconds->is_number())
    record.Seconds = seconds->get<double>();
  const auto rate = object.find("rate");
  const auto bits = object.find("bits");
  // A format is kept only when both rate and bits are integers; channels is read only when
  // present.
  if (rate != object.end() && rate->is_number_integer() && bits != object.end() && bits->is_number_integer()) {
    TWavFormat format;
    format.SampleRate = rate->get<std::int32_t>();
    format.BitsPerSample = bits->get<std::uint16_t>();
    if (const auto channels = object.find("channels"); channels != object.end() && channels->is_number_integer())
      format.Channels = channels->get<std::uint16_t>();
    record.Format = format;
  }
  return record;
}

}  // namespace

std::string HexOf(const std::string& bytes) {
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    // High nibble first, so byte 0xA5 becomes "a5".
    hex += kHexDigits[c >> 4];
    hex += kHexDigits[c & 0x0Fu];
  }
  return hex;
}

std::optional<std::string> BytesOfHex(const std::string& hex) {
  // An odd length cannot be pairs of digits.
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexValue(hex[i]);
    const int low = HexValue(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // "4F" gives 4 << 4 | 15 = 0x4F.
    bytes += static_cast<char>(high << 4 | low);
  }
  return bytes;
}

const char* ReportStateName(TFileState state) {
  switch (state) {
    case TFileState::Done: return "converted";
    case TFileState::Failed: return "failed";
    case TFileState::Skipped: return "skipped";
    case TFileState::Cancelled: return "cancelled";
    case TFileState::Waiting: return "waiting";
    case TFileState::Running: return "running";
  }
  // Reached only for a value outside the enumerators.
  return "unknown";
}

std::string FormatReportLine(const TReportRecord& record) {
  json object = json::object();
  PutPath(object, "source", record.Source);
  PutPath(object, "output", record.Output);
  object["state"] = ReportStateName(record.State);
  object["reason"] = record.Reason;
  // A missing exit code or format is written as null rather than left out, so every line has the
  // same fields.
  object["exit_code"] = record.ExitCode ? json(*record.ExitCode) : json(nullptr);
  object["seconds"] = record.Seconds;
  if (record.Format) {
    object["rate"] = record.Format->SampleRate;
    object["bits"] = record.Format->BitsPerSample;
    object["channels"] = record.Format->Channels;
  } else {
    object["rate"] = nullptr;
    object["bits"] = nullptr;
    object["channels"] = nullptr;
  }
  // Invalid UTF-8 in a text (the paths, a converter's reason) becomes U+FFFD
  // instead of stopping the run; the paths' exact bytes are in the hex fields.
  return object.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

std::vector<TReportRecord> ParseReport(const std::string& text) {
  std::vector<TReportRecord> records;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    // Text after the last line end is a record whose write was cut off.
    if (end == std::string::npos) break;
    // A line that is no record is skipped, and the lines after it are still read.
    if (auto record = RecordOfLine(text.substr(start, end - start))) records.push_back(std::move(*record));
    start = end + 1;
  }
  return records;
}

std::vector<TReportRecord> ReadReport(const std::string& path) {
  const std::optional<std::string> text = platform::ReadWholeFile(path);
  // An empty read means there is no file, which gives no records.
  return text ? ParseReport(*text) : std::vector<TReportRecord>{};
}

TReportWriter::TReportWriter(const std::string& path) : FFile(std::make_unique<platform::TAppendFile>(path)) {
  // A run killed or a disk filled in the middle of a record leaves half a
  // line; the next record starts on a line of its own, or it would be lost
  // with that half when the report is read.
  if (FFile->EndsMidLine()) FFile->Append("\n");
}

TReportWriter::~TReportWriter() = default;

// Each record goes out in a single `Append`.
void TReportWriter::Write(const TReportRecord& record) { FFile->Append(FormatReportLine(record)); }

}  // namespace ratemill
