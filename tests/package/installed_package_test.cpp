// The built package, unpacked into a throw-away root as dpkg would install
// it: its declared dependencies cover what its programs and the helpers they
// carry link, lintian finds no error, and the installed pixdoc-cli, run from
// the read-only /usr/bin of that root by a user without privileges, converts
// a tree writing only below that user's home and the output folder.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "pixdoc_version.h"
#include "tests/support/outside_tools.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/tiff_writer.h"
#include "tests/support/unprivileged.h"

namespace pixdoc::testing {
namespace {

namespace fs = std::filesystem;

// The folder the build writes packages into; the trailing slash lets file names be appended
// directly.
const std::string kPackageDir = std::string(PIXDOC_PACKAGE_DIR) + "/";

// Scans that folder for a name that starts with pixdoc_, the version and a hyphen, and ends in
// .deb, so a package of another version is never picked; the error code makes a missing folder
// yield nullopt instead of throwing, and with several matches the first one the iterator yields
// wins.
std::optional<std::string> BuiltPackage() {
  std::error_code ec;
  const std::string prefix = std::string("pixdoc_") + kPixdocVersion + "-";
  for (const auto& entry : fs::directory_iterator(kPackageDir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix) && name.ends_with(".deb")) return entry.path().string();
  }
  return std::nullopt;
}

// Every entry below `folder`: its path, kind, mode, size and modification time.
std::map<std::string, std::string> Listing(const fs::path& folder) {
  // Keyed by the path relative to the folder, so two listings of the same tree taken before and
  // after a run compare equal only if no entry was added, removed or changed.
  std::map<std::string, std::string> listing;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    struct stat info {};
    // lstat describes a symbolic link itself rather than its target; an entry that cannot be read
    // is left out of the listing.
    if (::lstat(entry.path().c_str(), &info) != 0) continue;
    std::ostringstream line;
    // Mode, size and modification time down to the nanosecond: a file rewritten with the same
    // bytes still changes its line.
    line << info.st_mode << " " << info.st_size << " " << info.st_mtim.tv_sec << "."
         << info.st_mtim.tv_nsec;
    listing[fs::relative(entry.path(), folder).string()] = line.str();
  }
  return listing;
}

// The package names dpkg-shlibdeps finds for `files`, from "shlibs:Depends=".
std::vector<std::string> LinkedPackages(const ScratchFolder& scratch,
                                        const std::vector<std::string>& files) {
  // A control file naming one binary package is the least dpkg-shlibdeps needs to run.
  scratch.Write("shlibdeps/debian/control", "Source: pixdoc\n\nPackage: pixdoc\nArchitecture: any\n");
  // -O prints the substitution variables on standard output instead of writing them to a file.
  std::vector<std::string> argv{"dpkg-shlibdeps", "-O"};
  argv.insert(argv.end(), files.begin(), files.end());
  // dpkg-shlibdeps reads debian/control of its working folder: run it there
  // through env's --chdir, an argument vector like any other.
  argv.insert(argv.begin(), {"env", "--chdir=" + scratch.File("shlibdeps")});
  const ToolResult result = RunTool(argv);
  EXPECT_EQ(result.status, 0) << result.err;
  std::vector<std::string> packages;
  const std::string key = "shlibs:Depends=";
  // Only the text after the key is parsed: for shlibs:Depends=libfoo (>= 1), libbar the
  // comma-separated items give libfoo and libbar, the first word of each, so version constraints
  // are dropped.
  const auto at = result.out.find(key);
  // Output without the key gives no names at all.
  if (at == std::string::npos) return packages;
  std::istringstream list(result.out.substr(at + key.size()));
  std::string item;
  while (std::getline(list, item, ',')) {
    std::istringstream words(item);
    std::string name;
    words >> name;
    // An item holding only whitespace yields no word and is skipped.
    if (!name.empty()) packages.push_back(name);
  }
  return packages;
}

class InstalledPackage : public ::testing::Test {
 protected:
  // Each case gets a freshly unpacked root; a missing tool or a missing package stops the case
  // before anything is unpacked.
  void SetUp() override {
    PIXDOC_REQUIRE_TOOLS("dpkg-deb", "dpkg-shlibdeps", "env");
    const std::optional<std::string> deb = BuiltPackage();
    ASSERT_TRUE(deb) << "no package in " << kPackageDir << " (the Package.Build test makes it)";
    deb_ = *deb;
    // Read and traverse rights for group and others let the unprivileged user reach the folders
    // handed to it later, while only the owner may write in the scratch folder itself.
    fs::permissions(scratch_.Path(), fs::perms::owner_all | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
    root_ = scratch_.MakeFolder("root");
    // dpkg-deb -x only extracts the files, without running maintainer scripts or recording the
    // package as installed.
    const ToolResult unpack = RunTool({"dpkg-deb", "-x", deb_, root_});
    ASSERT_EQ(unpack.status, 0) << unpack.err;
  }

  ScratchFolder scratch_;
  std::string deb_;
  std::string root_;
};

TEST_F(InstalledPackage, DeclaresWhatItsProgramsUse) {
  const ToolResult depends = RunTool({"dpkg-deb", "-f", deb_, "Depends"});
  ASSERT_EQ(depends.status, 0) << depends.err;
  // The leading comma and space let the first package of the field match the same pattern as the
  // others.
  const std::string declared = ", " + depends.out;
  // A name counts as declared only when followed by a space (a version constraint), a comma or the
  // end of the line, so tesseract-ocr-chi-sim is not taken as found inside
  // tesseract-ocr-chi-sim-vert.
  const auto isDeclared = [&](const std::string& name) {
    return declared.find(", " + name + " ") != std::string::npos ||
           declared.find(", " + name + ",") != std::string::npos ||
           declared.find(", " + name + "\n") != std::string::npos;
  };
  for (const char* name : {"tesseract-ocr-chi-sim", "tesseract-ocr-chi-tra", "tesseract-ocr-eng",
                           "tesseract-ocr-kor", "tesseract-ocr-jpn", "tesseract-ocr-rus",
                           "tesseract-ocr-fra", "tesseract-ocr-chi-sim-vert",
                           "tesseract-ocr-chi-tra-vert", "tesseract-ocr-jpn-vert",
                           "tesseract-ocr-kor-vert", "tesseract-ocr-osd", "fonts-arphic-uming",
                           "fonts-unfonts-core", "qt6-translations-l10n"}) {
    EXPECT_TRUE(isDeclared(name)) << name << " in " << depends.out;
  }
  std::vector<std::string> programs;
  for (const char* name : {"usr/bin/pixdoc-cli", "usr/bin/pixdoc"}) {
    // Only the programs present are checked, so a package without the window program still passes;
    // at least one must exist.
    if (fs::exists(root_ + name)) programs.push_back(root_ + name);
  }
  ASSERT_FALSE(programs.empty());
  // Every package dpkg-shlibdeps derives from the libraries the programs link must appear in
  // Depends.
  for (const std::string& name : LinkedPackages(scratch_, programs)) {
    EXPECT_TRUE(isDeclared(name)) << name << " in " << depends.out;
  }
  // Nothing but the programs in /usr/bin: the helpers travel inside them.
  std::vector<std::string> bin;
  for (const auto& entry : fs::directory_iterator(root_ + "usr/bin")) {
    bin.push_back(entry.path().filename().string());
  }
  std::sort(bin.begin(), bin.end());
  // Exactly the two programs, compared after sorting because directory order is unspecified.
  EXPECT_EQ(bin, (std::vector<std::string>{"pixdoc", "pixdoc-cli"}));
}

TEST_F(InstalledPackage, LintianFindsNoError) {
  PIXDOC_REQUIRE_TOOLS("lintian");
  const ToolResult lintian = RunTool({"lintian", deb_});
  // Both checks are needed: no line reporting an error in the output, and a zero exit status.
  EXPECT_EQ(lintian.out.find("E: "), std::string::npos) << lintian.out;
  EXPECT_EQ(lintian.status, 0) << lintian.out << lintian.err;
}

// The user's folders receive the state, the logs and the helpers; the
// installed root and everything else stay as they were.
TEST_F(InstalledPackage, ConvertsATreeAsAnUnprivilegedUserWritingOnlyInItsOwnFolders) {
  // When the helper returns a reason why permission checks cannot take effect here, the case is
  // skipped with that reason.
  if (const std::string why = WhyPermissionsCannotBite(); !why.empty()) GTEST_SKIP() << why;
  const std::string home = scratch_.MakeFolder("home");
  const std::string tmp = scratch_.MakeFolder("tmp");
  const std::string out = scratch_.MakeFolder("out");
  scratch_.MakeFolder("in/2019");
  // One page in a subfolder and one at the top, so the output must reproduce the folder structure.
  WriteTiff(scratch_.File("in/2019/letter.tif"), {GeneratedPage(1, 1, 400, 500, 200)});
  WriteTiff(scratch_.File("in/form.tif"), {GeneratedPage(8, 1, 300, 200, 150)});
  // Only these three folders become writable for the unprivileged user; the root and the input
  // stay with the test's own user.
  GiveToUnprivileged(home);
  GiveToUnprivileged(tmp);
  GiveToUnprivileged(out);
  // Snapshots taken before the run, compared with fresh listings afterwards.
  const auto rootBefore = Listing(root_);
  const auto inputBefore = Listing(scratch_.File("in"));

  const std::string program = root_ + "usr/bin/pixdoc-cli";
  const int status = RunUnprivileged([&] {
    // env -i empties the environment, so the program sees only these variables: its home and
    // temporary folder lie in the scratch folder, and only /usr/bin and /bin are on PATH.
    const ToolResult run = RunTool({"env", "-i", "HOME=" + home, "TMPDIR=" + tmp,
                                    "PATH=/usr/bin:/bin", "LANG=C.UTF-8", program, "convert",
                                    scratch_.File("in"), out, "-q", "-j", "2"});
    // On failure the program's output is printed from inside the unprivileged run so that it
    // reaches the test log; the returned status is what the assertion below checks.
    if (run.status != 0) std::fprintf(stderr, "%s%s", run.out.c_str(), run.err.c_str());
    return run.status;
  });
  ASSERT_EQ(status, 0);

  EXPECT_TRUE(fs::is_regular_file(out + "2019/letter.pdf"));
  EXPECT_TRUE(fs::is_regular_file(out + "form.pdf"));
  const std::string state = home + ".local/state/qhsoft/";
  // Both journal files must exist under the user's state folder.
  EXPECT_TRUE(fs::is_regular_file(state + "处理日志_合格.txt"));
  EXPECT_TRUE(fs::is_regular_file(state + "处理日志_不合格.txt"));
  const std::string deployed = home + ".local/share/qhsoft/";
  // The helpers must have been deployed into the user's data folder, since /usr/bin holds only the
  // two programs.
  EXPECT_TRUE(fs::is_regular_file(deployed + "jbig2/jbig2"));
  EXPECT_TRUE(fs::is_regular_file(deployed + "pdflib/pdflib.so"));

  // The installed root and the input tree keep the same entries, modes, sizes and times as before
  // the run.
  EXPECT_EQ(Listing(root_), rootBefore);
  EXPECT_EQ(Listing(scratch_.File("in")), inputBefore);
  // Nothing may be left in the temporary folder.
  EXPECT_TRUE(fs::is_empty(tmp));
  std::vector<std::string> top;
  for (const auto& entry : fs::directory_iterator(scratch_.Path())) {
    top.push_back(entry.path().filename().string());
  }
  std::sort(top.begin(), top.end());
  // No new entry may appear beside the five folders of the scratch root.
  EXPECT_EQ(top, (std::vector<std::string>{"home", "in", "out", "root", "tmp"}));
  for (const auto& [path, what] : Listing(home)) {
    // Anything the program writes in the home folder must lie under .local.
    EXPECT_TRUE(path.starts_with(".local")) << "written in the home folder: " << path;
  }

  // What the deployed helpers link is declared too.
  const std::vector<std::string> helpers{deployed + "jbig2/jbig2", deployed + "pdflib/pdflib.so"};
  // A plain substring search of the Depends field, looser than the match isDeclared makes.
  const ToolResult depends = RunTool({"dpkg-deb", "-f", deb_, "Depends"});
  for (const std::string& name : LinkedPackages(scratch_, helpers)) {
    EXPECT_NE(depends.out.find(name), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace pixdoc::testing
