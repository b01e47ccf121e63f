// pixdoc-docs FOLDER: writes the manual pages and the bash completion of
// pixdoc into FOLDER, at build time: pixdoc-cli.1 and pixdoc.1 (roff), their
// gzipped copies for installing (.1.gz: no name and no time in the header,
// so the same sources give the same bytes), and pixdoc-cli.bash.
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "cli/completion_script.h"
#include "cli/manual_page.h"

namespace {

void WritePlain(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

// A gzip file being written; closed (and so finished) by Close, or at the
// latest when it goes.
class GzWriter {
 public:
  explicit GzWriter(const std::string& path) : file_(gzopen(path.c_str(), "wb9")) {}
  ~GzWriter() {
    if (file_ != nullptr) gzclose(file_);
  }
  GzWriter(const GzWriter&) = delete;
  GzWriter& operator=(const GzWriter&) = delete;

  [[nodiscard]] bool Write(const std::string& text) {
    return file_ != nullptr && gzwrite(file_, text.data(), static_cast<unsigned>(text.size())) ==
                                   static_cast<int>(text.size());
  }
  [[nodiscard]] bool Close() {
    gzFile file = std::exchange(file_, nullptr);
    return file != nullptr && gzclose(file) == Z_OK;
  }

 private:
  gzFile file_;
};

void WriteGzipped(const std::string& path, const std::string& text) {
  GzWriter file(path);
  if (!file.Write(text) || !file.Close()) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pixdoc-docs FOLDER\n");
    return 64;
  }
  const std::string folder = std::string(argv[1]) + "/";
  try {
    for (const auto& [name, page] : {std::pair{std::string("pixdoc-cli.1"),
                                               pixdoc::cli::CliManualPage()},
                                     std::pair{std::string("pixdoc.1"),
                                               pixdoc::cli::WindowManualPage()}}) {
      WritePlain(folder + name, page);
      WriteGzipped(folder + name + ".gz", page);
    }
    WritePlain(folder + "pixdoc-cli.bash", pixdoc::cli::BashCompletion());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "pixdoc-docs: %s\n", error.what());
    return 1;
  }
  return 0;
}
