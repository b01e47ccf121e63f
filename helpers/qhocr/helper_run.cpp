#include "helpers/qhocr/helper_run.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>
#include <utility>

#include "helpers/qhocr/demo_page.h"
#include "helpers/qhocr/helper_arguments.h"
#include "helpers/qhocr/status_file.h"
#include "src/ocr/layout/layout_document.h"
#include "src/ocr/layout/side_files.h"
#include "src/ocr/page/recognizer.h"
#include "src/util/error.h"
#include "src/util/paths.h"

namespace pixdoc::qhocr {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  HelperStatus status = HelperStatus::Ok;
  std::string reason;
};

// Where this run's files go: the status file and the sample page share the
// folder of the temporary image; without one (too few arguments), the
// helper's own folder.
struct RunFiles {
  std::string folder;
  std::string programBase;
  std::string statusPath;
};

RunFiles FilesOf(int argc, const char* const* argv) {
  const std::string program = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  RunFiles files;
  files.folder = argc > 5 ? FolderOf(argv[5]) : FolderOf(program);
  files.programBase = FileNameOf(program, false);
  if (files.programBase.empty()) files.programBase = "qhocr";
  files.statusPath = StatusFilePath(files.folder, program);
  return files;
}

void RemoveQuietly(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// Removes the temporary image on every way out of the run, before the
// status is written.
class RemoveOnExit {
 public:
  explicit RemoveOnExit(std::string path) : path_(std::move(path)) {}
  ~RemoveOnExit() { RemoveQuietly(path_); }
  RemoveOnExit(const RemoveOnExit&) = delete;
  RemoveOnExit& operator=(const RemoveOnExit&) = delete;

 private:
  std::string path_;
};

// Whether writing or removing `path` would touch the image file itself.
bool IsTheImage(const std::string& path, const std::string& imagePath) {
  if (path == imagePath) return true;
  std::error_code ec;
  return fs::equivalent(path, imagePath, ec) && !ec;
}

// The text first, then the document; half a result is no result, so the
// text goes again when the document cannot be written.
Outcome WriteResults(const std::string& textPath, const std::string& documentPath,
                     const std::string& text, const ocr::LayoutDocument& document) {
  try {
    ocr::WriteCompanionText(textPath, text);
    document.Save(documentPath);
  } catch (const Error& error) {
    RemoveQuietly(textPath);
    return {HelperStatus::ResultNotWritten, error.Message()};
  }
  return {};
}

// Recognises the image of a checked command line (or the sample page it
// asks for) and writes the results; the temporary image goes on every way
// out.
Outcome RecogniseImage(const HelperArguments& arguments, const std::string& documentPath,
                       const RunFiles& files) {
  const RemoveOnExit tempImage(arguments.tempImagePath);

  std::string imagePath = arguments.imagePath;
  if (IsDemoRequest(imagePath)) {
    imagePath = files.folder + files.programBase + "_ocrdemo.tif";
    try {
      WriteDemoPage(imagePath);
    } catch (const Error& error) {
      return {HelperStatus::ImageUnreadable, error.Message()};
    }
  }

  const ocr::RecognizeOptions options{
      .imagePath = imagePath,
      .contentBox = arguments.contentBox,
      .tempPath = arguments.tempImagePath,
      .imageMode = arguments.imageMode,
      .threshold = 128,
      .sizeLimit = 0,
      .languageIndex = arguments.languageIndex,
  };
  std::string text;
  ocr::LayoutDocument document;
  try {
    ocr::RecognizePage(options, text, &document);
  } catch (const Error& error) {
    return {StatusOfRecognitionError(error), error.Message()};
  }

  return WriteResults(arguments.textPath, documentPath, text, document);
}

Outcome Recognise(int argc, const char* const* argv, const RunFiles& files) {
  HelperArguments arguments;
  std::string why;
  if (!ParseHelperArguments(argc, argv, arguments, why)) {
    return {HelperStatus::BadArguments, "qhocr参数错误!" + why};
  }
  const std::string documentPath = ocr::SideDocumentPath(arguments.textPath);
  for (const std::string& path :
       {arguments.textPath, documentPath, arguments.tempImagePath, files.statusPath}) {
    if (IsTheImage(path, arguments.imagePath)) {
      return {HelperStatus::BadArguments, "qhocr参数错误!结果文件与图像相同:" + path};
    }
  }
  return RecogniseImage(arguments, documentPath, files);
}

int Answer(const RunFiles& files, const Outcome& outcome) {
  try {
    WriteStatusFile(files.statusPath, outcome.status, outcome.reason);
  } catch (const Error& error) {
    std::fprintf(stderr, "qhocr: cannot write %s: %s\n", files.statusPath.c_str(),
                 error.what());
    return kStatusNotWrittenExit;
  }
  if (outcome.status != HelperStatus::Ok) {
    std::fprintf(stderr, "qhocr: %s%s\n", StatusCode(outcome.status).c_str(),
                 outcome.reason.c_str());
  }
  return ExitStatusOf(outcome.status);
}

}  // namespace

int RunHelper(int argc, const char* const* argv) noexcept {
  try {
    const RunFiles files = FilesOf(argc, argv);
    // A status left by an earlier run must not answer for this one, even
    // when this run ends before it can write its own.
    RemoveQuietly(files.statusPath);
    Outcome outcome;
    try {
      outcome = Recognise(argc, argv, files);
    } catch (const std::exception& error) {
      outcome = {HelperStatus::Unexpected, std::string("qhocr意外错误!") + error.what()};
    }
    return Answer(files, outcome);
  } catch (...) {
    std::fputs("qhocr: unexpected failure\n", stderr);
    return kStatusNotWrittenExit;
  }
}

}  // namespace pixdoc::qhocr
