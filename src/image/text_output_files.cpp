/*
 * Each text file is a File that reserves a hidden name through its own StagedOutput, is reopened
 * there at once by the constructor, grows page by page, and is renamed only in Publish. AddPage
 * and Publish both go through WriteHeads, so the heads come first even when no page is added.
 * Publish first ends and closes every file, then renames each in turn. Withdraw undoes only those
 * renames.
 */
#include "src/image/text_output_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/ocrengine/ocr_languages.h"
#include "platform/ocrengine/tess_api.h"
#include "platform/ocrengine/vertical_text.h"
#include "platform/os/file_descriptor.h"
#include "src/ocr/page/recognizer.h"
#include "src/util/error.h"

namespace pixdoc {

struct TextOutputFiles::File {
  File(ocr::TextOutputKind k, const std::string& finalPath)
      : kind(k), path(finalPath), staged(finalPath, kTextOutputFailed) {}

  [[noreturn]] void Fail(int error) const {
    throw Error(kTextOutputFailed + path + " " + std::strerror(error));
  }

  // The hidden name was reserved with mode 0600; the file is made again
  // under it, exclusively, so that it gets the mode the user's umask gives
  // new files, as the PDF does.
  void Open() {
    ::unlink(staged.Path().c_str());
    // O_EXCL with O_NOFOLLOW makes the open fail, rather than reuse or follow, anything that took
    // the name between the unlink and this call.
    fd = os::FileDescriptor(::open(staged.Path().c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.IsOpen()) Fail(errno);
  }

  void Write(std::string_view bytes) const {
    // A short write is resumed: if 10 bytes are asked and 4 are written, the next pass writes the
    // remaining 6; a signal before any byte just retries.
    while (!bytes.empty()) {
      const ssize_t written = ::write(fd.Get(), bytes.data(), bytes.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        Fail(errno);
      }
      bytes.remove_prefix(static_cast<size_t>(written));
    }
  }

  void Close() {
    // EINVAL means the file cannot be synced, which leaves its bytes written, so only other
    // failures raise.
    if (::fdatasync(fd.Get()) != 0 && errno != EINVAL) Fail(errno);
    if (!fd.Close()) Fail(errno);
  }

  ocr::TextOutputKind kind;
  std::string path;
  StagedOutput staged;
  os::FileDescriptor fd;
  // Set only after this file's rename succeeded, so Withdraw never removes a final name this
  // object did not put in place.
  bool published = false;
};

std::vector<std::string> TextOutputPaths(const std::string& pdfPath,
                                         const ConversionSettings& settings) {
  std::vector<std::string> paths;
  if (!settings.TwoLayer) return paths;
  for (const ocr::TextOutputKind kind : ocr::TextOutputKinds(settings.TextOutputs)) {
    paths.push_back(ocr::TextOutputPath(pdfPath, kind));
  }
  return paths;
}

ocr::TextSoftware RecognitionSoftware(const ConversionSettings& settings, bool vertical) {
  ocr::TextSoftware software;
  software.engine = "Tesseract";
  software.version = ocrengine::EngineVersion();
  const int languageId = ocr::OcrLanguageId(settings.OcrLanguage);
  software.model = ocrengine::ModelName(languageId);
  // The vertical model is appended to the same field, giving "model, vertical model".
  if (vertical) software.model += ", " + ocrengine::VerticalModelName(languageId);
  return software;
}

TextOutputFiles::TextOutputFiles(const std::string& pdfPath, int kinds) {
  for (const ocr::TextOutputKind kind : ocr::TextOutputKinds(kinds)) {
    files_.push_back(std::make_unique<File>(kind, ocr::TextOutputPath(pdfPath, kind)));
    files_.back()->Open();
  }
}

TextOutputFiles::~TextOutputFiles() = default;

void TextOutputFiles::WriteHeads(const ocr::TextSoftware& software) {
  // The flag keeps the heads to one write, whether AddPage or Publish comes first.
  if (headsWritten_) return;
  headsWritten_ = true;
  for (const auto& file : files_) {
    if (file->kind == ocr::kAltoOutput) file->Write(ocr::AltoHead(software));
    if (file->kind == ocr::kHocrOutput) file->Write(ocr::HocrHead(software));
  }
}

void TextOutputFiles::AddPage(const ocr::OutputPage& page, const ocr::TextSoftware& software) {
  WriteHeads(software);
  for (const auto& file : files_) {
    switch (file->kind) {
      case ocr::kAltoOutput:
        file->Write(ocr::AltoPage(page));
        break;
      case ocr::kHocrOutput:
        file->Write(ocr::HocrPage(page));
        break;
      case ocr::kPlainTextOutput:
        file->Write(ocr::PlainTextPage(page));
        break;
    }
  }
}

void TextOutputFiles::Publish(const ocr::TextSoftware& software) {
  WriteHeads(software);
  // Every file is ended and synced before any rename, so a write failure raises while no text file
  // has its final name yet.
  for (const auto& file : files_) {
    if (file->kind == ocr::kAltoOutput) file->Write(ocr::AltoTail());
    if (file->kind == ocr::kHocrOutput) file->Write(ocr::HocrTail());
    file->Close();
  }
  // A rename that fails raises here; files renamed before it keep published set, for Withdraw.
  for (const auto& file : files_) {
    (void)file->staged.Publish();
    file->published = true;
  }
}

void TextOutputFiles::Withdraw() {
  for (const auto& file : files_) {
    if (file->published) ::unlink(file->path.c_str());
  }
}

}  // namespace pixdoc
