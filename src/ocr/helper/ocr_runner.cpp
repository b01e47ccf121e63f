#include "src/ocr/helper/ocr_runner.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/imaging/image_view.h"
#include "platform/os/message_pump.h"
#include "platform/os/run_and_wait.h"
#include "src/ocr/helper/kept_helper.h"
#include "src/ocr/helper/ocr_helper_files.h"
#include "src/ocr/helper/ocr_work_folder.h"
#include "src/ocr/layout/side_files.h"
#include "src/ocr/page/recognizer.h"
#include "src/util/disk.h"
#include "src/util/error.h"
#include "src/util/paths.h"
#include "src/util/text_files.h"

namespace pixdoc::ocr {
namespace {

// A status file holds "ok" or one failure report; anything larger is not
// the helper's answer and is not read into memory.
constexpr off_t kMaxStatusBytes = 64 * 1024;
// The status code of a report the runner writes for a helper that ended
// without one: an unexpected failure, as the helper itself would say.
constexpr const char* kHelperEndedCode = "e9";

// The image modes tried, in order. Every page is read first as it is: the
// recogniser binarises grey and colour pixels itself, locally, and reads
// coloured, light and small print that one fixed threshold destroys. On the
// grey and colour pages of tests/data/real_scans a black-and-white copy at
// 128 gives back 0.74 to 0.98 of the words the page's own pixels give (the
// grey copy of a colour page 0.85), never more (bench/ocr/colour_pages.sh).
// The copy at 128 (for a black-and-white page: its colour copy) is read only
// when the page as it is gives no text at all.
constexpr std::array<const char*, 2> ImageModes() { return {"0", "2"}; }

struct Attempt {
  int number = 1;  // from 1
  const char* imageMode = "0";
};

struct HelperCall {
  std::string image;
  const HelperFiles* files = nullptr;
  int language = 0;
  bool contentBox = false;
  std::string caption;
  bool optionFlag = false;
  // Pages go to the thread's kept helper (kept_helper.h), which loads its
  // model once; a call for an image file (the environment check) runs a
  // helper of its own that ends with the call, so that a run's main process
  // holds no model while its workers read the pages.
  bool keptHelper = false;
};

// The helper's nine arguments, handed over as they are: no shell or command
// line stands between the runner and the helper.
std::vector<std::string> HelperArguments(const HelperCall& call, const Attempt& attempt) {
  return {call.image,
          call.files->textResult,
          attempt.imageMode,
          "0",
          call.files->helperImage,
          std::to_string(call.language),
          call.contentBox ? "1" : "0",
          "第" + std::to_string(attempt.number) + "次尝试--" + call.caption,
          call.optionFlag ? "1" : "0"};
}

// The bitmap as a TIFF of its own depth (bilevel as Group 4), so that the
// helper and the class test see the page as it is, at `resolution` when
// given. A failed write leaves no partial file.
void WritePageImage(PIX* bitmap, int resolution, const std::string& path) {
  imaging::ImageView view;
  bool saved = view.CopyBitmap(bitmap);
  if (saved) {
    if (resolution > 0) pixSetResolution(view.Bitmap(), resolution, resolution);
    view.SaveParams().tiffCompression = pixGetDepth(view.Bitmap()) == 1
                                            ? imaging::TiffCompression::CcittG4
                                            : imaging::TiffCompression::Lzw;
    saved = view.SaveTiff(path);
  }
  if (!saved) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    throw Error("图像保存失败!" + path);
  }
}

// The status text as UTF-8; empty when the helper wrote none.
std::string ReadStatus(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    throw Error("文件读取失败!" + path + "," + std::strerror(errno));
  }
  if (info.st_size > kMaxStatusBytes) {
    throw Error("文件读取失败!" + path + ",larger than " + std::to_string(kMaxStatusBytes) +
                " bytes");
  }
  return SanitizeUtf8(ReadTextNarrow(path, -1));
}

void DeleteBeforeAttempt(const HelperFiles& files) {
  const DeleteFileOptions raise{.onFailure = OnFailure::Raise};
  for (const std::string* path :
       {&files.status, &files.textResult, &files.documentResult, &files.helperImage}) {
    DeleteFileRetry(*path, raise);
  }
}

// Deletes the files of the call however the attempts end; a file that stays
// goes with the work folder at process end.
class CallFilesCleanup {
 public:
  CallFilesCleanup(const HelperFiles& files, bool pageImageWritten)
      : files_(files), pageImageWritten_(pageImageWritten) {}
  CallFilesCleanup(const CallFilesCleanup&) = delete;
  CallFilesCleanup& operator=(const CallFilesCleanup&) = delete;
  ~CallFilesCleanup() {
    try {
      for (const std::string* path : {&files_.textResult, &files_.documentResult, &files_.status,
                                      &files_.helperImage}) {
        DeleteFileRetry(*path, {});
      }
      if (pageImageWritten_) DeleteFileRetry(files_.pageImage, {});
    } catch (...) {
      // Only the message pump can raise here; the files go with the work folder.
    }
  }

 private:
  const HelperFiles& files_;
  bool pageImageWritten_;
};

// A failure report of the helper's: its status code (the first two
// characters, counted in code points so that a report starting with Chinese
// text is never cut inside a character), then its reason.
void TakeReport(const std::string& report, OcrResult& result) {
  std::size_t at = 0;
  for (int taken = 0; taken < 2 && at < report.size(); ++taken) {
    ++at;
    while (at < report.size() && (static_cast<unsigned char>(report[at]) & 0xC0) == 0x80) ++at;
  }
  result.status = report.substr(0, at);
  result.reason = report.substr(at);
}

// What one attempt's helper run gave. `result` is recognised with the page
// text, or carries the attempt's failure report, or stays empty when the
// attempt produced neither. `timedOut` is set when the page's time ran out:
// no attempt may follow.
void TakeAttempt(const ProcessOutcome& outcome, const HelperCall& call, bool lastAttempt,
                 LayoutDocument* document, OcrResult& result, bool& timedOut) {
  try {
    using Kind = ProcessOutcome::Kind;
    if (outcome.kind == Kind::CouldNotStart || outcome.kind == Kind::GivenUp) return;
    // A helper stopped for its time or its answer has not read the page,
    // whatever files it left; the report says why, with the status code the
    // helper gives an unexpected failure.
    if (outcome.kind == Kind::TimedOut || outcome.kind == Kind::BadAnswer) {
      timedOut = outcome.kind == Kind::TimedOut;
      result.status = kHelperEndedCode;
      result.reason = DescribeOutcome(outcome);
      return;
    }
    const std::string status = ReadStatus(call.files->status);
    if (!status.starts_with("ok")) {
      // A helper that died (killed, aborted) without a report of its own is
      // reported by how it ended.
      TakeReport(status.empty() && !outcome.Succeeded()
                     ? std::string(kHelperEndedCode) + DescribeOutcome(outcome)
                     : status,
                 result);
      return;
    }
    if (PathKind(call.files->textResult) != 1) return;
    std::string text = ReadCompanionText(call.files->textResult);
    if (document != nullptr) document->Load(call.files->documentResult);
    if (text.empty() && !lastAttempt) return;
    result.recognised = true;
    result.text = std::move(text);
  } catch (const std::exception& e) {
    if (!result.reason.empty()) result.reason += ' ';
    result.reason += e.what();
  }
}

// One page's recognition by the helper: the files of the call and the
// attempts, in the image modes' order. The first attempt may be handed to
// the kept helper ahead (Begin) and its answer taken later (Finish).
class HelperRecognition {
 public:
  HelperRecognition(std::string helperFile, const OcrRequest& request, HelperCall call)
      : helperFile_(std::move(helperFile)), call_(std::move(call)) {
    const std::string workFolder = OcrWorkFolder();
    call_.image = request.bitmap != nullptr ? PageImageFor(workFolder, helperFile_)
                                            : request.imagePath;
    files_ = HelperFilesFor(workFolder, helperFile_, call_.image);
    call_.files = &files_;
    cleanup_.emplace(files_, request.bitmap != nullptr);
    if (request.bitmap != nullptr) {
      DeleteFileRetry(files_.pageImage, {.onFailure = OnFailure::Raise});
      WritePageImage(request.bitmap, request.resolution, files_.pageImage);
    }
  }
  HelperRecognition(const HelperRecognition&) = delete;
  HelperRecognition& operator=(const HelperRecognition&) = delete;
  ~HelperRecognition() {
    if (begun_) DropKeptHelperPage();
  }

  // Hands the first attempt to the kept helper and returns at once.
  void Begin() {
    os::PumpMessages();
    DeleteBeforeAttempt(files_);
    refused_ = SendToKeptHelper(helperFile_, HelperArguments(call_, AttemptOf(0)));
    begun_ = !refused_;
  }

  // The result of the attempts: the first one's answer when it was begun,
  // then the attempts that follow. A failure keeps the last report an
  // attempt produced; an attempt that could not start the helper adds none.
  OcrResult Finish(LayoutDocument* document) {
    OcrResult failed;
    for (std::size_t n = 0; n < kModes.size(); ++n) {
      const bool last = n + 1 == kModes.size();
      OcrResult attemptResult;
      bool timedOut = false;
      TakeAttempt(Run(n), call_, last, document, attemptResult, timedOut);
      if (attemptResult.recognised) return attemptResult;
      if (!attemptResult.status.empty() || !attemptResult.reason.empty()) {
        failed = std::move(attemptResult);
      }
      if (timedOut) break;
    }
    return failed;
  }

 private:
  static constexpr std::array<const char*, 2> kModes = ImageModes();

  static Attempt AttemptOf(std::size_t n) {
    return {.number = static_cast<int>(n) + 1, .imageMode = kModes[n]};
  }

  // The helper's outcome of attempt `n`: taken from the attempt begun ahead,
  // or run now.
  ProcessOutcome Run(std::size_t n) {
    if (n == 0 && begun_) {
      begun_ = false;
      return AwaitKeptHelper();
    }
    if (n == 0 && refused_) return *std::exchange(refused_, std::nullopt);
    os::PumpMessages();
    DeleteBeforeAttempt(files_);
    const std::vector<std::string> arguments = HelperArguments(call_, AttemptOf(n));
    if (call_.keptHelper) return RunKeptHelper(helperFile_, arguments);
    const os::SpawnOptions spawn{.stdoutPath = "/dev/null",
                                 .stderrPath = {},
                                 .extraEnvironment = {"OMP_THREAD_LIMIT=1"}};
    return RunAndWait(helperFile_, arguments, spawn);
  }

  std::string helperFile_;
  HelperCall call_;
  HelperFiles files_;
  std::optional<CallFilesCleanup> cleanup_;
  bool begun_ = false;
  std::optional<ProcessOutcome> refused_;
};

// A document that the caller placed beside its image, taken as it is; none
// for a bitmap. The runner's own page image never has one: a document in
// the work folder is what an interrupted earlier call left, another page's
// text.
std::optional<OcrResult> DocumentBeside(const OcrRequest& request) {
  if (request.bitmap != nullptr) return std::nullopt;
  const std::string besideDocument = SideDocumentPath(request.imagePath);
  if (PathKind(besideDocument) != 1) return std::nullopt;
  OcrResult taken{.recognised = true,
                  .text = ReadCompanionText(CompanionTextPath(besideDocument))};
  if (request.document != nullptr) request.document->Load(besideDocument);
  return taken;
}

// Only helpers that this process started are ever stopped, never another
// program's (nor another run's copy of the same executable). Each helper
// this process starts is owned by RunAndWait, which stops and reaps it
// before returning however the wait ends, or by the thread's kept helper.
HelperCall CallFor(const OcrRequest& request) {
  const bool forFile = request.bitmap == nullptr;
  return HelperCall{
      .image = {},
      .files = nullptr,
      .language = request.languageCode >= 1 && request.languageCode <= 6 ? request.languageCode
                                                                         : 0,
      .contentBox = request.contentBox,
      .caption = forFile && request.caption.empty() ? FileNameOf(request.imagePath, true)
                                                    : request.caption,
      .optionFlag = request.optionFlag,
      .keptHelper = !forFile};
}

}  // namespace

struct OcrInProgress::Recognition {
  Recognition(std::string helperFile, const OcrRequest& request, HelperCall call)
      : helper(std::move(helperFile), request, std::move(call)) {}
  HelperRecognition helper;
};

OcrInProgress::OcrInProgress(std::unique_ptr<Recognition> recognition)
    : recognition_(std::move(recognition)) {}

OcrInProgress::~OcrInProgress() = default;

OcrResult OcrInProgress::Finish(LayoutDocument* document) {
  if (!recognition_) throw std::logic_error("the recognition was finished or dropped");
  const std::unique_ptr<Recognition> recognition = std::move(recognition_);
  return recognition->helper.Finish(document);
}

void OcrInProgress::Drop() { recognition_.reset(); }

OcrResult RunOcr(const OcrRequest& request) {
  const std::string helperFile = ResolveHelperFile(request.helperPath);
  if (PathKind(helperFile) != 1) {
    if (request.bitmap != nullptr && request.resolution > 0) {
      pixSetResolution(request.bitmap, request.resolution, request.resolution);
    }
    const RecognizeOptions options{.bitmap = request.bitmap,
                                   .imagePath = request.imagePath,
                                   .contentBox = request.contentBox,
                                   .tempPath = {},
                                   .imageMode = "0",
                                   .threshold = 128,
                                   .sizeLimit = 0,
                                   .languageIndex = request.languageCode};
    OcrResult result;
    result.recognised = RecognizePage(options, result.text, request.document);
    return result;
  }
  if (std::optional<OcrResult> taken = DocumentBeside(request)) return std::move(*taken);
  HelperRecognition recognition(helperFile, request, CallFor(request));
  return recognition.Finish(request.document);
}

std::unique_ptr<OcrInProgress> BeginOcr(const OcrRequest& request) {
  if (request.bitmap == nullptr) return nullptr;
  const std::string helperFile = ResolveHelperFile(request.helperPath);
  if (PathKind(helperFile) != 1) return nullptr;
  auto recognition =
      std::make_unique<OcrInProgress::Recognition>(helperFile, request, CallFor(request));
  recognition->helper.Begin();
  return std::unique_ptr<OcrInProgress>(new OcrInProgress(std::move(recognition)));
}

}  // namespace pixdoc::ocr
