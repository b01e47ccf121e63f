/*
 * Returns the fixed texts of the main window, built as fresh values on each call.
 */
#include "src/app/window/window_texts.h"

namespace pixdoc {

QStringList UsageTextLines() {
  // Each numbered usage point is one entry. After them come two empty entries and one entry of 165
  // spaces, so the list has three entries beyond the numbered points.
  return {
      QStringLiteral("1.压缩因子范围0-1000,值越大，生成的文件就越大，质量就越好"),
      QStringLiteral("2.默认黑白图像压缩为jbig2格式pdf(否则生成G4FAX TIFF格式pdf),"
                     "灰度图像彩色图像压缩为jpeg2000格式pdff(否则生成jpeg格式pdf)"),
      QStringLiteral("3.支持图像类型:*.tif;*.gif;*.jpg;*.pcx;*.bmp;*.ico;*.cur;*.png;*.dcm;*.wmf;"
                     "*.emf;*.tga;*.pxm;*.wbmp;*.jp2;*.j2k;*.dcx;*.crw;*.psd;*.iev;*.lyr;*.all;"
                     "*.wdp;*.avi;*.mpg;*.wmv"),
      QStringLiteral("4.支持批量转换"),
      QStringLiteral("5.生成pdf大小小于或等于原图像大小，判为合格；否则判为不合格"),
      QStringLiteral("6.批量转换时检索所选目录及其全部子目录中符合批量图像类型(如*.jpg,*.tif)的图像，"
                     "pdf按原目录结构保存到输出目录，处理日志保存在程序所在目录"),
      QStringLiteral("7.双层pdf由OCR引擎识别文字后生成(对应Office 2003的文档识别OCR引擎，"
                     "本程序使用Tesseract)，文字层放在图像下面，可以检索和复制"),
      QStringLiteral("8.文字红色复选框选中,可以把ocr识别的文字在pdf中显示出来，可以看ocr识别效果"),
      QStringLiteral("9.无须管理员权限运行，无须其他dll/activex支持，无须安装无须安装Adobe pdf Reader"),
      QStringLiteral("10.纠偏:扫描歪斜的页面先摆正再生成pdf(命令行--deskew，或“更多设置…”中选择)"),
      QStringLiteral("11.分卷:每个目录的图像合成一个pdf，而不是每个图像一个pdf(命令行--pdf-per-folder)"),
      QStringLiteral("12.文字输出:识别的文字另存为ALTO、hOCR或纯文本文件(命令行--text-outputs alto,hocr,txt)"),
      QStringLiteral("13.保留原编码:jpeg和jpeg2000图像原样放入pdf，png和LZW/Deflate压缩的tif在更小时无损放入"
                     "(命令行--keep-source-coding，或“更多设置…”中选择)"),
      QString(),
      QString(),
      QString(165, u' '),
  };
}

QStringList VersionHistoryLines() {
  // Newest release first, one entry per release.
  return {
      QStringLiteral("2019-03-04发布2.01版，实现双层pdf的生成"),
      QStringLiteral("2019-02-27发布2.0版，支持生成jpeg2000/jbig2格式pdf"),
      QStringLiteral("2011-10-27发布1.0版，实现了bmp/jpg/tiff等图片到pdf的转换"),
  };
}

// A new string on each call; the text itself stays the same.
QString IdleStatusLine() { return QStringLiteral("就绪：请选择“单个图像”或“批量转换”"); }

}  // namespace pixdoc
