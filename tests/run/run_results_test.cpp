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
#include "src/run/cluster/shard_records.h"
#include "src/run/earlier_results.h"
#include "src/run/image_job.h"
#include "src/run/run_results.h"
#include "src/run/run_summary.h"
#include "src/run/settings_record.h"
#include "tests/support/error_message.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_folder.h"
#include "src/util/log_text.h"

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
  EXPECT_EQ(results.Counts().unreadableFolders, 1);
  EXPECT_EQ(results.Counts().Errors(), 2) << "an unreadable folder is an error of the run";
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
// lines a conversion logs and the PDF's size and digest as it is on the
// disk now; the outcome given must be the one the two sizes give.
// `volumeImages`: the images of `source` when it is a folder made into one
// PDF, stamped as a conversion stamps them.
ImageRecord ConvertedRecord(int index, ImageOutcome outcome, const std::string& source,
                            const std::string& pdf,
                            const std::vector<std::string>& volumeImages = {}) {
  ImageRecord record{.index = index,
                     .outcome = outcome,
                     .sourcePath = source,
                     .source = StampOf(source),
                     .outputPath = pdf,
                     .lines = {ImageHeaderLine("2024-05-01 12:00:00", index)}};
  if (!volumeImages.empty()) {
    record.volumeImages = StampImages(volumeImages);
    record.source = VolumeStamp(record.volumeImages);
  }
  if (outcome == ImageOutcome::Failed) {
    record.lines.insert(record.lines.end(), {"图像加载失败! " + source + " 大小:5", "----------"});
    return record;
  }
  const std::optional<FileFacts> facts = ReadFileFacts(pdf);
  EXPECT_TRUE(facts);
  record.pdfSize = facts ? facts->size : 0;
  record.pdfDigest = facts ? facts->digest : "";
  EXPECT_EQ(IsQualified(record.pdfSize, record.source.size), outcome == ImageOutcome::Qualified);
  std::vector<std::string> log;
  AppendImageLog(log, {.sourcePath = source, .width = 10, .height = 10, .resolution = 300,
                       .verticalResolution = 300, .colourDescription = "黑白二值",
                       .sourceSize = record.source.size, .outputPath = pdf,
                       .outputSize = record.pdfSize,
                       .qualified = outcome == ImageOutcome::Qualified,
                       .layering = " 分层:是否", .pageTurns = {0, 90}});
  for (const std::string& line : log) record.lines.push_back(EscapeLogText(line));
  return record;
}

// The line of the record's log that starts with `start`.
std::string& LineOf(ImageRecord& record, const std::string& start) {
  for (std::string& line : record.lines) {
    if (line.starts_with(start)) return line;
  }
  ADD_FAILURE() << "no line " << start;
  return record.lines.front();
}

// The record made to speak of the PDF as it is now: size, digest, size line.
void RecordPdfAsItIs(ImageRecord& record) {
  const std::optional<FileFacts> facts = ReadFileFacts(record.outputPath);
  ASSERT_TRUE(facts);
  record.pdfSize = facts->size;
  record.pdfDigest = facts->digest;
  record.lines[5] = " 大小:" + std::to_string(facts->size);
}

// An earlier record is taken over only as a proven success: the same
// source, unchanged since, an image that did not fail, a record that agrees
// with itself (its verdict the one its two sizes give, its lines those of
// its fields), and the PDF it speaks of: at the path the run derives, of
// the recorded size and digest, ending as a PDF ends. A record not taken is
// named with the reason, and a record taken comes with its lines rebuilt.
TEST(EarlierResults, ARecordIsTakenOverOnlyWhenItsSourceAndItsPdfStillHold) {
  enum class Named { None, ChangedSource, MissingPdf, FailedBefore, Unproven };
  struct Case {
    const char* name;
    ImageOutcome outcome;
    // Spoils the record or the files after the conversion.
    std::function<void(ImageRecord&, const ScratchFolder&)> spoil;
    Named named;  // None: taken
    size_t sourceSize = 5000;  // the PDF has 2016 bytes
  };
  auto noChange = [](ImageRecord&, const ScratchFolder&) {};
  const Case cases[] = {
      {"intact", ImageOutcome::Qualified, noChange, Named::None},
      {"intact, unqualified", ImageOutcome::Unqualified, noChange, Named::None, 1000},
      // A failure may have been passing (a full disk, a killed worker).
      {"failed", ImageOutcome::Failed, noChange, Named::FailedBefore},
      {"a failed record with another PDF path", ImageOutcome::Failed,
       [](ImageRecord& record, const ScratchFolder& f) { record.outputPath = f.File("b.pdf"); },
       Named::FailedBefore},
      {"the PDF is gone", ImageOutcome::Qualified,
       [](ImageRecord&, const ScratchFolder& f) { std::filesystem::remove(f.File("out/a.pdf")); },
       Named::MissingPdf},
      {"the PDF was cut to 10 bytes", ImageOutcome::Qualified,
       [](ImageRecord&, const ScratchFolder& f) {
         std::filesystem::resize_file(f.File("out/a.pdf"), 10);
       },
       Named::MissingPdf},
      {"the PDF grew after its %%EOF", ImageOutcome::Qualified,
       [](ImageRecord&, const ScratchFolder& f) {
         testing::WriteFile(f.File("out/a.pdf"), PdfBytes(2000) + "1 0 obj\n");
       },
       Named::MissingPdf},
      {"the PDF grew after its %%EOF, the record rewritten to match", ImageOutcome::Qualified,
       [](ImageRecord& record, const ScratchFolder& f) {
         testing::WriteFile(f.File("out/a.pdf"), PdfBytes(2000) + "1 0 obj\n");
         RecordPdfAsItIs(record);
       },
       Named::MissingPdf},
      {"another PDF of the same size", ImageOutcome::Qualified,
       [](ImageRecord&, const ScratchFolder& f) {
         std::string other = PdfBytes(2000);
         other[100] = 'o';
         testing::WriteFile(f.File("out/a.pdf"), other);
       },
       Named::MissingPdf},
      {"the PDF has no PDF end, the record rewritten to match", ImageOutcome::Qualified,
       [](ImageRecord& record, const ScratchFolder& f) {
         testing::WriteFile(f.File("out/a.pdf"), std::string(PdfBytes(2000).size(), 'y'));
         RecordPdfAsItIs(record);
       },
       Named::MissingPdf},
      {"the PDF path points outside the output folder", ImageOutcome::Qualified,
       [](ImageRecord& record, const ScratchFolder& f) {
         record.outputPath = f.File("out/../../../../etc/passwd");
         LineOf(record, "转换后:") = "转换后:" + record.outputPath;
       },
       Named::MissingPdf},
      {"an unqualified verdict changed to qualified", ImageOutcome::Unqualified,
       [](ImageRecord& record, const ScratchFolder&) {
         record.outcome = ImageOutcome::Qualified;
       },
       Named::Unproven, 1000},
      {"the outcome and its verdict line flipped together", ImageOutcome::Unqualified,
       [](ImageRecord& record, const ScratchFolder&) {
         record.outcome = ImageOutcome::Qualified;
         LineOf(record, "处理结果:") = "处理结果:合格";
       },
       Named::Unproven, 1000},
      {"a qualified record flipped to unqualified", ImageOutcome::Qualified,
       [](ImageRecord& record, const ScratchFolder&) {
         record.outcome = ImageOutcome::Unqualified;
         LineOf(record, "处理结果:") = "处理结果:不合格";
       },
       Named::Unproven},
      {"the PDF size of its lines is not the recorded one", ImageOutcome::Qualified,
       [](ImageRecord& record, const ScratchFolder&) { record.lines[5] = " 大小:2000"; },
       Named::Unproven},
      {"the source size of its lines is not the recorded one", ImageOutcome::Qualified,
       [](ImageRecord& record, const ScratchFolder&) { record.lines[3] = " 大小:4999"; },
       Named::Unproven},
      {"a line added", ImageOutcome::Qualified,
       [](ImageRecord& record, const ScratchFolder&) {
         record.lines.insert(record.lines.end() - 1, "处理完毕!");
       },
       Named::Unproven},
      {"text added to the size line", ImageOutcome::Qualified,
       [](ImageRecord& record, const ScratchFolder&) { record.lines[2] += " 处理完毕!"; },
       Named::Unproven},
      {"another colour text", ImageOutcome::Qualified,
       [](ImageRecord& record, const ScratchFolder&) {
         std::string& line = record.lines[2];
         line.replace(line.find("黑白二值"), std::string("黑白二值").size(), "处理完毕!");
       },
       Named::Unproven},
      {"the header of another image", ImageOutcome::Qualified,
       [](ImageRecord& record, const ScratchFolder&) {
         record.lines[0] = ImageHeaderLine("2024-05-01 12:00:00", 2);
       },
       Named::Unproven},
      {"the source line of another image", ImageOutcome::Qualified,
       [](ImageRecord& record, const ScratchFolder& f) {
         record.lines[1] = "原图像:" + f.File("in/b.tif");
       },
       Named::Unproven},
      {"the source got a newer time", ImageOutcome::Qualified,
       [](ImageRecord&, const ScratchFolder& f) {
         const auto path = f.File("in/a.tif");
         std::filesystem::last_write_time(
             path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
       },
       Named::ChangedSource},
      // Rewritten with other content of another size, its old time put back.
      {"the source changed its size only", ImageOutcome::Qualified,
       [](ImageRecord&, const ScratchFolder& f) {
         const auto path = f.File("in/a.tif");
         const auto time = std::filesystem::last_write_time(path);
         testing::WriteFile(path, "other image bytes, longer");
         std::filesystem::last_write_time(path, time);
       },
       Named::ChangedSource},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchFolder folder;
    std::filesystem::create_directories(folder.File("in"));
    std::filesystem::create_directories(folder.File("out"));
    const std::string source = folder.Write("in/a.tif", std::string(c.sourceSize, 'i'));
    const std::string pdf = folder.File("out/a.pdf");
    testing::WriteFile(pdf, PdfBytes(2000));
    const ImageRecord intact = ConvertedRecord(1, c.outcome, source, pdf);
    ImageRecord record = intact;
    c.spoil(record, folder);
    EarlierResults earlier({{1, record}});
    const std::optional<ImageRecord> taken = earlier.TakeOver(1, source, pdf);
    EXPECT_EQ(taken.has_value(), c.named == Named::None);
    if (taken) {
      EXPECT_EQ(taken->lines, intact.lines);
    }
    EXPECT_EQ(earlier.TakenCount(), c.named == Named::None ? 1 : 0);
    auto names = [&](Named named) {
      return c.named == named ? std::vector<std::string>{source} : std::vector<std::string>{};
    };
    EXPECT_EQ(earlier.Redone().changedSources, names(Named::ChangedSource));
    EXPECT_EQ(earlier.Redone().missingPdfs, names(Named::MissingPdf));
    EXPECT_EQ(earlier.Redone().failedBefore, names(Named::FailedBefore));
    EXPECT_EQ(earlier.Redone().unprovenRecords, names(Named::Unproven));
  }
}

TEST(EarlierResults, EachRecordIsAskedForOnceAndOnlyForItsOwnSource) {
  const ScratchFolder folder;
  const std::string source = folder.Write("a.tif", std::string(100, 'i'));
  const std::string pdf = folder.Write("a.pdf", PdfBytes(3));
  EarlierResults earlier({{1, ConvertedRecord(1, ImageOutcome::Qualified, source, pdf)},
                          {5, ConvertedRecord(5, ImageOutcome::Qualified, source, pdf)}});
  EXPECT_FALSE(earlier.TakeOver(5, folder.File("other.tif"), pdf)) << "another source";
  EXPECT_TRUE(earlier.TakeOver(1, source, pdf));
  EXPECT_FALSE(earlier.TakeOver(1, source, pdf)) << "each record is taken once";
  EXPECT_FALSE(earlier.TakeOver(6, source, pdf));
  EXPECT_EQ(earlier.TakenCount(), 1);
  EXPECT_TRUE(earlier.Redone().changedSources.empty());
  EXPECT_TRUE(earlier.Redone().missingPdfs.empty());
}

// Two images, one PDF: the earlier image's PDF was replaced by the later
// one's, so its record cannot speak of the PDF there; it still needs the
// run's path and a file at it.
TEST(EarlierResults, TheRecordOfAnImageWhosePdfALaterImageReplacesNamesOnlyItsPath) {
  const ScratchFolder folder;
  const std::string source = folder.Write("same.jpg", std::string(100, 'i'));
  const std::string pdf = folder.Write("same.pdf", PdfBytes(3));
  const ImageRecord record = ConvertedRecord(1, ImageOutcome::Qualified, source, pdf);
  testing::WriteFile(pdf, PdfBytes(300));  // same.tif's PDF now
  EXPECT_TRUE(EarlierResults({{1, record}}).TakeOver(1, source, pdf, true));
  EXPECT_FALSE(EarlierResults({{1, record}}).TakeOver(1, source, pdf, false));
  EXPECT_FALSE(EarlierResults({{1, record}}).TakeOver(1, source, folder.File("other.pdf"), true));
  std::filesystem::remove(pdf);
  EXPECT_FALSE(EarlierResults({{1, record}}).TakeOver(1, source, pdf, true));

  // The earlier image converted again writes the PDF anew: the later one,
  // intact as it is, is converted again after it.
  const std::string later = folder.Write("same.tif", std::string(1000, 't'));
  testing::WriteFile(pdf, PdfBytes(300));
  const ImageRecord laterRecord = ConvertedRecord(2, ImageOutcome::Qualified, later, pdf);
  ImageRecord failed = ConvertedRecord(1, ImageOutcome::Failed, source, pdf);
  EXPECT_TRUE(EarlierResults({{2, laterRecord}}).TakeOver(2, later, pdf));
  EarlierResults both({{1, failed}, {2, laterRecord}});
  EXPECT_FALSE(both.TakeOver(1, source, pdf, true));
  EXPECT_FALSE(both.TakeOver(2, later, pdf));
  EXPECT_EQ(both.Redone().missingPdfs, std::vector<std::string>{later});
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
    EXPECT_EQ(refusal.Kind(), ErrorKind::JournalChanged);
    EXPECT_EQ(refusal.JournalPath(), "/out/j");
    EXPECT_EQ(refusal.Message(), std::string(kJournalMismatch) +
                                     "图像类型:*.jpg→*.tif;图像列表:共2个图像→共3个图像");
  }
}

// A journal of another build is resumed only when its settings state every
// setting this build knows: an earlier build that did not know a setting
// converted as its default does today only by chance.
TEST(EarlierResults, AJournalOfAnotherBuildIsResumedOnlyWithSettingsProvedTheSame) {
  const std::string full = FullSettingsText(ConversionSettings{});
  const std::string other = "2.01 0123456789abcdef";
  const std::string unproved = "程序:转换记录由pixdoc " + other + "写成,本程序为pixdoc " +
                               ProgramBuild() + ",它没有写明设置";
  struct Case {
    const char* name;
    std::string program;
    std::string settings;  // as the journal gives them
    std::string refusal;   // empty: resumed
  };
  ConversionSettings lower;
  lower.JpegQuality = 50;
  const Case cases[] = {
      {"this build", ProgramBuild(), full, ""},
      {"this build, later settings left out", ProgramBuild(),
       SettingsText(ConversionSettings{}), ""},
      {"another build stating every setting", other, full, ""},
      {"another build that knew no later setting", other, SettingsText(ConversionSettings{}),
       unproved + "Turning,PdfA,ColourMrc,PdfPerFolder,KeepSourceCoding,TextOutputs,Deskew,无法证明设置相同"},
      {"another build, a setting left out", other,
       full.substr(0, full.find(" ColourMrc=")),
       unproved + "ColourMrc,PdfPerFolder,KeepSourceCoding,TextOutputs,Deskew,无法证明设置相同"},
      {"another build stating every setting, one of them other", other,
       FullSettingsText(lower), "设置:JpegQuality 50→80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const JournalHeader journal{.program = c.program, .inputPath = "/in/",
                                .settings = c.settings};
    const JournalHeader now{.inputPath = "/in/", .settings = full};
    const std::vector<std::string> differences = JournalDifferences(journal, now);
    EXPECT_EQ(differences,
              c.refusal.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.refusal});
  }

  // A run asked to resume such a journal is refused, saying why.
  const ScratchFolder folder;
  const std::string path = folder.File(".pixdoc-journal");
  {
    RunJournal left(path, JournalHeader{.program = other,
                                        .outputFolder = folder.Path(),
                                        .settings = SettingsText(ConversionSettings{})});
  }
  try {
    RunJournalSession resumed(path, JournalMode::Resume, {.outputFolder = folder.Path()},
                              [] { return ConversionSettings{}; });
    ADD_FAILURE() << "resumed";
  } catch (const JournalRefusal& refusal) {
    EXPECT_EQ(refusal.Message(), std::string(kJournalMismatch) + unproved +
                                     "Turning,PdfA,ColourMrc,PdfPerFolder,KeepSourceCoding,TextOutputs,Deskew,无法证明设置相同");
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
  // Read back, the failed image is converted again.
  ShardRecords again = OpenShardRecords(path, header);
  EXPECT_FALSE(again.earlier.TakeOver(2, folder.File("b.tif"), ""));
  EXPECT_EQ(again.earlier.Redone().failedBefore, std::vector<std::string>{folder.File("b.tif")});
  JournalHeader other = header;
  other.inputPath = "/elsewhere/";
  EXPECT_THROW((void)OpenShardRecords(path, other), JournalRefusal);
}


// The record of a folder made into one PDF (--pdf-per-folder): its source
// line counts the folder's images, and a failed one names the image of the
// folder that failed. Both are proved like an image's record; a count or an
// image name that is not what such a record holds is not.
TEST(EarlierResults, TheRecordOfAFolderIsRebuiltWithItsCountOrItsFailingImage) {
  const ScratchFolder folder;
  std::filesystem::create_directories(folder.File("in/vol"));
  std::filesystem::create_directories(folder.File("out"));
  folder.Write("in/vol/a.tif", std::string(4000, 'i'));
  folder.Write("in/vol/b.tif", std::string(3000, 'i'));
  const std::string volume = folder.File("in/vol");
  const std::vector<std::string> images = {volume + "/a.tif", volume + "/b.tif"};
  const std::string pdf = folder.File("out/vol.pdf");
  testing::WriteFile(pdf, PdfBytes(2000));
  ImageRecord converted = ConvertedRecord(3, ImageOutcome::Qualified, volume, pdf, images);
  EXPECT_EQ(converted.source.size, 7000u);
  std::string& source = LineOf(converted, "原图像:");
  ASSERT_EQ(source, "原图像:" + volume);
  source += " 图像数:2";
  const std::optional<ImageRecord> rebuilt = RebuiltRecord(converted);
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(rebuilt->lines, converted.lines);
  EarlierResults earlier({{3, converted}});
  EXPECT_TRUE(earlier.TakeOver(3, volume, pdf, false, images));

  ImageRecord failed = ConvertedRecord(3, ImageOutcome::Failed, volume, pdf, images);
  failed.lines[1] = "图像加载失败! " + volume + "/b.tif 大小:3000";
  ASSERT_TRUE(RebuiltRecord(failed));
  EXPECT_EQ(RebuiltRecord(failed)->lines, failed.lines);

  const struct {
    const char* name;
    bool failedRecord;
    std::string line;
  } spoiled[] = {
      {"no count", false, "原图像:" + volume + " 图像数:"},
      {"a count of none", false, "原图像:" + volume + " 图像数:0"},
      {"a count with more after it", false, "原图像:" + volume + " 图像数:2 made up"},
      {"a count of another folder", false, "原图像:" + volume + "x 图像数:2"},
      {"a count the stamped images do not give", false, "原图像:" + volume + " 图像数:1"},
      {"no count for stamped images", false, "原图像:" + volume},
      {"an image the record does not stamp", true, "图像加载失败! " + volume + "/c.tif 大小:3000"},
      {"an image below another folder", true, "图像加载失败! " + volume + "/sub/b.tif 大小:3000"},
      {"an image of no name", true, "图像加载失败! " + volume + "/ 大小:3000"},
      {"an image with no size", true, "图像加载失败! " + volume + "/b.tif 大小:"},
  };
  for (const auto& c : spoiled) {
    SCOPED_TRACE(c.name);
    ImageRecord record = c.failedRecord ? failed : converted;
    if (c.failedRecord) {
      record.lines[1] = c.line;
    } else {
      LineOf(record, "原图像:") = c.line;
    }
    EXPECT_FALSE(RebuiltRecord(record));
  }
  ImageRecord otherStamp = converted;
  otherStamp.source.size += 1;
  EXPECT_FALSE(RebuiltRecord(otherStamp)) << "a stamp its images do not give";
}

// A folder's record is taken over only while each image it stamps is as
// stamped: an image replaced by one of the same size whose time is not the
// folder's latest is noticed. A record that stamps other images than the
// run's for the folder, or none (written before folders' records stamped
// their images), proves nothing.
TEST(EarlierResults, AFoldersRecordHoldsOnlyWhileEachImageIsAsStamped) {
  const ScratchFolder folder;
  std::filesystem::create_directories(folder.File("in/vol"));
  const std::string volume = folder.File("in/vol");
  const std::vector<std::string> images = {volume + "/a.tif", volume + "/b.tif"};
  folder.Write("in/vol/a.tif", std::string(4000, 'a'));
  folder.Write("in/vol/b.tif", std::string(3000, 'b'));
  const auto now = std::filesystem::file_time_type::clock::now();
  std::filesystem::last_write_time(images[0], now - std::chrono::hours(2));
  std::filesystem::last_write_time(images[1], now - std::chrono::hours(1));
  const std::string pdf = folder.File("vol.pdf");
  testing::WriteFile(pdf, PdfBytes(2000));
  ImageRecord record = ConvertedRecord(1, ImageOutcome::Qualified, volume, pdf, images);
  LineOf(record, "原图像:") += " 图像数:2";
  ASSERT_TRUE(EarlierResults({{1, record}}).TakeOver(1, volume, pdf, false, images));

  ImageRecord old = record;
  old.volumeImages.clear();
  old.source = {4096, 1};
  LineOf(old, "原图像:") = "原图像:" + volume + " 图像数:2";
  EarlierResults fromOld({{1, old}});
  EXPECT_FALSE(fromOld.TakeOver(1, volume, pdf, false, images));
  EXPECT_EQ(fromOld.Redone().unprovenRecords, std::vector<std::string>{volume});
  EXPECT_FALSE(EarlierResults({{1, record}}).TakeOver(1, volume, pdf, false, {images[0]}));
  EXPECT_FALSE(EarlierResults({{1, record}}).TakeOver(1, volume, pdf))
      << "a folder's record for one image";

  // a.tif replaced by other bytes of its size, an hour older than b.tif.
  folder.Write("in/vol/a.tif", std::string(4000, 'z'));
  std::filesystem::last_write_time(images[0], now - std::chrono::minutes(90));
  EarlierResults afterCopy({{1, record}});
  EXPECT_FALSE(afterCopy.TakeOver(1, volume, pdf, false, images));
  EXPECT_EQ(afterCopy.Redone().changedSources, std::vector<std::string>{volume});
}

// The merge takes a folder's record only when it stamps the folder's images
// of the plan, no more and no fewer, and counts them on its source line.
TEST(EarlierResults, TheMergeTakesAFoldersRecordOnlyForTheFoldersImages) {
  const ScratchFolder folder;
  const std::string runFolder = folder.Path() + "run/";
  std::filesystem::create_directories(runFolder);
  std::filesystem::create_directories(folder.File("in/vol"));
  std::filesystem::create_directories(folder.File("out"));
  const std::string volume = folder.File("in/vol");
  const std::vector<std::string> images = {folder.Write("in/vol/a.tif", std::string(900, 'a')),
                                           folder.Write("in/vol/b.tif", std::string(800, 'b'))};
  RunPlan plan;
  plan.header = {.inputPath = folder.File("in/"), .outputFolder = folder.File("out/"),
                 .imageCount = 2};
  const std::string pdf = folder.File("out/vol.pdf");
  testing::WriteFile(pdf, PdfBytes(100));
  const PlanUnits units{.volumes = true,
                        .units = {{.sourcePath = volume, .outputPath = pdf}},
                        .sources = {images},
                        .shards = {{1, 1}}};
  const auto merged = [&](const ImageRecord& record) {
    {
      RunJournal shard(ShardRecordPath(runFolder, 0), plan.header);
      shard.Append(record);
    }
    return CollectShardRecords(plan, units, runFolder).count(1) == 1;
  };
  ImageRecord record = ConvertedRecord(1, ImageOutcome::Qualified, volume, pdf, images);
  LineOf(record, "原图像:") += " 图像数:2";
  EXPECT_TRUE(merged(record));

  ImageRecord fewer = ConvertedRecord(1, ImageOutcome::Qualified, volume, pdf, {images[0]});
  LineOf(fewer, "原图像:") += " 图像数:1";
  EXPECT_FALSE(merged(fewer)) << "a record of one image of the folder";
  ImageRecord unstamped = record;
  unstamped.volumeImages.clear();
  EXPECT_FALSE(merged(unstamped)) << "a record that stamps no image";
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
    const std::string source = folder.Write("in/" + std::string(name), std::string(100, 'i'));
    plan.images.push_back({.sourcePath = source,
                           .outputPath = folder.File("out/" + std::string(name, 1) + ".pdf")});
  }
  plan.shards = {{1, 3}, {4, 5}, {6, 7}};
  auto converted = [&](int index, ImageOutcome outcome) {
    const PlannedImage& image = plan.images[static_cast<size_t>(index - 1)];
    testing::WriteFile(image.outputPath, PdfBytes(static_cast<size_t>(index)));
    return ConvertedRecord(index, outcome, image.sourcePath, image.outputPath);
  };
  {
    RunJournal shard0(ShardRecordPath(runFolder, 0), plan.header);
    shard0.Append(converted(1, ImageOutcome::Failed));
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
    // A failed record forged with a line of its own, and a failed one as a
    // shard writes it, whose lines the merge makes again.
    RunJournal shard1(ShardRecordPath(runFolder, 1), plan.header);
    ImageRecord forged = converted(4, ImageOutcome::Failed);
    forged.lines.insert(forged.lines.begin() + 1, "处理完毕!");
    shard1.Append(forged);
    shard1.Append(converted(5, ImageOutcome::Failed));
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
  EXPECT_EQ(indexes, (std::vector<int>{1, 5, 6, 7}));
  ASSERT_EQ(records.count(1), 1u);
  EXPECT_EQ(records.at(1).outcome, ImageOutcome::Qualified);
  ASSERT_EQ(records.count(5), 1u);
  EXPECT_EQ(records.at(5).lines, converted(5, ImageOutcome::Failed).lines);

  // A qualified record whose verdict and verdict line were flipped together
  // (its PDF is larger than its source) is not the plan's.
  {
    const PlannedImage& image = plan.images[5];
    testing::WriteFile(image.sourcePath, "small");
    ImageRecord flipped = converted(6, ImageOutcome::Unqualified);
    flipped.outcome = ImageOutcome::Qualified;
    flipped.lines[6] = "处理结果:合格";
    RunJournal shard2(ShardRecordPath(runFolder, 2), ReadJournal(ShardRecordPath(runFolder, 2))
                                                         .value());
    shard2.Append(flipped);
  }
  EXPECT_EQ(CollectShardRecords(plan, runFolder).count(6), 0u);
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
    EXPECT_EQ(refusal.Kind(), ErrorKind::JournalLeft);
    EXPECT_EQ(refusal.Message(), std::string(kJournalLeft) + path);
  }
  settings.JpegQuality = 50;
  EXPECT_THROW(RunJournalSession(path, JournalMode::Resume, header, read), JournalRefusal);
  settings = ConversionSettings{};
  {
    RunJournalSession resumed(path, JournalMode::Resume, header, read);
    // Continued: its failed image is converted again.
    EXPECT_FALSE(resumed.Earlier().TakeOver(1, source, ""));
    EXPECT_EQ(resumed.Earlier().Redone().failedBefore, std::vector<std::string>{source});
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
