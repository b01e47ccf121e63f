/*
 * Checks the path helpers. FolderOf and FileNameOf split at the last '/', treating ':' and '\' as
 * ordinary characters, and FileNameOf also trims blanks. ExtensionOf lower-cases the text from the
 * last dot. ReplaceText replaces the first or every occurrence, optionally ignoring case.
 * NormalizeFolder and NormalizeUncFolder trim blanks and add or drop separators at either end.
 * ProgramFolder and StateFolder are compared with the executable's folder from /proc/self/exe.
 */
#include "src/util/paths.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace pixdoc {
namespace {

struct FolderCase {
  const char* path;
  const char* folder;
};

TEST(FolderOf, TakesEverythingUpToTheLastSlash) {
  const FolderCase cases[] = {
      {"/scans/a.tif", "/scans/"},
      {"a.tif", ""},
      {"/", "/"},
      {"scans/", "scans/"},
      {"C:a.tif", ""},  // ":" is an ordinary character here
      {"back\\slash\\a.tif", ""},
      {"/a b/\"q\"/-x.tif", "/a b/\"q\"/"},
      {"//server/share/a.tif", "//server/share/"},
  };
  // The folder keeps its trailing slash and is empty when the path has no '/'.
  for (const auto& c : cases) EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
}

struct NameCase {
  const char* path;
  const char* withExtension;
  const char* withoutExtension;
};

TEST(FileNameOf, SplitsTheLastComponent) {
  const NameCase cases[] = {
      {"/scans/report.old.tif", "report.old.tif", "report.old"},
      {"/scans/README", "README", "README"},
      {"/scans/ a.tif ", "a.tif", "a"},
      {"/scans/.jpg", ".jpg", ""},
      {"a\\b.tif", "a\\b.tif", "a\\b"},
      {"/scans/", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileNameOf(c.path, true), c.withExtension) << c.path;
    EXPECT_EQ(FileNameOf(c.path, false), c.withoutExtension) << c.path;
  }
}

struct ExtensionCase {
  const char* path;
  const char* withDot;
  const char* withoutDot;
};

TEST(ExtensionOf, LowerCasesFromTheLastDotOfTheLastComponent) {
  const ExtensionCase cases[] = {
      {"/scans/A.TIF", ".tif", "tif"},
      {"/scans.d/README", "", ""},
      {"/x/.jpg", ".jpg", "jpg"},
      {"/x/a.tif.BAK", ".bak", "bak"},
      {"/x/\xC3\x84.JPG", ".jpg", "jpg"},
      {"/x/a.", ".", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtensionOf(c.path, true), c.withDot) << c.path;
    EXPECT_EQ(ExtensionOf(c.path, false), c.withoutDot) << c.path;
  }
}

struct ReplaceCase {
  const char* text;
  const char* oldText;
  const char* newText;
  bool all;
  bool ignoreCase;
  const char* result;
};

TEST(ReplaceText, ReplacesFirstOrEveryOccurrence) {
  const ReplaceCase cases[] = {
      {"a;b;c", ";", ",", true, false, "a,b,c"},
      {"a;b;c", ";", ",", false, false, "a,b;c"},
      {"ABCabc", "b", "x", true, true, "AxCaxc"},
      {"ABCabc", "b", "x", true, false, "ABCaxc"},
      {"abc", "", "x", true, false, "abc"},
      {"aa", "a", "aa", true, false, "aaaa"},
      {"*.jpg，*.tif", "，", ",", true, false, "*.jpg,*.tif"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceText(c.text, c.oldText, c.newText, {.all = c.all, .ignoreCase = c.ignoreCase}), c.result) << c.text;
  }
}

struct NormalizeCase {
  const char* path;
  Separator leading;
  Separator trailing;
  const char* result;
};

constexpr Separator kAdd = Separator::Add;
constexpr Separator kDrop = Separator::Drop;

TEST(NormalizeFolder, AddsOrDropsSeparatorsAtEitherEnd) {
  // After trimming, a path that is nothing but separators becomes empty and gets no separator
  // added back ("/" gives ""). A backslash is kept as text, so "scans\\in" only gains a trailing
  // '/'.
  const NormalizeCase cases[] = {
      {"/scans/in", kDrop, kAdd, "scans/in/"},
      {"/", kDrop, kAdd, ""},
      {" /scans ", kAdd, kAdd, "/scans/"},
      {"scans", kAdd, kDrop, "/scans"},
      {"", kAdd, kAdd, ""},
      {"/scans/", kAdd, kDrop, "/scans"},
      {"scans\\in", kDrop, kAdd, "scans\\in/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NormalizeFolder(c.path, {.leading = c.leading, .trailing = c.trailing}), c.result) << c.path;
  }
}

TEST(NormalizeUncFolder, KeepsBothLeadingSeparators) {
  // Both leading slashes of a "//server/share" path survive, and a lone "/" still becomes empty.
  EXPECT_EQ(NormalizeUncFolder("//server/share/scans", Separator::Add), "//server/share/scans/");
  EXPECT_EQ(NormalizeUncFolder(" //server/share/ ", Separator::Drop), "//server/share");
  EXPECT_EQ(NormalizeUncFolder("/", Separator::Add), "");
}

TEST(ProgramFolder, IsTheFolderOfTheRunningExecutable) {
  std::string folder = ProgramFolder();
  // The expected folder ends in '/', like the other folder helpers.
  EXPECT_EQ(folder, std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/");
  // The build folder is writable, so the state lives beside the program.
  EXPECT_EQ(StateFolder(), folder);
}

}  // namespace
}  // namespace pixdoc
