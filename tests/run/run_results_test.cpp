// The counting and the two logs of a run (run_results.h), and the takeover
// of an earlier attempt's records (earlier_results.h), on small files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run/earlier_results.h"
#include "run/run_results.h"
#include "run/run_summary.h"
#include "error_message.h"
#include "file_contents.h"
#include "scratch_folder.h"

namespace pixdoc {
namespace {

using testing::ScratchFolder;

ImageRecord Record(int index, ImageOutcome outcome) {
  return {.index = index, .outcome = outcome, .lines = {"image " + std::to_string(index)}};
}

std::vector<std::string> WithoutStamps(std::vector<std::string> lines) {
  for (std::string& line : lines) {
    if (line.size() > 20 && line[4] == '-' && line[13] == ':') line = "TS" + line.substr(19);
  }
  return lines;
}

TEST(RunResults, TheLogsHaveTheHeaderTheRecordsInTheirLogAndTheSummary) {
  const ScratchFolder folder;
  LogLinesInMemory logs;
  RunResults results(logs);
  results.WriteHeader(false, "/in/", "/out/", {{"/in/locked/", "Permission denied"}});
  results.WriteImageCount(3);
  results.WriteWarnings({"警告:w"});
  results.Add(Record(1, ImageOutcome::Qualified));
  results.Add(Record(2, ImageOutcome::Failed));
  results.Add(Record(3, ImageOutcome::Unqualified));
  EXPECT_EQ(results.Counts().done, 3);
  EXPECT_EQ(results.Counts().qualified, 1);
  EXPECT_EQ(results.Counts().failed, 1);
  EXPECT_EQ(results.Counts().unqualified, 1);
  EXPECT_EQ(results.UnreadableFolderCount(), 1);
  EXPECT_EQ(results.ErrorCount(), 2) << "an unreadable folder is an error of the run";
  EXPECT_EQ(results.SummarySuffix(), "其中有2个错误,其中有1个不合格");
  const SavedLogs saved = results.Close(SummaryText(false, 3, results.SummarySuffix()),
                                        folder.Path());
  EXPECT_TRUE(saved.failures.empty());
  EXPECT_EQ(saved.qualifiedPath, folder.File(kQualifiedLogFileName));
  const std::vector<std::string> qualified = {"处理目录:/in/", "输出目录:/out/", "共3个图像",
                                              "警告:w", "image 1",
                                              "TS 处理完毕!其中有2个错误,其中有1个不合格"};
  const std::vector<std::string> unqualified = {"TS 目录读取失败!/in/locked/ Permission denied",
                                                "----------", "image 2", "image 3"};
  EXPECT_EQ(WithoutStamps(logs.Lines(RunLog::Qualified)), qualified);
  EXPECT_EQ(WithoutStamps(logs.Lines(RunLog::Unqualified)), unqualified);
  EXPECT_EQ(testing::ReadFile(saved.unqualifiedPath),
            logs.Lines(RunLog::Unqualified)[0] + "\r\n----------\r\nimage 2\r\nimage 3\r\n");
}

TEST(RunResults, NamesFromTheDiskStayOneLineAndALogThatCannotBeSavedIsNamed) {
  const ScratchFolder folder;
  LogLinesInMemory logs;
  RunResults results(logs);
  results.WriteHeader(true, "/in/a\nb.tif", "/out/", {});
  EXPECT_EQ(logs.Lines(RunLog::Qualified)[0], "处理文件:/in/a\\nb.tif");
  const SavedLogs saved = results.Close("处理完毕!", folder.File("missing/"));
  EXPECT_TRUE(saved.qualifiedPath.empty());
  EXPECT_TRUE(saved.unqualifiedPath.empty());
  EXPECT_EQ(saved.failures.size(), 2u);
}

TEST(RunResults, TheSummaryOfAnInterruptedRunCountsWhatWasDone) {
  EXPECT_EQ(SummaryText(false, 5, ""), "处理完毕!");
  EXPECT_EQ(SummaryText(false, 5, "其中有1个不合格"), "处理完毕!其中有1个不合格");
  EXPECT_EQ(SummaryText(true, 2, ""), "处理中断!已处理2个图像");
  EXPECT_EQ(SummaryText(true, 2, "其中有1个错误"), "处理中断!已处理2个图像,其中有1个错误");
}

// An earlier record is taken over only for the same source, unchanged
// since, with its PDF still there (a failed image has none to look for).
TEST(EarlierResults, ARecordIsTakenOverOnlyWhenItStillHolds) {
  const ScratchFolder folder;
  const std::string source = folder.Write("a.tif", "image bytes");
  const std::string pdf = folder.Write("a.pdf", "pdf bytes");
  auto record = [&](int index, ImageOutcome outcome, const std::string& output) {
    ImageRecord made = Record(index, outcome);
    made.sourcePath = source;
    made.source = StampOf(source);
    made.outputPath = output;
    return made;
  };
  ImageRecord changed = record(4, ImageOutcome::Qualified, pdf);
  changed.source.size += 1;
  EarlierResults earlier({{1, record(1, ImageOutcome::Qualified, pdf)},
                          {2, record(2, ImageOutcome::Qualified, folder.File("gone.pdf"))},
                          {3, record(3, ImageOutcome::Failed, folder.File("gone.pdf"))},
                          {4, changed},
                          {5, record(5, ImageOutcome::Unqualified, pdf)}});
  EXPECT_TRUE(earlier.TakeOver(1, source));
  EXPECT_FALSE(earlier.TakeOver(2, source)) << "its PDF is gone";
  EXPECT_TRUE(earlier.TakeOver(3, source)) << "a failed image has no PDF";
  EXPECT_FALSE(earlier.TakeOver(4, source)) << "the source changed";
  EXPECT_FALSE(earlier.TakeOver(5, folder.File("other.tif"))) << "another source";
  EXPECT_FALSE(earlier.TakeOver(1, source)) << "each record is taken once";
  EXPECT_FALSE(earlier.TakeOver(6, source));
  EXPECT_EQ(earlier.TakenCount(), 2);
  EXPECT_EQ(earlier.ChangedSources(), std::vector<std::string>{source});
}

TEST(EarlierResults, ARecordFileOfAnotherRunIsRefusedNamingEachDifference) {
  JournalHeader left{.inputPath = "/in/", .outputFolder = "/out/", .masks = "*.jpg",
                     .imageCount = 2, .listDigest = "aa"};
  JournalHeader now = left;
  EXPECT_EQ(testing::MessageOf([&] { RefuseOtherRun(left, now, "/out/j"); }), "(no error)");
  now.masks = "*.tif";
  now.imageCount = 3;
  try {
    RefuseOtherRun(left, now, "/out/j");
    ADD_FAILURE() << "not refused";
  } catch (const JournalRefusal& refusal) {
    EXPECT_EQ(refusal.WhatKind(), JournalRefusal::Kind::Changed);
    EXPECT_EQ(refusal.JournalPath(), "/out/j");
    EXPECT_EQ(refusal.Message(), std::string(kJournalMismatch) +
                                     "图像类型:*.jpg→*.tif;图像列表:共2个图像→共3个图像");
  }
}

TEST(EarlierResults, AShardRecordFileIsContinuedWithWhatItHolds) {
  const ScratchFolder folder;
  const std::string path = folder.File("shard-0.records");
  const JournalHeader header{.inputPath = "/in/", .outputFolder = "/out/", .imageCount = 2};
  {
    ShardRecords records = OpenShardRecords(path, header);
    EXPECT_EQ(records.earlier.TakenCount(), 0);
    ImageRecord failed = Record(2, ImageOutcome::Failed);
    failed.sourcePath = folder.File("b.tif");
    records.file->Append(failed);
  }
  ShardRecords again = OpenShardRecords(path, header);
  EXPECT_TRUE(again.earlier.TakeOver(2, folder.File("b.tif")));
  JournalHeader other = header;
  other.inputPath = "/elsewhere/";
  EXPECT_THROW((void)OpenShardRecords(path, other), JournalRefusal);
}


// The journal of a run on one machine through its modes.
TEST(EarlierResults, ARunsJournalIsRefusedReplacedOrContinuedAndKeptOnlyWhenInterrupted) {
  const ScratchFolder folder;
  const std::string path = folder.File(".pixdoc-journal");
  const std::string source = folder.Write("a.tif", "image");
  const JournalHeader header{.inputPath = folder.Path(), .outputFolder = folder.Path(),
                             .imageCount = 1, .listDigest = ImageListDigest({source})};
  ConversionSettings settings;
  auto read = [&] { return settings; };
  ImageRecord failed = Record(1, ImageOutcome::Failed);
  failed.sourcePath = source;
  failed.source = StampOf(source);
  {
    RunJournalSession first(path, JournalMode::Refuse, header, read);
    EXPECT_FALSE(ReadJournal(path)) << "nothing is written before an image starts";
    first.ImageStarting(settings);
    first.Append(failed);
    EXPECT_EQ(first.Close(true), path);
  }
  ASSERT_TRUE(ReadJournal(path));
  try {
    RunJournalSession refused(path, JournalMode::Refuse, header, read);
    ADD_FAILURE() << "a journal left was not refused";
  } catch (const JournalRefusal& refusal) {
    EXPECT_EQ(refusal.WhatKind(), JournalRefusal::Kind::Left);
    EXPECT_EQ(refusal.Message(), std::string(kJournalLeft) + path);
  }
  settings.JpegQuality = 50;
  EXPECT_THROW(RunJournalSession(path, JournalMode::Resume, header, read), JournalRefusal);
  settings = ConversionSettings{};
  {
    RunJournalSession resumed(path, JournalMode::Resume, header, read);
    EXPECT_TRUE(resumed.Earlier().TakeOver(1, source));
    EXPECT_EQ(resumed.Close(false), "");
  }
  EXPECT_FALSE(ReadJournal(path)) << "a run that ended removes its journal";
  {
    RunJournalSession first(path, JournalMode::Refuse, header, read);
    first.ImageStarting(settings);
    EXPECT_EQ(first.Close(true), path);
  }
  {
    RunJournalSession replaced(path, JournalMode::Replace, header, read);
    EXPECT_FALSE(ReadJournal(path)) << "the journal left is of no use to a new run";
    EXPECT_FALSE(replaced.Earlier().TakeOver(1, source));
  }
}

TEST(EarlierResults, AJournalHeaderLeftHalfWrittenByAKilledRunIsRemoved) {
  const ScratchFolder folder;
  const std::string path = folder.File(".pixdoc-journal");
  const std::string cut = folder.Write(".pixdoc-journal.Op2CKU", "pixdoc-journal\t1\ninp");
  const std::string other = folder.Write(".pixdoc-journal.notours", "x");
  const std::string image = folder.Write("a.pixdoc-journal.Op2CKU", "x");
  RunJournalSession session(path, JournalMode::Refuse, {.outputFolder = folder.Path()},
                            [] { return ConversionSettings{}; });
  EXPECT_FALSE(std::filesystem::exists(cut));
  EXPECT_TRUE(std::filesystem::exists(other));
  EXPECT_TRUE(std::filesystem::exists(image));
}

}  // namespace
}  // namespace pixdoc
