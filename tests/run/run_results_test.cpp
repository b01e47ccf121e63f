// The counting and the two logs of a run (run_results.h), and the takeover
// of an earlier attempt's records (earlier_results.h), on small files.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "src/image/image_log.h"
#include "src/run/earlier_results.h"
#include "src/run/run_results.h"
#include "src/run/run_summary.h"
#include "tests/support/error_message.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_folder.h"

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

// A PDF as a conversion leaves it: ends with "%%EOF" and a line end.
std::string PdfBytes(size_t size) {
  std::string bytes = "%PDF-1.4\n" + std::string(size, 'x') + "\n%%EOF\n";
  return bytes;
}

// The record of image `index` converted from `source` into `pdf`, with the
// lines a conversion logs (the PDF's size as it is on the disk now).
ImageRecord ConvertedRecord(int index, ImageOutcome outcome, const std::string& source,
                            const std::string& pdf) {
  ImageRecord record{.index = index,
                     .outcome = outcome,
                     .sourcePath = source,
                     .source = StampOf(source),
                     .outputPath = pdf,
                     .lines = {"2024-05-01 12:00:00 " + std::to_string(index) + ".* * *"}};
  if (outcome == ImageOutcome::Failed) {
    record.lines.insert(record.lines.end(), {"图像加载失败! " + source + " 大小:5", "----------"});
    return record;
  }
  std::vector<std::string> log;
  AppendImageLog(log, {.sourcePath = source, .width = 10, .height = 10, .resolution = 300,
                       .verticalResolution = 300, .colourDescription = "黑白",
                       .sourceSize = StampOf(source).size, .outputPath = pdf,
                       .outputSize = StampOf(pdf).size,
                       .qualified = outcome == ImageOutcome::Qualified});
  record.lines.insert(record.lines.end(), log.begin(), log.end());
  return record;
}

// An earlier record is taken over only for the same source, unchanged since,
// with the PDF it speaks of: at the path the run derives, of the recorded
// size, ending as a PDF ends (a failed image has none to look for). A record
// not taken for its PDF is named, as a changed source is.
TEST(EarlierResults, ARecordIsTakenOverOnlyWhenItsSourceAndItsPdfStillHold) {
  struct Case {
    const char* name;
    ImageOutcome outcome;
    // Spoils the record or the files after the conversion.
    std::function<void(ImageRecord&, const ScratchFolder&)> spoil;
    bool taken;
    bool changedSource;  // else, when not taken, its PDF is named
  };
  const Case cases[] = {
      {"intact", ImageOutcome::Qualified, [](ImageRecord&, const ScratchFolder&) {}, true, false},
      {"intact, unqualified", ImageOutcome::Unqualified,
       [](ImageRecord&, const ScratchFolder&) {}, true, false},
      {"failed: no PDF to look for", ImageOutcome::Failed,
       [](ImageRecord&, const ScratchFolder& f) { std::filesystem::remove(f.File("out/a.pdf")); },
       true, false},
      {"the PDF is gone", ImageOutcome::Qualified,
       [](ImageRecord&, const ScratchFolder& f) { std::filesystem::remove(f.File("out/a.pdf")); },
       false, false},
      {"the PDF was cut to 10 bytes", ImageOutcome::Qualified,
       [](ImageRecord&, const ScratchFolder& f) {
         std::filesystem::resize_file(f.File("out/a.pdf"), 10);
       },
       false, false},
      {"the PDF has its size but no PDF end", ImageOutcome::Qualified,
       [](ImageRecord&, const ScratchFolder& f) {
         testing::WriteFile(f.File("out/a.pdf"), std::string(PdfBytes(2000).size(), 'y'));
       },
       false, false},
      {"the PDF path points outside the output folder", ImageOutcome::Qualified,
       [](ImageRecord& record, const ScratchFolder& f) {
         record.outputPath = f.File("out/../../../../etc/passwd");
       },
       false, false},
      {"a failed record with another PDF path", ImageOutcome::Failed,
       [](ImageRecord& record, const ScratchFolder& f) { record.outputPath = f.File("b.pdf"); },
       false, false},
      {"an unqualified verdict changed to qualified", ImageOutcome::Unqualified,
       [](ImageRecord& record, const ScratchFolder&) {
         record.outcome = ImageOutcome::Qualified;
       },
       false, false},
      {"the source got a newer time", ImageOutcome::Qualified,
       [](ImageRecord&, const ScratchFolder& f) {
         const auto path = f.File("in/a.tif");
         std::filesystem::last_write_time(
             path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
       },
       false, true},
      // Rewritten with other content of another size, its old time put back.
      {"the source changed its size only", ImageOutcome::Qualified,
       [](ImageRecord&, const ScratchFolder& f) {
         const auto path = f.File("in/a.tif");
         const auto time = std::filesystem::last_write_time(path);
         testing::WriteFile(path, "other image bytes, longer");
         std::filesystem::last_write_time(path, time);
       },
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchFolder folder;
    std::filesystem::create_directories(folder.File("in"));
    std::filesystem::create_directories(folder.File("out"));
    const std::string source = folder.Write("in/a.tif", std::string(5000, 'i'));
    const std::string pdf = folder.File("out/a.pdf");
    testing::WriteFile(pdf, PdfBytes(2000));
    ImageRecord record = ConvertedRecord(1, c.outcome, source, pdf);
    c.spoil(record, folder);
    EarlierResults earlier({{1, record}});
    EXPECT_EQ(earlier.TakeOver(1, source, pdf).has_value(), c.taken);
    EXPECT_EQ(earlier.TakenCount(), c.taken ? 1 : 0);
    const std::vector<std::string> named = {source};
    EXPECT_EQ(earlier.ChangedSources(), c.changedSource ? named : std::vector<std::string>{});
    EXPECT_EQ(earlier.MissingPdfs(),
              !c.taken && !c.changedSource ? named : std::vector<std::string>{});
  }
}

TEST(EarlierResults, EachRecordIsAskedForOnceAndOnlyForItsOwnSource) {
  const ScratchFolder folder;
  const std::string source = folder.Write("a.tif", "image bytes");
  const std::string pdf = folder.Write("a.pdf", PdfBytes(3));
  EarlierResults earlier({{1, ConvertedRecord(1, ImageOutcome::Qualified, source, pdf)},
                          {5, ConvertedRecord(5, ImageOutcome::Qualified, source, pdf)}});
  EXPECT_FALSE(earlier.TakeOver(5, folder.File("other.tif"), pdf)) << "another source";
  EXPECT_TRUE(earlier.TakeOver(1, source, pdf));
  EXPECT_FALSE(earlier.TakeOver(1, source, pdf)) << "each record is taken once";
  EXPECT_FALSE(earlier.TakeOver(6, source, pdf));
  EXPECT_EQ(earlier.TakenCount(), 1);
  EXPECT_TRUE(earlier.ChangedSources().empty());
  EXPECT_TRUE(earlier.MissingPdfs().empty());
}

// Two images, one PDF: the earlier image's PDF was replaced by the later
// one's, so its record cannot speak of the PDF there; it still needs the
// run's path and a file at it.
TEST(EarlierResults, TheRecordOfAnImageWhosePdfALaterImageReplacesNamesOnlyItsPath) {
  const ScratchFolder folder;
  const std::string source = folder.Write("same.jpg", "image bytes");
  const std::string pdf = folder.Write("same.pdf", PdfBytes(3));
  const ImageRecord record = ConvertedRecord(1, ImageOutcome::Qualified, source, pdf);
  testing::WriteFile(pdf, PdfBytes(300));  // same.tif's PDF now
  EXPECT_TRUE(EarlierResults({{1, record}}).TakeOver(1, source, pdf, true));
  EXPECT_FALSE(EarlierResults({{1, record}}).TakeOver(1, source, pdf, false));
  EXPECT_FALSE(EarlierResults({{1, record}}).TakeOver(1, source, folder.File("other.pdf"), true));
  std::filesystem::remove(pdf);
  EXPECT_FALSE(EarlierResults({{1, record}}).TakeOver(1, source, pdf, true));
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
  EXPECT_TRUE(again.earlier.TakeOver(2, folder.File("b.tif"), ""));
  JournalHeader other = header;
  other.inputPath = "/elsewhere/";
  EXPECT_THROW((void)OpenShardRecords(path, other), JournalRefusal);
}


// The merge takes a shard's record only for an image of that shard's range,
// for the plan's source and PDF path, with the PDF there as recorded (unless
// a later image replaced it: two images, one PDF); of two records for one
// image the later counts.
TEST(EarlierResults, TheMergeTakesOnlyRecordsThatBelongToTheirShard) {
  const ScratchFolder folder;
  const std::string runFolder = folder.Path() + "run/";
  std::filesystem::create_directories(runFolder);
  std::filesystem::create_directories(folder.File("in"));
  std::filesystem::create_directories(folder.File("out"));
  RunPlan plan;
  plan.header = {.inputPath = folder.File("in/"), .outputFolder = folder.File("out/"),
                 .imageCount = 7};
  for (const char* name : {"a.tif", "b.tif", "c.tif", "d.tif", "e.tif", "f.jpg", "f.tif"}) {
    const std::string source = folder.Write("in/" + std::string(name), name);
    plan.images.push_back({.sourcePath = source,
                           .outputPath = folder.File("out/" + std::string(name, 1) + ".pdf")});
  }
  plan.shards = {{1, 3}, {4, 5}, {6, 7}};  // shard 1 never ran
  auto converted = [&](int index, ImageOutcome outcome) {
    const PlannedImage& image = plan.images[static_cast<size_t>(index - 1)];
    testing::WriteFile(image.outputPath, PdfBytes(static_cast<size_t>(index)));
    return ConvertedRecord(index, outcome, image.sourcePath, image.outputPath);
  };
  {
    RunJournal shard0(ShardRecordPath(runFolder, 0), plan.header);
    shard0.Append(converted(1, ImageOutcome::Unqualified));
    shard0.Append(converted(1, ImageOutcome::Qualified));  // converted again: this one counts
    ImageRecord elsewhere = converted(2, ImageOutcome::Qualified);
    elsewhere.outputPath = folder.File("out/../escaped.pdf");
    shard0.Append(elsewhere);
    shard0.Append(converted(3, ImageOutcome::Qualified));
    // An image of shard 1, with a made-up log line.
    ImageRecord foreign = converted(4, ImageOutcome::Qualified);
    foreign.lines[0] = "2024-05-01 12:00:00 4.* * * made up";
    shard0.Append(foreign);
  }
  {
    RunJournal shard2(ShardRecordPath(runFolder, 2), plan.header);
    shard2.Append(converted(6, ImageOutcome::Qualified));
    shard2.Append(converted(7, ImageOutcome::Qualified));  // replaces f.pdf
  }
  std::filesystem::resize_file(plan.images[2].outputPath, 4);  // image 3's PDF cut short

  const std::map<int, ImageRecord> records = CollectShardRecords(plan, runFolder);
  std::vector<int> indexes;
  for (const auto& [index, record] : records) indexes.push_back(index);
  EXPECT_EQ(indexes, (std::vector<int>{1, 6, 7}));
  ASSERT_EQ(records.count(1), 1u);
  EXPECT_EQ(records.at(1).outcome, ImageOutcome::Qualified);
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
    EXPECT_TRUE(resumed.Earlier().TakeOver(1, source, ""));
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
    EXPECT_FALSE(replaced.Earlier().TakeOver(1, source, ""));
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
