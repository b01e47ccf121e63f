// The terminal of pixdoc-cli: the progress line's text, and printed lines
// that clear the live line first and draw it again after themselves.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cli/terminal.h"

namespace pixdoc::cli {
namespace {

TEST(CliProgressLine, DoneOfTotalTimesAndFile) {
  EXPECT_EQ(ProgressLineText(0, 10, 400, "a.jpg", 80), "已完成0/10 已用:400毫秒 正在处理:a.jpg");
  EXPECT_EQ(ProgressLineText(2, 10, 5000, "a.jpg", 80),
            "已完成2/10 已用:5秒 剩余:20秒 正在处理:a.jpg");
  EXPECT_EQ(ProgressLineText(1, 3, 61000, "b.tif", 80),
            "已完成1/3 已用:1分钟1秒 剩余:2分钟2秒 正在处理:b.tif");
  // Remaining time rounds halves to even: 5 ms / 2 * 1 = 2.5 -> 2.
  EXPECT_EQ(ProgressLineText(2, 3, 5, "c", 80), "已完成2/3 已用:5毫秒 剩余:2毫秒 正在处理:c");
}

TEST(CliProgressLine, LongNamesKeepTheirEndAndFitTheWidth) {
  const std::string name(200, 'x');
  const std::string line = ProgressLineText(1, 2, 1000, name + "end.jpg", 60);
  // The text before the name takes 37 columns (13 wide characters); with
  // one column kept free, 22 are left: "..." and the name's last 19.
  const std::string prefix = "已完成1/2 已用:1秒 剩余:1秒 正在处理:";
  EXPECT_EQ(line, prefix + "..." + std::string(12, 'x') + "end.jpg");
  // Chinese names are cut at a character boundary, two columns each.
  std::string chinese;
  for (int i = 0; i < 40; ++i) chinese += "扫";
  std::string nine;
  for (int i = 0; i < 9; ++i) nine += "扫";
  EXPECT_EQ(ProgressLineText(1, 2, 1000, chinese, 60), prefix + "..." + nine);
}

TEST(CliTerminal, LinesClearTheLiveLineAndDrawItAgain) {
  std::ostringstream out, err;
  Terminal terminal(out, err, true);
  terminal.PrintLine("before");
  terminal.ShowProgress(0, 2, "a.jpg");
  terminal.PrintLine("log line");
  terminal.ClearProgress();
  terminal.PrintLine("after");
  EXPECT_EQ(out.str(), "before\nlog line\nafter\n");
  const std::string drawn = err.str();
  const std::string progress = drawn.substr(0, drawn.find('\r'));
  EXPECT_TRUE(progress.starts_with("已完成0/2 已用:")) << drawn;
  EXPECT_EQ(drawn, progress + "\r\033[K" + progress + "\r\033[K");
}

TEST(CliTerminal, WithoutATerminalNothingButLines) {
  std::ostringstream out, err;
  Terminal terminal(out, err, false);
  terminal.ShowProgress(0, 2, "a.jpg");
  terminal.PrintLine("line");
  terminal.PrintErrorLine("problem");
  EXPECT_EQ(out.str(), "line\n");
  EXPECT_EQ(err.str(), "problem\n");
}

// Messages and file names reach the terminal as one visible line each: an
// ESC sequence or a line break in a name does nothing to the terminal. Log
// lines come already in that form and are printed as they are.
TEST(CliTerminal, NamesCannotControlTheTerminal) {
  std::ostringstream out, err;
  Terminal terminal(out, err, true);
  terminal.ShowProgress(0, 1, "a\x1b]0;owned\x07\r\n.jpg");
  terminal.PrintLine("图像个数为0,请检查!/in/\x1b[2J\r\n处理结果:合格");
  terminal.PrintErrorLine("pixdoc-cli: the run failed: 文件删除失败\r\n/out/\x9b.pdf");
  terminal.PrintLogLine("处理文件:/in/a\\r\\n.jpg");
  terminal.ClearProgress();
  EXPECT_EQ(out.str(),
            "图像个数为0,请检查!/in/\\x1B[2J\\r\\n处理结果:合格\n"
            "处理文件:/in/a\\r\\n.jpg\n");
  const std::string drawn = err.str();
  EXPECT_NE(drawn.find("正在处理:a\\x1B]0;owned\\x07\\r\\n.jpg"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("pixdoc-cli: the run failed: 文件删除失败\\r\\n/out/\\x9B.pdf\n"),
            std::string::npos)
      << drawn;
  // The only control sequences left are the terminal's own line clearing.
  std::string rest = drawn;
  for (size_t at; (at = rest.find("\r\033[K")) != std::string::npos;) rest.erase(at, 4);
  EXPECT_EQ(rest.find_first_of("\r\033\x07"), std::string::npos) << rest;
}

}  // namespace
}  // namespace pixdoc::cli
