// Results an earlier attempt of a run left behind: the records of an
// interrupted run's journal, or of a shard's record file from an attempt
// that was killed or requeued (cluster/shard_records.h). Whether such a
// record is taken over or its image converted again is decided here, and
// only here.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/run/image_record.h"
#include "src/run/run_journal.h"
#include "src/settings/conversion_settings.h"

namespace pixdoc {

// Raises JournalRefusal (kind JournalChanged): kJournalMismatch and each difference
// between the run that wrote `path` (header `left`) and this one (`now`),
// when they are not the same run.
void RefuseOtherRun(const JournalHeader& left, const JournalHeader& now, const std::string& path);

// The records left by an earlier attempt of the same run, taken over image
// by image.
// The images a resumed run (or shard) converted again instead of taking
// over their earlier conversion, by the reason.
struct RedoneImages {
  std::vector<std::string> changedSources;   // the image changed after its record was written
  std::vector<std::string> missingPdfs;      // its PDF is missing or not the one recorded
  std::vector<std::string> failedBefore;     // its record says the image failed
  std::vector<std::string> unprovenRecords;  // its record does not agree with itself (a
                                             // verdict its sizes do not give, lines that
                                             // are not those of its fields)
};

class EarlierResults {
 public:
  EarlierResults() = default;
  explicit EarlierResults(std::map<int, ImageRecord> records) : records_(std::move(records)) {}

  // The earlier record of image `index`, whose source is `sourcePath` and
  // whose PDF the run writes at `pdfPath`, when it is a proven success: the
  // same source, unchanged since (else it is named in ChangedSources), an
  // image that did not fail (else FailedBefore: a failure may have been
  // passing), a record whose fields agree (RebuiltRecord; else
  // UnprovenRecords) and the PDF it speaks of (RecordedPdfHolds; else
  // MissingPdfs; so is a record whose PDF an earlier image of the run,
  // converted again, writes anew). The record comes back with its lines
  // rebuilt. Nothing otherwise: the image is converted again. Each image is
  // asked for once, in list order. A folder made into one PDF
  // (`volumeSources`: its images in the run's order) is unchanged when the
  // record stamps exactly these images and each is as stamped; a record
  // that does not stamp them (one written before records did) proves
  // nothing.
  [[nodiscard]] std::optional<ImageRecord> TakeOver(
      int index, const std::string& sourcePath, const std::string& pdfPath,
      bool replacedLater = false, const std::vector<std::string>& volumeSources = {});

  // Records taken over so far.
  [[nodiscard]] int TakenCount() const { return taken_; }
  // The sources asked for so far whose record was not taken, by the reason.
  [[nodiscard]] const RedoneImages& Redone() const { return redone_; }

 private:
  std::optional<ImageRecord> Check(int index, const std::string& sourcePath,
                                   const std::string& pdfPath, bool replacedLater,
                                   const std::vector<std::string>& volumeSources);

  std::map<int, ImageRecord> records_;  // not yet asked for
  // PDFs of images converted again so far, with the first such image.
  std::map<std::string, int> writtenAgain_;
  int taken_ = 0;
  RedoneImages redone_;
};

// A record read back from a journal or a record file with its log lines
// made again from its checked fields, never taken as the file gives them.
// For a converted image: the verdict is the one its source size and PDF
// size give, and its eight lines are exactly the header of its index, the
// source, a size line of numbers and a known colour text, the two sizes,
// the PDF path, that verdict and the separator. For a failed image: its
// header, one line of the error ending with its source and size, the
// separator; it names no PDF. The record of a folder made into one PDF
// stamps its images, and their stamps give its own: its source line counts
// them, and a failure that names one of its images names one of them.
// Nothing when the record is not such a one.
[[nodiscard]] std::optional<ImageRecord> RebuiltRecord(const ImageRecord& record);

// Whether a record speaks of the images the run has for its unit: of a
// folder made into one PDF, `volumeSources` (its images in the run's order),
// which the record must stamp, no more, no fewer, in that order; of one
// image (`volumeSources` empty), it stamps none.
[[nodiscard]] bool StampsTheImages(const ImageRecord& record,
                                   const std::vector<std::string>& volumeSources);

// Whether a record (RebuiltRecord) speaks of the PDF the run writes for its
// image at `pdfPath`: the record names that path and (unless the image
// failed, leaving no PDF) a regular file is there with the recorded size and
// SHA-256 digest, ending as a PDF ends. An image whose PDF a later image of
// the run replaces (`replacedLater`) has no PDF of its own to look at: its
// record needs only name that path, with a regular file there.
[[nodiscard]] bool RecordedPdfHolds(const ImageRecord& record, const std::string& pdfPath,
                                    bool replacedLater = false);

// What a run does with the journal of its output folder (run_journal.h).
enum class JournalMode {
  // A journal left by an earlier run is replaced: the run converts every
  // image (the window's runs).
  Replace,
  // A journal left by an earlier run refuses the run (JournalRefusal, kind JournalLeft),
  // so an interrupted run is not silently started over.
  Refuse,
  // The run continues the journal left by an interrupted run of the same
  // input, output, masks, settings and image list, written by this build or
  // stating every setting it knows (else JournalRefusal, kind JournalChanged): images
  // whose record is a proven success (EarlierResults::TakeOver) are not
  // converted again; without a journal it is an ordinary run.
  Resume,
};

// The journal of a run on one machine (RunConversion), from the check of a
// journal left in the output folder to its removal when the run has ended.
class RunJournalSession {
 public:
  // `header` is the run's without its settings; the run holds the output
  // folder (run_lock.h). A journal header a killed run left half-written
  // beside `path` is removed. A journal left at `path` is
  // refused (Refuse: JournalRefusal, kind JournalLeft), replaced (Replace, and Resume
  // without one), or continued when it is this run's (Resume, with the
  // settings readSettings() gives now; else JournalRefusal, kind JournalChanged), its
  // records then the earlier results.
  RunJournalSession(const std::string& path, JournalMode mode, JournalHeader header,
                    const std::function<ConversionSettings()>& readSettings);
  ~RunJournalSession();
  RunJournalSession(const RunJournalSession&) = delete;
  RunJournalSession& operator=(const RunJournalSession&) = delete;

  [[nodiscard]] EarlierResults& Earlier() { return earlier_; }
  // An image starts with these settings: a new journal is written before
  // the run's first record, with the settings of its first image.
  void ImageStarting(const ConversionSettings& settings);
  // A finished image's record, once its PDF has its final name.
  void Append(const ImageRecord& record);
  // The run is over: a run that went to its end needs its journal no more;
  // an interrupted one keeps it for the run that resumes it (its path is
  // returned; else "").
  [[nodiscard]] std::string Close(bool interrupted);

 private:
  std::string path_;
  std::unique_ptr<RunJournal> journal_;
  std::optional<JournalHeader> newHeader_;  // the header of the journal still to write
  EarlierResults earlier_;
};

}  // namespace pixdoc
