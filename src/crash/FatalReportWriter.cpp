/*
 * Writes the text of a crash report through a TFatalSink, whose Text, Number and Time all end in
 * its Bytes. BeginFatalReport writes the marker, time, prepared header and error type, up to the
 * message. WriteIndentedSettings appends the settings file, and AnnounceFatalReport tells standard
 * error where the report is. NoteTerminateAndAbort keeps the terminate reason in a fixed buffer
 * before aborting, so that the abort's report can read it through TerminateNote.
 */
#include "crash/FatalReportWriter.h"

#include <cstdlib>
#include <cstring>
#include <exception>

#include "crash/CrashReport.h"
#include "crash/SystemFacts.h"
#include "platform/ErrorHandling.h"

namespace ratemill::crash {
namespace {

// Set by the terminate handler before it aborts, read by the report of the
// abort that follows.
char gTerminateNote[2048];

}  // namespace

void TFatalSink::Text(const char* text) const { Bytes(text, std::strlen(text)); }

// FormatNumber returns the count of digits it put into the stack buffer, and exactly that many are
// written.
void TFatalSink::Number(unsigned long long value, unsigned base, int minDigits) const {
  char text[32];
  Bytes(text, FormatNumber(text, value, base, minDigits));
}

// Writes the form YYYY-MM-DD hh:mm:ss UTC, with the year padded to four digits and each other
// field to two.
void TFatalSink::Time(long long secondsSinceEpoch) const {
  const TUtcFields t = SplitUtcTime(secondsSinceEpoch);
  Number(static_cast<unsigned long long>(t.Year), 10, 4);
  Text("-");
  Number(static_cast<unsigned long long>(t.Month), 10, 2);
  Text("-");
  Number(static_cast<unsigned long long>(t.Day), 10, 2);
  Text(" ");
  Number(static_cast<unsigned long long>(t.Hour), 10, 2);
  Text(":");
  Number(static_cast<unsigned long long>(t.Minute), 10, 2);
  Text(":");
  Number(static_cast<unsigned long long>(t.Second), 10, 2);
  Text(" UTC");
}

void BeginFatalReport(const TFatalSink& sink, long long secondsSinceEpoch, const char* header, const char* type) {
  sink.Text(kReportMarker);
  sink.Text("\nZeit: ");
  sink.Time(secondsSinceEpoch);
  sink.Text("\n");
  // The header already ends in a newline, as FatalReportHeader builds it.
  sink.Text(header);
  sink.Text("Fehlertyp: ");
  sink.Text(type);
  // The line stays open, because the caller writes the message next.
  sink.Text("\nMeldung: ");
}

void AnnounceFatalReport(const TFatalSink& errorOutput, const char* type, const char* pendingFile) {
  errorOutput.Text("Ratemill: abgestürzt (");
  errorOutput.Text(type);
  errorOutput.Text("), Bericht in ");
  errorOutput.Text(pendingFile);
  errorOutput.Text("\n");
}

void WriteIndentedSettings(const TFatalSink& sink, TFatalRead read, void* source) {
  if (source == nullptr) {
    sink.Text("Einstellungsdatei: (keine)\n");
    return;
  }
  sink.Text("Einstellungsdatei:\n");
  char buffer[4096];
  bool lineStart = true;
  // lineStart carries over between reads, so a line split across two chunks is indented once. For
  // example, "a\nb" is written as "  a\n  b" and then gets a closing newline.
  for (;;) {
    const long n = read(source, buffer, sizeof buffer);
    // A read error or the end of the file ends the section.
    if (n <= 0) break;
    std::size_t from = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
      if (lineStart) {
        sink.Bytes(buffer + from, i - from);
        sink.Text("  ");
        from = i;
        lineStart = false;
      }
      if (buffer[i] == '\n') lineStart = true;
    }
    sink.Bytes(buffer + from, static_cast<std::size_t>(n) - from);
  }
  // A last line without a newline gets one here. An empty file adds nothing after the heading.
  if (!lineStart) sink.Text("\n");
}

std::string FatalReportHeader(const TFatalReportSetup& setup) {
  // An empty field is shown as "-".
  const auto orDash = [](const std::string& text) { return text.empty() ? std::string("-") : text; };
  return "Programmversion: " + orDash(setup.Version) + "\n" + "Betriebssystem: " + orDash(setup.OperatingSystem) +
         "\n" + "Qt-Version: " + orDash(setup.ToolkitVersion) + "\n";
}

const char* TerminateNote() { return gTerminateNote; }

void NoteTerminateAndAbort() {
  std::string note = "std::terminate wurde aufgerufen";
  if (const std::exception_ptr error = std::current_exception()) {
    note += ": " + ExceptionTypeName(error) + ": " + platform::ErrorMessage(error);
  }
  // The note is cut to the buffer's size less one, so that the terminating zero always fits.
  const std::size_t size = note.size() < sizeof gTerminateNote - 1 ? note.size() : sizeof gTerminateNote - 1;
  std::memcpy(gTerminateNote, note.data(), size);
  gTerminateNote[size] = '\0';
  std::abort();
}

template <typename TChar>
const TChar* KeepForever(const std::basic_string<TChar>& text) {
  // The copy is never freed and includes the terminating zero, so a handler can read it at any
  // time.
  auto* copy = new TChar[text.size() + 1];
  std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(TChar));
  return copy;
}

template const char* KeepForever(const std::string& text);
template const wchar_t* KeepForever(const std::wstring& text);

}  // namespace ratemill::crash
