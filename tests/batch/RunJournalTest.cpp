// A run's journal: what a program that ended during a run leaves, and what
// the next start makes of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "batch/RunJournal.h"
#include "platform/FileSystem.h"

namespace ratemill {
namespace {

TReportRecord Record(const std::string& source, TFileState state) {
  TReportRecord record;
  record.Source = source;
  record.Output = source + ".out";
  record.State = state;
  return record;
}

std::vector<std::string> Paths(const std::vector<TSourceEntry>& sources) {
  std::vector<std::string> paths;
  for (const TSourceEntry& source : sources) paths.push_back(source.Path);
  return paths;
}

// Names that are no UTF-8, hold line breaks or quotes come back byte for byte.
TEST(RunJournal, HeaderKeepsEverySourceAndRootExactly) {
  const std::vector<TSourceEntry> sources = {
      {"/in/\xff\xfe/a.wav", "/in/\xff\xfe/"}, {"/in/line\nbreak \"q\".wav", "/in/"}, {"/in/\xef\xbf\xbd.wav", "/in/"}};
  const std::string line = FormatJournalHeader(sources);
  ASSERT_EQ(line.find('\n'), line.size() - 1);
  const auto back = ParseJournalHeader(line.substr(0, line.size() - 1));
  ASSERT_TRUE(back.has_value());
  ASSERT_EQ(back->size(), sources.size());
  for (std::size_t i = 0; i < sources.size(); ++i) {
    EXPECT_EQ((*back)[i].Path, sources[i].Path);
    EXPECT_EQ((*back)[i].Root, sources[i].Root);
  }
  EXPECT_FALSE(ParseJournalHeader(FormatReportLine(Record("/a.wav", TFileState::Done))).has_value());
  EXPECT_FALSE(ParseJournalHeader("{\"journal\":2,\"sources\":[]}").has_value());
  EXPECT_FALSE(ParseJournalHeader("{\"journal\":1,\"sources\":[[\"zz\",\"\"]]}").has_value());
}

// What is left: every source without a record of a converted or skipped
// file; a source listed twice needs two such records; a record cut off by
// the kill counts for nothing.
TEST(RunJournal, RemainingSourcesOfAKilledRun) {
  const std::vector<TSourceEntry> sources = {{"/a.wav", "/"}, {"/b.wav", "/"}, {"/a.wav", "/"},
                                             {"/c.wav", "/"}, {"/d.wav", "/"}, {"/e.wav", "/"}};
  const std::string cut = FormatReportLine(Record("/e.wav", TFileState::Done));
  const std::string text = FormatJournalHeader(sources) + FormatReportLine(Record("/a.wav", TFileState::Done)) +
                           FormatReportLine(Record("/b.wav", TFileState::Failed)) +
                           FormatReportLine(Record("/c.wav", TFileState::Skipped)) +
                           FormatReportLine(Record("/d.wav", TFileState::Cancelled)) + cut.substr(0, cut.size() / 2);
  const auto run = UnfinishedRunOf(text);
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->Sources, 6u);
  EXPECT_EQ(Paths(run->Remaining), (std::vector<std::string>{"/b.wav", "/a.wav", "/d.wav", "/e.wav"}));

  // A header cut off by the kill is no journal at all.
  const std::string header = FormatJournalHeader(sources);
  EXPECT_FALSE(UnfinishedRunOf(header.substr(0, header.size() - 1)).has_value());
}

TEST(RunJournal, AJournalOnDiskFromStartToRemoval) {
  test::TTempDir log;
  const std::vector<TSourceEntry> sources = {{"/m/x.wav", "/m/"}, {"/m/y.wav", "/m/"}};
  {
    TRunJournal journal(log.Path(), sources, 1765600000, 42);
    EXPECT_EQ(journal.Path(), log / "run-1765600000-42.jsonl");
    EXPECT_EQ(journal.SettingsPath(), log / "run-1765600000-42.ini");
    test::WriteFile(journal.SettingsPath(), "[Einstellungen]\n");
    journal.Write(Record("/m/x.wav", TFileState::Done));
    // The object goes as a killed program's would: the files stay.
  }
  test::WriteFile(log / "notes.txt", "not a journal");
  std::vector<TUnfinishedRun> runs = FindUnfinishedRuns(log.Path());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].JournalPath, log / "run-1765600000-42.jsonl");
  EXPECT_EQ(runs[0].SettingsPath, log / "run-1765600000-42.ini");
  EXPECT_EQ(Paths(runs[0].Remaining), std::vector<std::string>{"/m/y.wav"});

  TRunJournal finished(log.Path(), sources, 1765600001, 42);
  finished.Remove();
  EXPECT_FALSE(std::filesystem::exists(finished.Path()));
  EXPECT_FALSE(std::filesystem::exists(finished.SettingsPath()));
  EXPECT_TRUE(std::filesystem::exists(log / "notes.txt"));
}

// Journals of runs that have nothing left, and files that only look like
// journals, go when the next start looks; what is left is offered oldest
// first.
TEST(RunJournal, FindingUnfinishedRunsClearsTheRest) {
  test::TTempDir log;
  const std::vector<TSourceEntry> one = {{"/m/x.wav", "/m/"}};
  { TRunJournal journal(log.Path(), one, 1765600300, 1); }
  {
    TRunJournal done(log.Path(), one, 1765600200, 1);
    done.Write(Record("/m/x.wav", TFileState::Done));
  }
  { TRunJournal older(log.Path(), one, 1765600100, 1); }
  test::WriteFile(log / "run-broken-1.jsonl", "{\"journal\":1,\"sour");
  const std::vector<TUnfinishedRun> runs = FindUnfinishedRuns(log.Path());
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].JournalPath, log / "run-1765600100-1.jsonl");
  EXPECT_EQ(runs[1].JournalPath, log / "run-1765600300-1.jsonl");
  EXPECT_FALSE(std::filesystem::exists(log / "run-1765600200-1.jsonl"));
  EXPECT_FALSE(std::filesystem::exists(log / "run-broken-1.jsonl"));
}

TEST(RunJournal, PruningKeepsTheNewest) {
  test::TTempDir log;
  for (int i = 0; i < 25; ++i) {
    TRunJournal journal(log.Path(), {{"/m/x.wav", "/m/"}}, 1765600000 + i, 7);
    test::WriteFile(journal.SettingsPath(), "");
  }
  PruneJournals(log.Path(), kKeptJournals);
  const std::vector<std::string> kept = JournalFiles(log.Path());
  ASSERT_EQ(kept.size(), kKeptJournals);
  EXPECT_EQ(kept.front(), log / "run-1765600005-7.jsonl");
  EXPECT_EQ(kept.back(), log / "run-1765600024-7.jsonl");
  EXPECT_FALSE(std::filesystem::exists(log / "run-1765600004-7.ini"));
  EXPECT_TRUE(std::filesystem::exists(log / "run-1765600005-7.ini"));
}

}  // namespace
}  // namespace ratemill
