/*
 * Tests the run report, in which FormatReportLine writes each record as one JSON object ending in
 * a newline and ParseReport or ReadReport reads records back from text or from a file. Converted
 * builds a full record that the cases then adjust, and ExpectSame compares what was read with what
 * was written, field by field. The cases cover every file state, the JSON field names, paths that
 * are not UTF-8 kept in hex fields, cut or foreign lines that the reader passes over, and
 * TReportWriter appending so that each record can be read as soon as it is written.
 */
#include "batch/RunReport.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TempDir.h"

namespace ratemill {
namespace {

// Sets every field, format included, so a round trip checks them all; cases change only the fields
// they are about.
TReportRecord Converted(const std::string& source, const std::string& output) {
  TReportRecord record;
  record.Source = source;
  record.Output = output;
  record.State = TFileState::Done;
  record.ExitCode = 0;
  record.Seconds = 1.25;
  record.Format = TWavFormat{48000, 24, 2};
  return record;
}

// Format presence is asserted first, so the dereferences below run only when both records carry
// one.
void ExpectSame(const TReportRecord& read, const TReportRecord& written) {
  EXPECT_EQ(read.Source, written.Source);
  EXPECT_EQ(read.Output, written.Output);
  EXPECT_EQ(read.State, written.State);
  EXPECT_EQ(read.Reason, written.Reason);
  EXPECT_EQ(read.ExitCode, written.ExitCode);
  EXPECT_DOUBLE_EQ(read.Seconds, written.Seconds);
  ASSERT_EQ(read.Format.has_value(), written.Format.has_value());
  if (written.Format) {
    EXPECT_EQ(read.Format->SampleRate, written.Format->SampleRate);
    EXPECT_EQ(read.Format->BitsPerSample, written.Format->BitsPerSample);
    EXPECT_EQ(read.Format->Channels, written.Format->Channels);
  }
}

// Each state, with and without a converter and an output, survives the
// trip through a line and back.
TEST(RunReport, EveryKindOfRecordReadsBackAsWritten) {
  std::vector<TReportRecord> records;
  records.push_back(Converted("/in/a.wav", "/out/a_48-24.wav"));
  TReportRecord failed = Converted("/in/b.wav", "/out/b_48-24.wav");
  failed.State = TFileState::Failed;
  failed.Reason = "the converter ended with exit code 255";
  failed.ExitCode = 255;
  // A record without a format must also read back without one, as ExpectSame checks.
  failed.Format.reset();
  records.push_back(failed);
  TReportRecord skipped;
  skipped.Source = "/in/c.wav";
  skipped.Output = "/out/c_48-24.wav";
  skipped.State = TFileState::Skipped;
  skipped.Reason = "the output exists";
  records.push_back(skipped);
  TReportRecord cancelled;
  // The quote and line break must be escaped in the JSON, or the record would no longer fit on one
  // line.
  cancelled.Source = "/in/d \"quoted\"\n.wav";
  cancelled.State = TFileState::Cancelled;
  records.push_back(cancelled);

  std::string text;
  for (const TReportRecord& record : records) text += FormatReportLine(record);
  const std::vector<TReportRecord> read = ParseReport(text);
  ASSERT_EQ(read.size(), records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    ExpectSame(read[i], records[i]);
  }
}

// A line is plain JSON with the documented fields, so other tools read it.
TEST(RunReport, LineIsOneJsonObjectWithTheDocumentedFields) {
  const std::string line = FormatReportLine(Converted("/in/ä.wav", "/out/ä_48-24.wav"));
  ASSERT_EQ(line.back(), '\n');
  // The terminating newline is the only one, so no record spans two lines and a reader can split
  // the text on newlines.
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  const nlohmann::json object = nlohmann::json::parse(line);
  EXPECT_EQ(object["source"], "/in/ä.wav");
  EXPECT_EQ(object["output"], "/out/ä_48-24.wav");
  EXPECT_EQ(object["state"], "converted");
  EXPECT_EQ(object["exit_code"], 0);
  EXPECT_EQ(object["rate"], 48000);
  EXPECT_EQ(object["bits"], 24);
  EXPECT_EQ(object["channels"], 2);
  EXPECT_FALSE(object.contains("source_hex")) << "valid UTF-8 needs no bytes beside it";
}

// A name that is no UTF-8 (Latin-1 "ä" as one byte, a lone continuation
// byte) keeps its exact bytes in the hex field and reads back exactly.
TEST(RunReport, PathThatIsNoUtf8KeepsItsExactBytes) {
  const std::string source = std::string("/in/caf\xE9-\x80.wav");
  const std::string output = std::string("/out/caf\xE9-\x80_48-24.wav");
  const std::string line = FormatReportLine(Converted(source, output));
  const nlohmann::json object = nlohmann::json::parse(line);
  // The hex field spells each byte of the source as two lowercase digits, including bytes that are
  // no valid UTF-8.
  EXPECT_EQ(object["source_hex"], "2f696e2f636166e92d802e776176");
  EXPECT_TRUE(object.contains("output_hex"));
  const std::vector<TReportRecord> read = ParseReport(line);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].Source, source);
  EXPECT_EQ(read[0].Output, output);
}

// What a killed run or a hand-edited file leaves: the whole records are read,
// the rest passed over.
TEST(RunReport, ReaderPassesOverCutAndForeignLines) {
  const std::string first = FormatReportLine(Converted("/in/a.wav", "/out/a.wav"));
  const std::string second = FormatReportLine(Converted("/in/b.wav", "/out/b.wav"));
  const struct {
    const char* Name;
    std::string Text;
    std::vector<std::string> Sources;
  } cases[] = {
      {"last line cut off", first + second.substr(0, second.size() / 2), {"/in/a.wav"}},
      {"last line without its end", first + second.substr(0, second.size() - 1), {"/in/a.wav"}},
      {"blank and foreign lines",
       "\n" + first + "not json\n[1,2]\n{\"state\":\"converted\"}\n" + second,
       {"/in/a.wav", "/in/b.wav"}},
      {"unknown state", "{\"source\":\"/x.wav\",\"state\":\"exploded\"}\n" + first, {"/in/a.wav"}},
      {"bad hex falls back on the text",
       "{\"source\":\"/t.wav\",\"source_hex\":\"zz\",\"state\":\"failed\"}\n",
       {"/t.wav"}},
      {"empty", "", {}},
  };
  // Only sources are compared: a cut line, a last line without its newline, text that is no
  // object, an object without a source and an unknown state each yield no record, while the
  // neighbouring whole lines still count.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> sources;
    for (const TReportRecord& record : ParseReport(c.Text)) sources.push_back(record.Source);
    EXPECT_EQ(sources, c.Sources);
  }
}

// The writer adds to an existing report and each record is in the file as
// soon as `Write` returns, before the writer goes.
TEST(RunReport, WriterAppendsAndEachRecordIsOnDiskAtOnce) {
  test::TTempDir dir;
  const std::string path = dir / "report.jsonl";
  // An older record is already in the file, so reading back two records proves the writer appends
  // rather than truncating.
  test::WriteFile(path, FormatReportLine(Converted("/in/old.wav", "/out/old.wav")));
  TReportWriter writer(path);
  writer.Write(Converted("/in/a.wav", "/out/a.wav"));
  // The writer is still alive here, so the record has to be in the file already, not held back
  // until the writer goes.
  std::vector<TReportRecord> read = ReadReport(path);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].Source, "/in/old.wav");
  EXPECT_EQ(read[1].Source, "/in/a.wav");
  writer.Write(Converted("/in/b.wav", "/out/b.wav"));
  EXPECT_EQ(ReadReport(path).size(), 3u);
}

TEST(RunReport, MissingFileHasNoRecordsAndUnwritableFolderThrows) {
  test::TTempDir dir;
  // A missing report reads as no records rather than as an error.
  EXPECT_TRUE(ReadReport(dir / "none.jsonl").empty());
  // The writer is built but never used, so the throw comes from construction itself, when the
  // folder is missing.
  EXPECT_THROW(TReportWriter(dir / "no-such-folder/report.jsonl"), std::exception);
}

}  // namespace
}  // namespace ratemill
