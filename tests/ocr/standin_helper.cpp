// Stands in for the OCR helper executable in the runner's tests. It answers
// as the runner requires of the helper, scripted by the test:
//
// PIXDOC_STANDIN_LOG    file to which every start appends one line: the
//                       program path, "OMP_THREAD_LIMIT=" + its value, and
//                       the arguments, separated by tabs.
// PIXDOC_STANDIN_SCRIPT file of answers, line n for the n-th start (counted
//                       by the lines of the log; the last line repeats).
//                       Tab-separated fields:
//                         status  the status file's text; "-" writes none
//                         text    the text result; "-" writes none
//                         xml     "xml" writes the layout document with the
//                                 text as its page text and its blank-
//                                 separated words on one line; "-" none
//                         extra   optional: "demo" leaves the sample page;
//                                 "die" ends the helper by SIGKILL before
//                                 it writes anything, "abort" by abort();
//                                 "stall" waits forever before it writes
//                                 anything; "trail" (kept only) writes
//                                 everything and answers with stray bytes
//                                 after the status line
// PIXDOC_STANDIN_COPY   when set, argument 1 is copied to this file.
// PIXDOC_STANDIN_HANG   when set, it waits forever and does nothing else
//                       (another run's copy of the helper).
// PIXDOC_STANDIN_PIDS   file to which every request appends the process id
//                       that handled it, one a line.
//
// Started with "--serve" (and a language row, which it ignores) it is kept
// running as the real helper is (ocr/helper/helper_serving.h): each request
// of nine NUL-terminated fields counts as one start and is answered with the
// exit status and a line feed.
//
// The status file and the sample page go into the folder of argument 5,
// named after the program's own file name, as the real helper does.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) fields.push_back(field);
  return fields;
}

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Whether the answer of the request in hand gets stray bytes after it.
bool trailingBytes = false;

int AnswerOnce(int argc, const char* const* argv) {
  const std::string log = Env("PIXDOC_STANDIN_LOG");
  const std::size_t start = log.empty() ? 0 : Lines(log).size();
  if (!log.empty()) {
    std::ofstream out(log, std::ios::app);
    out << argv[0] << "\tOMP_THREAD_LIMIT=" << Env("OMP_THREAD_LIMIT");
    for (int i = 1; i < argc; ++i) out << '\t' << argv[i];
    out << '\n';
  }
  if (const std::string pids = Env("PIXDOC_STANDIN_PIDS"); !pids.empty()) {
    std::ofstream(pids, std::ios::app) << ::getpid() << '\n';
  }
  if (argc != 10) return 2;

  if (const std::string copy = Env("PIXDOC_STANDIN_COPY"); !copy.empty()) {
    std::error_code ec;
    fs::copy_file(argv[1], copy, fs::copy_options::overwrite_existing, ec);
  }

  const std::vector<std::string> script = Lines(Env("PIXDOC_STANDIN_SCRIPT"));
  if (script.empty()) return 3;
  std::vector<std::string> answer = Fields(script[std::min(start, script.size() - 1)]);
  answer.resize(4);
  if (answer[3] == "die") ::raise(SIGKILL);
  if (answer[3] == "abort") std::abort();
  if (answer[3] == "stall") {
    while (true) ::pause();
  }
  trailingBytes = answer[3] == "trail";

  const fs::path textResult = argv[2];
  const fs::path workFolder = fs::path(argv[5]).parent_path();
  const std::string helperBase = fs::path(argv[0]).stem().string();
  Write(argv[5], "helper's own image");
  if (answer[0] != "-") Write(workFolder / (helperBase + "_ocrflag.txt"), answer[0]);
  if (answer[1] != "-") Write(textResult, answer[1]);
  if (answer[2] == "xml") {
    fs::path document = textResult;
    document.replace_extension(".xml");
    // One line of words, 100 pixels apart, so a text layer has something
    // to place.
    std::string words;
    std::istringstream in(answer[1]);
    std::string word;
    for (int i = 0; in >> word; ++i) {
      const int left = 20 + 100 * i;
      words += "<Word LineId=\"1\" RegionId=\"1\" Left=\"" + std::to_string(left) +
               "\" Top=\"20\" Right=\"" + std::to_string(left + 80) + "\" Bottom=\"60\" Text=\"" +
               word + "\"/>";
    }
    Write(document, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Data><Area Left=\"0\" Top=\"0\" "
                    "Width=\"1\" Height=\"1\" Text=\"" + answer[1] + "\">" + words +
                    "</Area></Data>\n");
  }
  if (answer[3] == "demo") Write(workFolder / (helperBase + "_ocrdemo.tif"), "sample page");
  return 0;
}

int Serve(const char* program) {
  std::vector<std::string> fields(1, program);
  std::string field;
  char c = 0;
  while (::read(STDIN_FILENO, &c, 1) == 1) {
    if (c != '\0') {
      field.push_back(c);
      continue;
    }
    fields.push_back(field);
    field.clear();
    if (fields.size() < 10) continue;
    std::vector<const char*> argv;
    for (const std::string& f : fields) argv.push_back(f.c_str());
    std::string reply = std::to_string(AnswerOnce(10, argv.data())) + "\n";
    if (trailingBytes) reply += "stray";
    if (::write(STDOUT_FILENO, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size())) {
      return 2;
    }
    fields.resize(1);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!Env("PIXDOC_STANDIN_HANG").empty()) {
    while (true) ::pause();
  }
  if ((argc == 2 || argc == 3) && std::string(argv[1]) == "--serve") return Serve(argv[0]);
  return AnswerOnce(argc, argv);
}
