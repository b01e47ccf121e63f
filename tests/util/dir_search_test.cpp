/*
 * Exercises SearchFiles on real scratch trees: which files the masks and the built-in clutter
 * rules admit, the order and shape of result lines, size totals, progress reporting, and what
 * happens when files vanish, links loop, folders cannot be read or the application is ending. The
 * Search helper fixes the options most tests share and runs without progress. RecordingDisplay and
 * PumpScope hook the process-wide progress display and message pump, so a test can watch the calls
 * or change the disk in the middle of a walk. DisplayScope and PumpScope clear their hook on
 * destruction, so no hook outlives its test.
 */
#include "src/util/dir_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/os/message_pump.h"
#include "src/util/error.h"
#include "src/util/progress.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/unprivileged.h"

namespace pixdoc {
namespace {

using testing::ScratchFolder;
namespace fs = std::filesystem;

// Records every progress call; an optional hook runs inside SetDetail.
class RecordingDisplay : public ProgressDisplay {
 public:
  // Every test that shows progress expects the detail line to be enabled in the look.
  void Show(std::string_view title, std::string_view detail, const ProgressLook& look) override {
    calls.push_back("show " + std::string(title) + " | " + std::string(detail));
    EXPECT_TRUE(look.showDetail);
  }
  void SetTitle(std::string_view text, bool) override { calls.push_back("title " + std::string(text)); }
  // The hook runs after the call is recorded, which lets a test act at the exact point where
  // SearchFiles updates the detail text.
  void SetDetail(std::string_view text, bool) override {
    calls.push_back("detail " + std::string(text));
    if (onDetail) onDetail();
  }
  void Close() override { calls.push_back("close"); }
  std::vector<std::string> calls;
  std::function<void()> onDetail;
};

// Installs the display for the scope's lifetime and resets it to null afterwards, so later tests
// run with no display.
class DisplayScope {
 public:
  explicit DisplayScope(std::shared_ptr<ProgressDisplay> display) { SetProgressDisplay(display); }
  ~DisplayScope() { SetProgressDisplay(nullptr); }
};

// Same pattern for the message pump hook, which SearchFiles triggers while it walks.
class PumpScope {
 public:
  explicit PumpScope(std::function<void()> hook) { os::SetPumpHook(std::move(hook)); }
  ~PumpScope() { os::SetPumpHook(nullptr); }
};

// Always clears first and suppresses the top-level keep-awake; progress is never shown, and the
// size total is handed back only when the caller asks for it.
StringList Search(const std::string& root, std::string_view masks, std::uint64_t* total = nullptr,
                  bool fullPaths = true, std::string_view exclusion = {},
                  const StringList* excluded = nullptr, bool grouped = false,
                  bool recurse = true) {
  StringList results;
  std::uint64_t size = 0;
  SearchFiles(root, results, size, masks,
              {.clearFirst = true,
               .recurse = recurse,
               .fullPaths = fullPaths,
               .exclusionMasks = exclusion,
               .excludedFolders = excluded,
               .groupedByFolder = grouped,
               .noTopLevelKeepAwake = true});
  if (total != nullptr) *total = size;
  return results;
}

StringList Sorted(StringList list) {
  std::sort(list.begin(), list.end());
  return list;
}

// A tree with everything a folder of scans tends to collect.
class SearchTree : public ::testing::Test {
 protected:
  // MakeFolder returns the folder with a trailing separator, so later paths are built as root +
  // "name".
  void SetUp() override {
    root = dir.MakeFolder("root");
    dir.Write("root/A.JPG", "12345");
    dir.Write("root/b.tif", "123");
    dir.Write("root/sub/b.jpg", "1234567");
    dir.Write("root/.hidden.jpg", "1");
    std::string ro = dir.Write("root/ro.tif", "12");
    // A read-only file must still be found and counted like any other.
    chmod(ro.c_str(), 0444);
    // Clutter covers system files in both letter cases, an editor lock file, names whose
    // extensions only resemble the masks, and recycle-bin or volume-information folders, including
    // one spelled in lower case and one with text after the name.
    for (const char* clutter :
         {"Thumbs.db", "THUMBS.DB", "desktop.ini", "vssver.scc", "~$report.tif", "README",
          "c.jpeg", "d.tiff", "e.tif.bak", "old$Recycle.Bin2/x.jpg",
          "System Volume Information/y.jpg", "deep/$recycle.bin/z.tif"}) {
      dir.Write(std::string("root/") + clutter);
    }
  }
  ScratchFolder dir;
  std::string root;
};

TEST_F(SearchTree, FindsWhatTheMasksAcceptAndSkipsClutter) {
  std::uint64_t total = 99;
  StringList found = Search(root, "*.jpg,*.tif", &total);
  EXPECT_EQ(Sorted(found), Sorted({root + "A.JPG", root + "b.tif", root + "sub/b.jpg",
                                   root + ".hidden.jpg", root + "ro.tif"}));
  // 18 bytes from the five accepted files: A.JPG matches *.jpg regardless of case, the hidden file
  // counts, while c.jpeg, d.tiff and e.tif.bak do not match.
  EXPECT_EQ(total, 5u + 3u + 7u + 1u + 2u);
}

// Seventeen files exist; the eight in system files, lock files and recycle or volume folders are
// dropped even under *.*, leaving the nine counted below.
TEST_F(SearchTree, EverythingMaskStillSkipsClutter) {
  StringList found = Search(root, "*.*");
  for (const auto& line : found) {
    EXPECT_EQ(line.find("Thumbs"), std::string::npos) << line;
    EXPECT_EQ(line.find("THUMBS"), std::string::npos) << line;
    EXPECT_EQ(line.find("~$"), std::string::npos) << line;
    EXPECT_EQ(line.find("ecycle"), std::string::npos) << line;
    EXPECT_EQ(line.find("Volume"), std::string::npos) << line;
    EXPECT_EQ(line.find("desktop.ini"), std::string::npos) << line;
  }
  EXPECT_NE(std::find(found.begin(), found.end(), root + "README"), found.end());
  EXPECT_EQ(found.size(), 9u);  // 5 images, README, c.jpeg, d.tiff, e.tif.bak
}

// A recycle-bin folder is excluded even when it is the root itself or lies above the root.
TEST_F(SearchTree, ARootInsideARecycleBinYieldsNothing) {
  dir.Write("old$Recycle.Bin2/scans/a.jpg");
  EXPECT_TRUE(Search(dir.Path() + "old$Recycle.Bin2/scans", "*.*").empty());
  EXPECT_TRUE(Search(root + "old$Recycle.Bin2", "*.*").empty());
}

// Clearing happens even when the root is missing, and progress shown for a failed search leaves no
// results.
TEST_F(SearchTree, MissingRootClearsAndFindsNothing) {
  StringList results{"stale"};
  std::uint64_t total = 7;
  SearchFiles(root + "missing", results, total, "*.*",
              {.clearFirst = true, .recurse = true, .fullPaths = true, .showProgress = true});
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(total, 0u);
  // A file given as the root is not a folder to walk, so it yields nothing.
  EXPECT_TRUE(Search(root + "A.JPG", "*.*").empty());
}

// Without clearFirst the existing line stays first and the 7-byte sub/b.jpg is added on top of the
// old total: 100 + 7 = 107.
TEST_F(SearchTree, WithoutClearFirstLinesAndSizesAccumulate) {
  StringList results{"earlier"};
  std::uint64_t total = 100;
  SearchFiles(root + "sub", results, total, "*.jpg",
              {.recurse = true, .fullPaths = true, .noTopLevelKeepAwake = true});
  EXPECT_EQ(results, (StringList{"earlier", root + "sub/b.jpg"}));
  EXPECT_EQ(total, 107u);
}

// The prefix cut from each full path is exactly as long as the root text passed in, not the
// normalised root.
TEST_F(SearchTree, RelativeLinesDropAsManyCharactersAsTheRootHas) {
  EXPECT_EQ(Search(root + "sub/", "*.jpg", nullptr, false), StringList{"b.jpg"});
  // Root "sub" is one character shorter than "sub/", so the separator stays in front of the name.
  EXPECT_EQ(Search(root + "sub", "*.jpg", nullptr, false), StringList{"/b.jpg"});
  EXPECT_EQ(Sorted(Search(root, "*.jpg", nullptr, false)),
            Sorted({"A.JPG", "sub/b.jpg", ".hidden.jpg"}));
}

// root ends with a separator; removing it must not change the results.
TEST_F(SearchTree, RootSpellingsAreNormalised) {
  std::string bare = root.substr(0, root.size() - 1);
  EXPECT_EQ(Search(bare, "*.jpg").size(), 3u);
  // With a bare root the full paths still gain the separator between the folder and the entry.
  EXPECT_EQ(Search(bare + "/sub", "*.jpg"), StringList{root + "sub/b.jpg"});
  // Two leading separators stay, as for a network share.
  EXPECT_EQ(Search("/" + root + "sub", "*.jpg"), StringList{"/" + root + "sub/b.jpg"});
}

// Trimming outer blanks would send the walk into "sub" instead of "sub ", so both files are found
// only if names are used as they stand.
TEST(SearchBlanks, FolderNamesWithOuterBlanksAreWalkedAsTheyAre) {
  ScratchFolder dir;
  std::string root = dir.MakeFolder(" root ");
  dir.Write(" root /sub /a.jpg");
  dir.Write(" root /sub/b.jpg");  // a different folder that trimming would reach
  EXPECT_EQ(Sorted(Search(dir.Path() + " root ", "*.jpg")),
            Sorted({root + "sub /a.jpg", root + "sub/b.jpg"}));
}

// Exclusion masks remove the two .tif files from the five matches.
TEST_F(SearchTree, ExclusionsRecursionAndExcludedFolders) {
  EXPECT_EQ(Sorted(Search(root, "*.jpg,*.tif", nullptr, true, "*.tif")),
            Sorted({root + "A.JPG", root + "sub/b.jpg", root + ".hidden.jpg"}));
  StringList excluded{root + "sub"};
  // An excluded folder matches with or without its trailing separator, dropping sub/b.jpg from the
  // three jpg files.
  EXPECT_EQ(Search(root, "*.jpg", nullptr, true, "", &excluded).size(), 2u);
  excluded = {root + "sub/"};
  EXPECT_EQ(Search(root, "*.jpg", nullptr, true, "", &excluded).size(), 2u);
  excluded = {root + "other/"};
  EXPECT_EQ(Search(root, "*.jpg", nullptr, true, "", &excluded).size(), 3u);
  // With recurse off only A.JPG and .hidden.jpg in the top folder remain.
  EXPECT_EQ(Search(root, "*.jpg", nullptr, true, "", nullptr, false, false).size(), 2u);
}

// Grouped mode gives one line per folder with matches, in the form folder=name,name,...; folders
// with no matches get no line.
TEST_F(SearchTree, GroupedLinesHoldOneFolderEach) {
  StringList found = Search(root, "*.jpg,*.tif", nullptr, true, "", nullptr, true);
  ASSERT_EQ(found.size(), 2u);
  auto top = std::find_if(found.begin(), found.end(),
                          [&](const std::string& l) { return l.rfind(root + "=", 0) == 0; });
  ASSERT_NE(top, found.end());
  // Skips the root and its "=" to leave the comma-separated names.
  std::string names = top->substr(root.size() + 1);
  for (const char* name : {"A.JPG", "b.tif", ".hidden.jpg", "ro.tif"}) {
    // Wrapping both sides in commas makes each name match as a whole entry rather than as part of
    // another name.
    EXPECT_NE(("," + names + ",").find(std::string(",") + name + ","), std::string::npos) << name;
  }
  // Four names and so three commas: nothing else joined the top folder's line.
  EXPECT_EQ(std::count(names.begin(), names.end(), ','), 3);
  EXPECT_NE(std::find(found.begin(), found.end(), root + "sub/=b.jpg"), found.end());
}

// Each folder's entries in name order, letter case ignored, folders and
// files interleaved; a sub-folder's files stand where its name sorts. The
// files are made out of order, so the file system's own order (creation order
// on some, a hash order on others) cannot pass for it.
TEST(SearchOrder, DepthFirstInNameOrderWhateverTheFileSystemsOrder) {
  ScratchFolder dir;
  const std::string root = dir.MakeFolder("r");
  for (const char* name : {"r/0006.tif", "r/c.jpg", "r/Sub/inner/d.jpg", "r/0004.tif",
                           "r/sub2/b.jpg", "r/Sub/B.jpg", "r/0008.TIF", "r/a.jpg", "r/0001.tif",
                           "r/Sub/a.jpg", "r/_cover.tif"}) {
    dir.Write(name);
  }
  // _cover.tif sorts after every letter, as it would if letters were folded to upper case before
  // comparing; folding to lower case would put it first. Sub comes before sub2 and its own files
  // before its inner folder.
  EXPECT_EQ(Search(root, "*.jpg,*.tif"),
            (StringList{root + "0001.tif", root + "0004.tif", root + "0006.tif",
                        root + "0008.TIF", root + "a.jpg", root + "c.jpg", root + "Sub/a.jpg",
                        root + "Sub/B.jpg", root + "Sub/inner/d.jpg", root + "sub2/b.jpg",
                        root + "_cover.tif"}));
}

// Checks the order of display calls: one Show first, title updates per folder, detail updates per
// count, and exactly one Close at the end.
TEST(SearchProgress, ShowsUpdatesAndClosesOnce) {
  ScratchFolder dir;
  std::string root = dir.MakeFolder("r");
  dir.Write("r/a.jpg");
  dir.Write("r/sub/b.jpg");
  auto display = std::make_shared<RecordingDisplay>();
  DisplayScope scope(display);
  StringList results;
  std::uint64_t total = 0;
  StringList visited;
  SearchFiles(root, results, total, "*.jpg",
              {.clearFirst = true,
               .recurse = true,
               .perFileAction = [&](const std::string& full) { visited.push_back(full); },
               .fullPaths = true,
               .showProgress = true});
  // The per-file action sees each full path in the same order the lines are added.
  EXPECT_EQ(visited, results);
  ASSERT_GE(display->calls.size(), 5u);
  // The opening Show carries the root in its title text and a zero count in its detail.
  EXPECT_EQ(display->calls.front(), "show 正在检索,请稍等......" + root + " | 已检索到0个文件");
  EXPECT_EQ(display->calls.back(), "close");
  EXPECT_EQ(std::count(display->calls.begin(), display->calls.end(), "close"), 1);
  // Entering a sub-folder retitles the display with that folder's path.
  EXPECT_NE(std::find(display->calls.begin(), display->calls.end(),
                      "title 正在检索,请稍等......" + root + "sub/"),
            display->calls.end());
  EXPECT_NE(std::find(display->calls.begin(), display->calls.end(), "detail 已检索到2个文件"),
            display->calls.end());

  display->calls.clear();
  // Grouped mode reports folders as well as files in its detail text: here two of each.
  SearchFiles(root, results, total, "*.jpg",
              {.clearFirst = true,
               .recurse = true,
               .fullPaths = true,
               .showProgress = true,
               .groupedByFolder = true});
  EXPECT_NE(std::find(display->calls.begin(), display->calls.end(),
                      "detail 已检索到2个目录,2个文件"),
            display->calls.end());

  display->calls.clear();
  // The helper never sets showProgress, so the display receives nothing.
  Search(root, "*.jpg");
  EXPECT_TRUE(display->calls.empty());
}

// The detail hook deletes the just-added file, so the size read that follows finds nothing and
// raises; the line already added stays, and Close still runs.
TEST(SearchVanishing, AFileGoneBeforeItsSizeIsReadRaises) {
  ScratchFolder dir;
  std::string root = dir.MakeFolder("r");
  dir.Write("r/a.jpg");
  auto display = std::make_shared<RecordingDisplay>();
  DisplayScope scope(display);
  StringList results;
  // The detail line is set after the line is added and before the size is
  // read: the file goes exactly there.
  display->onDetail = [&] { fs::remove(results.back()); };
  std::uint64_t total = 0;
  try {
    SearchFiles(root, results, total, "*.jpg",
                {.clearFirst = true, .recurse = true, .fullPaths = true, .showProgress = true});
    FAIL() << "no error";
  } catch (const Error& e) {
    // The error text is the missing-file message followed directly by the full path.
    EXPECT_EQ(std::string(e.what()), "文件不存在!" + root + "a.jpg");
  }
  EXPECT_EQ(results, StringList{root + "a.jpg"});
  EXPECT_EQ(display->calls.back(), "close");
}

// The pump runs before each entry is examined; removing gone.jpg there makes it disappear after
// listing, and it is skipped without an error.
TEST(SearchVanishing, AFileGoneBeforeItsAttributesAreReadIsSkipped) {
  ScratchFolder dir;
  std::string root = dir.MakeFolder("r");
  dir.Write("r/a.jpg");
  std::string gone = dir.Write("r/gone.jpg");
  // The pump runs before each entry is looked at.
  PumpScope pump([&] { fs::remove(gone); });
  EXPECT_EQ(Search(root, "*.jpg"), StringList{root + "a.jpg"});
}

// sub/up points back at the root and must not be walked again; side points at sub, which is not
// above it, so its file is found under the link's path too.
TEST(SearchLinks, ALinkBackToAnOuterFolderIsNotWalkedAgain) {
  ScratchFolder dir;
  std::string root = dir.MakeFolder("r");
  dir.Write("r/sub/b.jpg");
  fs::create_directory_symlink(root, root + "sub/up");
  fs::create_directory_symlink(root + "sub", root + "side");
  StringList found = Sorted(Search(root, "*.jpg"));
  EXPECT_EQ(found, Sorted({root + "sub/b.jpg", root + "side/b.jpg"}));
}

// A tree in which `lock` takes away what a reader may do, searched by a user
// whom the modes bind. Paths in `reported` and `found` are relative to the root.
struct UnreadableCase {
  // Label shown by SCOPED_TRACE when a case fails.
  const char* name;
  // Receives the scratch folder and the root, both ending in a separator; it runs after the tree
  // is handed to the unprivileged user.
  std::function<void(const std::string& base, const std::string& root)> lock;
  // Expected onUnreadable calls in order, with the root cut off each path, so the root itself
  // appears as "".
  std::vector<std::pair<std::string, std::string>> reported;  // path, reason
  // Expected result lines, relative to the root and sorted.
  StringList found;
};

// Skipped whenever the support helper reports a reason that the modes would not stop the reader.
TEST(SearchUnreadable, WhatCannotBeReadIsReportedAndTheRestIsFound) {
  if (const std::string why = testing::WhyPermissionsCannotBite(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  // The handler's reason must equal the system text for EACCES.
  const std::string denied = std::generic_category().message(EACCES);
  const UnreadableCase cases[] = {
      {"a sub-folder without any permission",
       [](const std::string&, const std::string& root) { chmod((root + "sub").c_str(), 0); },
       {{"sub/", denied}},
       {"a.jpg"}},
      {"a sub-folder that can be listed but not searched",
       [](const std::string&, const std::string& root) { chmod((root + "sub").c_str(), 0444); },
       {{"sub/", denied}},
       {"a.jpg"}},
      {"the root itself",
       [](const std::string&, const std::string& root) { chmod(root.c_str(), 0); },
       {{"", denied}},
       {}},
      {"a link into a folder the reader may not enter",
       [](const std::string& base, const std::string& root) {
         // private is created after the hand-over, so the unprivileged user cannot enter it once
         // it is set to 0700; the link reaches a target beyond it.
         fs::create_directories(base + "private");
         fs::create_directory_symlink(base + "private/inner", root + "link");
         chmod((base + "private").c_str(), 0700);
       },
       {{"link", denied}},
       {"a.jpg", "sub/b.jpg"}},
      {"a loop of links and a link to nothing stay silent",
       [](const std::string&, const std::string& root) {
         // A link to itself and a link to a missing file must produce neither a report nor a
         // result.
         fs::create_symlink(root + "loop", root + "loop");
         fs::create_symlink(root + "nowhere.jpg", root + "dangling.jpg");
       },
       {},
       {"a.jpg", "sub/b.jpg"}},
  };
  for (const UnreadableCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder dir;
    // Group and others get read and search access so the unprivileged user can reach the root at
    // all.
    fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    const std::string root = dir.MakeFolder("root");
    dir.Write("root/a.jpg");
    dir.Write("root/sub/b.jpg");
    // Done before lock, so anything lock creates is not handed over.
    testing::GiveToUnprivileged(dir.Path());
    c.lock(dir.Path(), root);

    // The checks run inside the callback and come back as a failure count, with mismatches printed
    // to stderr; only the status is checked here.
    const int status = testing::RunUnprivileged([&] {
      std::vector<std::pair<std::string, std::string>> reported;
      StringList results;
      std::uint64_t total = 0;
      SearchFiles(root, results, total, "*.jpg",
                  {.clearFirst = true,
                   .recurse = true,
                   .fullPaths = false,
                   .noTopLevelKeepAwake = true,
                   .onUnreadable = [&](const std::string& path, const std::string& reason) {
                     // Cutting root.size() characters makes the root's own path "" and a
                     // sub-folder "sub/".
                     reported.emplace_back(path.substr(root.size()), reason);
                   }});
      int failures = 0;
      if (reported != c.reported) {
        ++failures;
        for (const auto& [path, reason] : reported) {
          std::fprintf(stderr, "reported: '%s' %s\n", path.c_str(), reason.c_str());
        }
      }
      if (Sorted(results) != c.found) {
        ++failures;
        for (const auto& line : results) std::fprintf(stderr, "found: %s\n", line.c_str());
      }
      return failures;
    });
    EXPECT_EQ(status, 0);
    // The root case took away all access; owner access is put back at the end of each case.
    chmod(root.c_str(), 0700);
  }
}

// With no onUnreadable handler the walk raises instead, with the folder path (separator included),
// a space and the system reason in the message.
TEST(SearchUnreadable, WithoutAHandlerAnUnreadableFolderRaises) {
  if (const std::string why = testing::WhyPermissionsCannotBite(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  ScratchFolder dir;
  // Adds read and search for others to the existing mode, leaving the other bits as they are.
  fs::permissions(dir.Path(), fs::perms::others_read | fs::perms::others_exec,
                  fs::perm_options::add);
  const std::string root = dir.MakeFolder("root");
  dir.Write("root/locked/a.jpg");
  testing::GiveToUnprivileged(dir.Path());
  chmod((root + "locked").c_str(), 0);
  const std::string expected = "目录读取失败!" + root + "locked/ " +
                               std::generic_category().message(EACCES);
  const int status = testing::RunUnprivileged([&] {
    try {
      Search(root, "*.jpg");
    } catch (const Error& error) {
      if (error.what() == expected) return 0;
      std::fprintf(stderr, "raised: %s\n", error.what());
      return 1;
    }
    std::fprintf(stderr, "nothing raised\n");
    return 1;
  });
  EXPECT_EQ(status, 0);
}

// Once the terminating mark is set, the walk stops: no line is added and no further entry is
// looked at.
TEST(SearchInterruption, AnEndingApplicationStopsTheWalk) {
  ScratchFolder dir;
  const std::string root = dir.MakeFolder("r");
  for (const char* name : {"a.jpg", "b.jpg", "sub/c.jpg", "sub/d.jpg"}) dir.Write(std::string("r/") + name);
  // The mark is set while the first entry is looked at: nothing after it is
  // walked, however many entries remain.
  int pumps = 0;
  // Only the first pump sets the mark; a second pump would show the walk had gone on.
  PumpScope pump([&] {
    if (++pumps == 1) os::SetTerminating(true);
  });
  const StringList found = Search(root, "*.jpg");
  // The mark is process-wide and is reset before the checks, so a failed expectation cannot leave
  // it set.
  os::SetTerminating(false);
  EXPECT_TRUE(found.empty()) << found.size();
  EXPECT_EQ(pumps, 1);
}

}  // namespace
}  // namespace pixdoc
