// The readers of a run's stored files: the journal (and a shard's record
// file, which has its form), the plan, and the record lines in both. Each is
// read back from what its writer wrote, cut short, and spoiled, without
// starting a process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "src/run/cluster/run_plan.h"
#include "src/run/cluster/shard_records.h"
#include "src/run/earlier_results.h"
#include "src/run/image_job.h"
#include "src/run/image_record.h"
#include "src/run/run_journal.h"
#include "src/run/run_lock.h"
#include "src/run/settings_record.h"
#include "tests/support/error_message.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_folder.h"

namespace pixdoc {
namespace {

using testing::ReadFile;
using testing::ScratchFolder;
using testing::WriteFile;

JournalHeader Header() {
  return {.inputPath = "/in/",
          .outputFolder = "/out/",
          .single = false,
          .masks = "*.jpg,*.tif",
          .settings = SettingsText(ConversionSettings{}),
          .imageCount = 3,
          .listDigest = ImageListDigest({"/in/a.tif", "/in/b\tc.jpg", "/in/d.tif"})};
}

ImageRecord Record(int index, ImageOutcome outcome) {
  return {.index = index,
          .outcome = outcome,
          .sourcePath = "/in/b\tc.jpg",
          .source = {.size = 1234, .mtimeNs = 1714564800123456789},
          .outputPath = "/out/b\tc.pdf",
          .pdfSize = outcome == ImageOutcome::Failed ? 0u : 2345u,
          .pdfDigest = outcome == ImageOutcome::Failed ? "" : std::string(64, 'e'),
          .lines = {"2024-05-01 12:00:00 2.* * *", "原图像:/in/b\\tc.jpg", "----------"}};
}

TEST(RunStateFiles, ARecordLineReadsBackAsWrittenAndNothingElseIsARecord) {
  for (const ImageOutcome outcome :
       {ImageOutcome::Qualified, ImageOutcome::Unqualified, ImageOutcome::Failed}) {
    const ImageRecord record = Record(2, outcome);
    std::string line = FormatRecord(record);
    ASSERT_TRUE(line.ends_with("\n"));
    line.pop_back();
    const std::optional<ImageRecord> back = ParseRecord(line);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->index, 2);
    EXPECT_EQ(back->outcome, outcome);
    EXPECT_EQ(back->sourcePath, record.sourcePath);
    EXPECT_EQ(back->source, record.source);
    EXPECT_EQ(back->outputPath, record.outputPath);
    EXPECT_EQ(back->pdfSize, record.pdfSize);
    EXPECT_EQ(back->pdfDigest, record.pdfDigest);
    EXPECT_EQ(back->lines, record.lines);
  }
  std::string whole = FormatRecord(Record(2, ImageOutcome::Qualified));
  whole.pop_back();
  for (const std::string& spoiled :
       {std::string(), std::string("R"), whole.substr(0, whole.size() - 12),
        "X" + whole.substr(1), std::string("R\tx\tqualified\t/a\t1\t2\t/b\t0"),
        std::string("R\t1\tperfect\t/a\t1\t2\t/b\t0"), std::string("R\t1\tfailed\t/a\t-\t2\t/b\t0"),
        std::string("R\t1\tfailed\t/a\t1\t2\t/b\t0\t\t5\tonly one line"),
        std::string("R\t1\tqualified\t/a\t1\t2\t/b\t-1\t\t0"),
        std::string("R\t1\tqualified\t/a\t1\t2\t/b\t5\t") + std::string(63, 'e') + "\t0",
        std::string("R\t1\tqualified\t/a\t1\t2\t/b\t5\t") + std::string(64, 'E') + "\t0"}) {
    EXPECT_FALSE(ParseRecord(spoiled)) << spoiled;
  }
}

// The text files beside a PDF travel in its record, each with its size and
// digest: only records that have them carry the extra fields, so other
// records read and write as before.
TEST(RunStateFiles, ARecordCarriesTheTextFilesBesideItsPdf) {
  ImageRecord record = Record(2, ImageOutcome::Qualified);
  const std::string plain = FormatRecord(record);
  const std::string digest(64, 'a');
  record.sideOutputs = {{"/out/b\tc.alto.xml", 1234, digest}, {"/out/b\tc.txt", 0, digest}};
  std::string line = FormatRecord(record);
  EXPECT_TRUE(line.starts_with(plain.substr(0, plain.size() - 1) + "\tT\t2\t"));
  line.pop_back();
  const std::optional<ImageRecord> back = ParseRecord(line);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->lines, record.lines);
  EXPECT_EQ(back->sideOutputs, record.sideOutputs);
  std::string withoutSides = plain;
  withoutSides.pop_back();
  EXPECT_TRUE(ParseRecord(withoutSides)->sideOutputs.empty());
  for (const std::string& spoiled :
       {line.substr(0, line.rfind('\t')),                      // a digest cut off
        line.substr(0, line.find("\tT\t") + 4),                // no count
        withoutSides + "\tT\t0",                               // none counted
        withoutSides + "\tT\t1\t/out/a.txt\t-5\t" + digest,    // a negative size
        withoutSides + "\tT\t1\t/out/a.txt\t5\t" + digest.substr(1),  // a short digest
        withoutSides + "\tT\t1\t/out/a.txt\t5\t",              // no digest
        withoutSides + "\tX\t1\t/out/a.txt\t5\t" + digest,     // another tag
        withoutSides + "\tT\t2\t/out/a.txt\t5\t" + digest}) {  // fewer than counted
    EXPECT_FALSE(ParseRecord(spoiled)) << spoiled;
  }
}

// The record of a folder made into one PDF stamps each of its images after
// the text files; a record of one image, or one written before folders'
// records did, carries none, and reads as before.
TEST(RunStateFiles, AFoldersRecordCarriesTheStampOfEachImage) {
  ImageRecord record = Record(2, ImageOutcome::Qualified);
  const std::string plain = FormatRecord(record);
  record.sideOutputs = {{"/out/vol.txt", 12, std::string(64, 'b')}};
  record.volumeImages = {{"/in/vol/a\tb.tif", {4000, 1700000000123456789}},
                         {"/in/vol/c.tif", {0, -5}}};
  std::string line = FormatRecord(record);
  line.pop_back();
  EXPECT_TRUE(line.ends_with("\tV\t2\t/in/vol/a\\tb.tif\t4000\t1700000000123456789"
                             "\t/in/vol/c.tif\t0\t-5"))
      << line;
  const std::optional<ImageRecord> back = ParseRecord(line);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->sideOutputs, record.sideOutputs);
  EXPECT_EQ(back->volumeImages, record.volumeImages);
  record.sideOutputs.clear();
  std::string withoutSides = FormatRecord(record);
  withoutSides.pop_back();
  ASSERT_TRUE(ParseRecord(withoutSides));
  EXPECT_EQ(ParseRecord(withoutSides)->volumeImages, record.volumeImages);
  std::string old = plain;
  old.pop_back();
  EXPECT_TRUE(ParseRecord(old)->volumeImages.empty());
  for (const std::string& spoiled :
       {line.substr(0, line.rfind('\t')),                  // a time cut off
        line.substr(0, line.find("\tV\t") + 4),            // no count
        old + "\tV\t0",                                    // none counted
        old + "\tV\t1\t/in/vol/a.tif\t-1\t5",             // a negative size
        old + "\tV\t1\t/in/vol/a.tif\t1\t",               // no time
        old + "\tV\t1\t\t1\t5",                           // no path
        old + "\tV\t2\t/in/vol/a.tif\t1\t5",              // fewer than counted
        line + "\tV\t1\t/in/vol/a.tif\t1\t5",             // stamped twice
        old + "\tV\t1\t/in/vol/a.tif\t1\t5\tT\t1\t/out/a.txt\t5\t" +
            std::string(64, 'b')}) {                        // out of order
    EXPECT_FALSE(ParseRecord(spoiled)) << spoiled;
  }
}

// A record is taken over only while its text files are those it lists:
// beside its PDF, regular files of the recorded sizes and digests.
TEST(RunStateFiles, ARecordHoldsOnlyWithItsTextFilesAsRecorded) {
  const ScratchFolder folder;
  const std::string source = folder.File("a.tif");
  const std::string pdf = folder.File("a.pdf");
  const std::string alto = folder.File("a.alto.xml");
  const std::string text = folder.File("a.txt");
  // A qualified record that holds together: the PDF not larger than its source.
  WriteFile(source, "an image of 20 bytes");
  WriteFile(pdf, "%PDF-1.4\n%%EOF\n");
  WriteFile(alto, "<alto/>");
  WriteFile(text, "words");
  ImageRecord record{.index = 1,
                     .outcome = ImageOutcome::Qualified,
                     .sourcePath = source,
                     .source = StampOf(source),
                     .outputPath = pdf,
                     .lines = {ImageHeaderLine("2026-12-13 14:00:00", 1), "原图像:" + source,
                               "    宽高:1,1mm dpi:300 黑白二值", " 大小:20", "转换后:" + pdf,
                               " 大小:15", "处理结果:合格", "----------"}};
  const auto facts = [](const std::string& path) { return ReadFileFacts(path).value(); };
  record.pdfSize = facts(pdf).size;
  record.pdfDigest = facts(pdf).digest;
  record.sideOutputs = {{alto, 7, facts(alto).digest}, {text, 5, facts(text).digest}};
  ASSERT_TRUE(RecordedPdfHolds(record, pdf));

  const struct {
    const char* name;
    std::function<void()> spoil;
    std::function<void()> mend;
  } cases[] = {
      {"a text file gone", [&] { std::filesystem::remove(text); }, [&] { WriteFile(text, "words"); }},
      {"a text file of another size", [&] { WriteFile(alto, "<alto></alto>"); },
       [&] { WriteFile(alto, "<alto/>"); }},
      {"a text file of the same size, other words", [&] { WriteFile(text, "wordz"); },
       [&] { WriteFile(text, "words"); }},
      {"a text file that is a folder",
       [&] {
         std::filesystem::remove(text);
         std::filesystem::create_directory(text);
       },
       [&] {
         std::filesystem::remove(text);
         WriteFile(text, "words");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.spoil();
    EXPECT_FALSE(RecordedPdfHolds(record, pdf));
    EarlierResults earlier({{1, record}});
    EXPECT_FALSE(earlier.TakeOver(1, source, pdf));
    EXPECT_EQ(earlier.Redone().missingPdfs, std::vector<std::string>{source});
    c.mend();
    EXPECT_TRUE(RecordedPdfHolds(record, pdf));
  }
  // A listed file that is no text file of this PDF.
  ImageRecord foreign = record;
  foreign.sideOutputs[0].path = folder.File("b.alto.xml");
  WriteFile(foreign.sideOutputs[0].path, "<alto/>");
  EXPECT_FALSE(RecordedPdfHolds(foreign, pdf));
  // A later image that took the same PDF replaced the files too: any size.
  WriteFile(alto, "<alto>replaced</alto>");
  EXPECT_TRUE(RecordedPdfHolds(record, pdf, true));
}

// The record of a converted image lists the text files its settings ask
// for that the conversion left beside the PDF, with their sizes.
TEST(RunStateFiles, AConvertedImageListsItsTextFiles) {
  const ScratchFolder folder;
  ImageJob job{.index = 1, .sourcePath = folder.File("a.tif"), .outputPath = folder.File("a.pdf")};
  WriteFile(job.sourcePath, "image");
  job.settings.TwoLayer = true;
  job.settings.TextOutputs = 1 | 4;
  const auto converter = [](const std::string&, const std::string&, const std::string&,
                            const std::string& output, const ConversionSettings&, ImageLog&) {
    WriteFile(output, "%PDF-1.4\n%%EOF\n");
    const std::string base = output.substr(0, output.size() - 4);
    WriteFile(base + ".alto.xml", "<alto/>");
    WriteFile(base + ".txt", "one\n");
    WriteFile(base + ".hocr", "not asked for");
    return true;
  };
  const std::optional<ImageRecord> record = ConvertImageJob(job, converter);
  ASSERT_TRUE(record);
  const auto digest = [](const std::string& path) { return ReadFileFacts(path).value().digest; };
  EXPECT_EQ(record->sideOutputs,
            (std::vector<SideOutput>{{folder.File("a.alto.xml"), 7, digest(folder.File("a.alto.xml"))},
                                     {folder.File("a.txt"), 4, digest(folder.File("a.txt"))}}));
  job.settings.TwoLayer = false;
  EXPECT_TRUE(ConvertImageJob(job, converter)->sideOutputs.empty());
}

TEST(RunStateFiles, AJournalReadsBackItsHeaderAndTheLastRecordOfEachImage) {
  const ScratchFolder folder;
  const std::string path = folder.File("journal");
  {
    RunJournal journal(path, Header());
    journal.Append(Record(2, ImageOutcome::Failed));
    journal.Append(Record(1, ImageOutcome::Qualified));
    journal.Append(Record(2, ImageOutcome::Unqualified));
  }
  const std::optional<JournalContents> contents = ReadJournal(path);
  ASSERT_TRUE(contents);
  EXPECT_TRUE(JournalDifferences(contents->header, Header()).empty());
  ASSERT_EQ(contents->records.size(), 2u);
  EXPECT_EQ(contents->records.at(2).outcome, ImageOutcome::Unqualified);
  EXPECT_EQ(contents->intactBytes, ReadFile(path).size());

  // A last line cut short is no record, and it is cut away on the next append.
  const std::string whole = ReadFile(path);
  WriteFile(path, whole + FormatRecord(Record(3, ImageOutcome::Qualified)).substr(0, 20));
  const std::optional<JournalContents> cut = ReadJournal(path);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->records.count(3), 0u);
  EXPECT_EQ(cut->intactBytes, whole.size());
  {
    RunJournal continued(path, *cut);
    continued.Append(Record(3, ImageOutcome::Qualified));
  }
  EXPECT_EQ(ReadFile(path), whole + FormatRecord(Record(3, ImageOutcome::Qualified)));

  EXPECT_FALSE(ReadJournal(folder.File("none")));
}

TEST(RunStateFiles, AFileThatIsNoJournalIsRefusedWithItsPath) {
  const ScratchFolder folder;
  const std::string path = folder.File("journal");
  {
    RunJournal journal(path, Header());
  }
  const std::string header = ReadFile(path);
  for (const std::string& bytes :
       {std::string(), header.substr(0, header.size() - 1), std::string("plain text\n"),
        header.substr(0, header.find("images")) + "images\t-1\tabc\n",
        header.substr(0, header.find("program")) + header.substr(header.find("input"))}) {
    WriteFile(path, bytes);
    EXPECT_EQ(testing::MessageOf([&] { (void)ReadJournal(path); }),
              std::string(kJournalUnreadable) + path + " 不是转换记录文件")
        << bytes;
  }
  // A journal of another format version (an earlier program's) is called that.
  for (const char* version : {"1", "9"}) {
    WriteFile(path, std::string("pixdoc-journal\t") + version + header.substr(header.find('\n')));
    EXPECT_EQ(testing::MessageOf([&] { (void)ReadJournal(path); }),
              std::string(kJournalUnreadable) + path + " " + kJournalOtherVersion + version +
                  ",本程序的格式版本为2,请用写它的程序继续转换,或把它移走或删除,再开始转换");
  }
  EXPECT_NE(testing::MessageOf([&] { (void)ReadJournal(folder.Path()); }).find(kJournalUnreadable),
            std::string::npos);
}

RunPlan Plan() {
  RunPlan plan;
  plan.runId = "host-1-ab";
  plan.header = Header();
  plan.logFolder = "/logs/";
  plan.unreadableFolders = {{"/in/locked/", "Permission denied"}};
  plan.warnings = {"警告:两个图像对应同一个PDF文件"};
  for (const char* name : {"/in/a.tif", "/in/b\tc.jpg", "/in/d.tif"}) {
    const std::string path = name;
    plan.images.push_back({.sourcePath = path,
                           .outputPath = "/out/" + path.substr(4, path.rfind('.') - 4) + ".pdf",
                           .source = {.size = 10, .mtimeNs = 20},
                           .cost = 30,
                           .outputIsSource = name[4] == 'd'});
  }
  plan.shards = {{1, 2}, {3, 3}, {4, 3}};
  return plan;
}

TEST(RunStateFiles, APlanReadsBackAsWritten) {
  const ScratchFolder folder;
  WriteRunPlan(folder.Path(), Plan());
  const RunPlan back = ReadRunPlan(folder.Path());
  const RunPlan plan = Plan();
  EXPECT_EQ(back.runId, plan.runId);
  EXPECT_EQ(back.header.program, ProgramBuild());
  EXPECT_TRUE(JournalDifferences(back.header, plan.header).empty());
  // A shard finds the lock of the plan it reads.
  EXPECT_EQ(PlanIdentity(back), PlanIdentity(plan));
  RunPlan other = plan;
  other.header.outputFolder = "/elsewhere/";
  EXPECT_NE(PlanIdentity(other), PlanIdentity(plan));
  EXPECT_EQ(back.logFolder, plan.logFolder);
  EXPECT_EQ(back.unreadableFolders, plan.unreadableFolders);
  EXPECT_EQ(back.warnings, plan.warnings);
  ASSERT_EQ(back.images.size(), plan.images.size());
  for (size_t i = 0; i < plan.images.size(); ++i) {
    EXPECT_EQ(back.images[i].sourcePath, plan.images[i].sourcePath);
    EXPECT_EQ(back.images[i].outputPath, plan.images[i].outputPath);
    EXPECT_EQ(back.images[i].source, plan.images[i].source);
    EXPECT_EQ(back.images[i].cost, plan.images[i].cost);
    EXPECT_EQ(back.images[i].outputIsSource, plan.images[i].outputIsSource);
  }
  ASSERT_EQ(back.shards.size(), 3u);
  EXPECT_EQ(back.shards[2].first, 4);
  EXPECT_EQ(back.shards[2].last, 3);
  EXPECT_EQ(ShardRecordPath(folder.Path(), 2), folder.Path() + "shard-2.records");
}

TEST(RunStateFiles, APlanCutShortOrSpoiledIsRefusedWithItsPathAndWhy) {
  const ScratchFolder folder;
  WriteRunPlan(folder.Path(), Plan());
  const std::string path = folder.File(kPlanFileName);
  const std::string whole = ReadFile(path);
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = whole;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Case {
    std::string bytes;
    const char* why;
  };
  for (const Case& c : {Case{whole.substr(0, whole.size() - 1), "不完整"},
                        Case{whole.substr(0, whole.find("\nend")) + "\n", "不完整"},
                        Case{"", "不是转换计划文件"},
                        Case{replaced("pixdoc-plan\t2", "pixdoc-plan\t1"), "版本不同"},
                        Case{replaced("shard\t3\t3", "shard\t2\t3"), "分片不完整"},
                        Case{replaced("shard\t1\t2", "shard\t1\t1"), "分片不完整"},
                        Case{replaced("shard\t3\t3", "shard\t3\t-3"), "不完整"},
                        // Numbers beyond an image index, also ones that would
                        // wrap round to a fitting one.
                        Case{replaced("shard\t3\t3", "shard\t3\t2147483647"), "分片不完整"},
                        Case{replaced("shard\t3\t3", "shard\t3\t4294967299"), "不完整"},
                        Case{replaced("shard\t4\t3", "shard\t4294967300\t3"), "不完整"},
                        Case{replaced("end\t3", "end\t2"), "不完整"},
                        // A PDF path that is not the one derived from its
                        // image, and one derived from an image that climbs
                        // out of the input folder.
                        Case{replaced("\t/out/a.pdf", "\t/out/../outside/escaped.pdf"),
                             "第1个图像的PDF路径不是由图像得出的:/out/../outside/escaped.pdf"},
                        Case{replaced("\t/out/d.pdf", "\t/out/a.pdf"),
                             "第3个图像的PDF路径不是由图像得出的:/out/a.pdf"},
                        Case{replaced("/in/a.tif\t/out/a.pdf", "/in/../a.tif\t/out/../a.pdf"),
                             "第1个图像的PDF路径不是由图像得出的:/out/../a.pdf"},
                        Case{replaced("image\t10", "picture\t10"), "不完整"}}) {
    WriteFile(path, c.bytes);
    EXPECT_EQ(testing::MessageOf([&] { (void)ReadRunPlan(folder.Path()); }),
              std::string(kPlanUnreadable) + path + " " + c.why)
        << c.bytes;
  }
  const ScratchFolder empty;
  EXPECT_EQ(testing::MessageOf([&] { (void)ReadRunPlan(empty.Path()); }),
            std::string(kPlanUnreadable) + empty.File(kPlanFileName) + " No such file or directory");
}

// Runs `act` and gives its error message, failing the test instead of
// hanging it when `act` waits on the pipe at `fifo`: the pipe's other end is
// then opened and closed until `act` goes on.
std::string MessageWithinDeadline(const std::function<void()>& act, const std::string& fifo) {
  std::future<std::string> done =
      std::async(std::launch::async, [&] { return testing::MessageOf(act); });
  if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "waited on the pipe " << fifo;
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
      for (const int mode : {O_WRONLY, O_RDONLY}) {
        const int fd = ::open(fifo.c_str(), mode | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
      }
    }
  }
  return done.get();
}

// Each file a run reads back, with a named pipe, a link or a folder under its
// name: refused at once with the file's path, what stands there and what to
// do; never read through, never waited on. The journal's writer is refused
// such an entry too.
TEST(RunStateFiles, AnEntryThatIsNoFileInPlaceOfARunFileIsRefusedSayingWhatToDo) {
  struct Entry {
    const char* kind;
    void (*make)(const std::string& path);
  };
  const Entry entries[] = {
      {"是一个命名管道", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }},
      {"是一个符号链接",
       [](const std::string& path) {
         testing::WriteFile(path + "-target", "pixdoc run lock\nrun=x\n");
         std::filesystem::create_symlink(path + "-target", path);
       }},
      {"是一个目录", [](const std::string& path) { std::filesystem::create_directory(path); }},
  };
  struct RunFile {
    const char* name;  // in the folder
    std::string message;  // before the path
    std::string advice;   // after what stands there
    std::function<void(const std::string& folder, const std::string& path)> act;
  };
  const std::string remove = ":请把它移走或删除,再开始转换";
  const RunFile files[] = {
      {".pixdoc-journal", kJournalUnreadable, ",不是转换记录文件" + remove,
       [](const std::string&, const std::string& path) { (void)ReadJournal(path); }},
      {"shard-0.records", kJournalUnreadable, ",不是转换记录文件" + remove,
       [](const std::string&, const std::string& path) { (void)OpenShardRecords(path, Header()); }},
      {kPlanFileName, kPlanUnreadable, ",不是转换计划文件" + remove,
       [](const std::string& folder, const std::string&) { (void)ReadRunPlan(folder); }},
      {kRunLockName, kRunLockUnreadable, ",不是运行锁文件" + remove,
       [](const std::string& folder, const std::string&) {
         const RunLock lock(folder, "a-run", RunLockJoin::Never);
       }},
  };
  for (const Entry& entry : entries) {
    for (const RunFile& file : files) {
      SCOPED_TRACE(std::string(entry.kind) + " " + file.name);
      const ScratchFolder folder;
      const std::string path = folder.File(file.name);
      entry.make(path);
      EXPECT_EQ(MessageWithinDeadline([&] { file.act(folder.Path(), path); }, path),
                file.message + path + " " + entry.kind + file.advice);
    }
    SCOPED_TRACE(std::string(entry.kind) + " under a journal being continued");
    const ScratchFolder folder;
    const std::string path = folder.File(kJournalName);
    {
      RunJournal journal(path, Header());
    }
    const std::optional<JournalContents> contents = ReadJournal(path);
    ASSERT_TRUE(contents);
    std::filesystem::remove(path);
    entry.make(path);
    EXPECT_TRUE(MessageWithinDeadline([&] { RunJournal continued(path, *contents); }, path)
                    .starts_with(kJournalWriteFailed + path + " "));
  }
}

}  // namespace
}  // namespace pixdoc
