/*
 * Paints the program logo into a transparent pixmap of the requested size. It draws a rounded
 * gradient background, a grey scanned page with lines of text, an arrow, a red page labelled PDF,
 * a sprout above them and a caption beneath. Positions, page sizes and font sizes are fractions of
 * width and height, so the drawing scales with the pixmap. Pen widths, the arrowhead and the
 * corner radius stay in fixed pixels.
 */
#include "src/app/window/logo_picture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "src/app/window/window_font.h"

namespace pixdoc {
namespace {

void DrawPage(QPainter& painter, QRectF page, const QColor& edge, const QColor& fill) {
  // The folded corner is 28% of the page width: a 48-pixel page gets a 13.44-pixel fold. The
  // outline cuts that corner off, and the triangle drawn afterwards fills it in a lighter shade of
  // the edge colour with the same pen.
  const qreal fold = page.width() * 0.28;
  QPainterPath outline;
  outline.moveTo(page.topLeft());
  outline.lineTo(page.right() - fold, page.top());
  outline.lineTo(page.right(), page.top() + fold);
  outline.lineTo(page.bottomRight());
  outline.lineTo(page.bottomLeft());
  outline.closeSubpath();
  painter.setPen(QPen(edge, 1.5));
  painter.setBrush(fill);
  painter.drawPath(outline);
  QPainterPath corner;
  corner.moveTo(page.right() - fold, page.top());
  corner.lineTo(page.right() - fold, page.top() + fold);
  corner.lineTo(page.right(), page.top() + fold);
  painter.setBrush(edge.lighter(160));
  painter.drawPath(corner);
}

// The stem rises 55% of size above the base, and both leaves grow from a point 45% of size up.
// Each leaf is two cubic curves that leave the stem point and return to it, filled with no
// outline. The right leaf is a lighter green than the left.
void DrawSprout(QPainter& painter, QPointF base, qreal size) {
  painter.setPen(QPen(QColor(0x2e, 0x7d, 0x32), size * 0.08, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(base, base - QPointF(0, size * 0.55));
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x43, 0xa0, 0x47));
  QPainterPath left;
  const QPointF stem = base - QPointF(0, size * 0.45);
  left.moveTo(stem);
  left.cubicTo(stem + QPointF(-size * 0.2, -size * 0.35), stem + QPointF(-size * 0.55, -size * 0.2),
               stem + QPointF(-size * 0.6, -size * 0.05));
  left.cubicTo(stem + QPointF(-size * 0.4, size * 0.05), stem + QPointF(-size * 0.1, 0), stem);
  painter.drawPath(left);
  QPainterPath right;
  right.moveTo(stem);
  right.cubicTo(stem + QPointF(size * 0.2, -size * 0.45), stem + QPointF(size * 0.55, -size * 0.35),
                stem + QPointF(size * 0.62, -size * 0.2));
  right.cubicTo(stem + QPointF(size * 0.4, -size * 0.05), stem + QPointF(size * 0.1, 0), stem);
  painter.setBrush(QColor(0x66, 0xbb, 0x6a));
  painter.drawPath(right);
}

}  // namespace

QPixmap LogoPicture(int width, int height) {
  QPixmap picture(width, height);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);

  QLinearGradient sky(0, 0, 0, height);
  sky.setColorAt(0, QColor(0xf6, 0xfb, 0xf6));
  sky.setColorAt(1, QColor(0xd6, 0xe8, 0xd6));
  painter.setPen(Qt::NoPen);
  painter.setBrush(sky);
  // The rounded background is inset one pixel on every side and has a fixed 10-pixel corner
  // radius.
  painter.drawRoundedRect(QRectF(1, 1, width - 2, height - 2), 10, 10);

  // The scan (grey lines of text) and the PDF it becomes.
  const qreal pageW = width * 0.3;
  const qreal pageH = height * 0.5;
  // At 160x128 the scan page starts at (12.8, 38.4) and is 48 by 64. The arrow then runs from 67.2
  // to 89.6, and the PDF page starts at 96 and ends at 144, inside the 160-pixel width.
  const QRectF scan(width * 0.08, height * 0.3, pageW, pageH);
  DrawPage(painter, scan, QColor(0x70, 0x78, 0x70), QColor(0xfa, 0xfa, 0xf5));
  painter.setPen(QPen(QColor(0x9a, 0xa0, 0x9a), 2));
  for (int i = 0; i < 5; ++i) {
    // The five lines sit at 38%, 50%, 62%, 74% and 86% of the page height. The last one stops 45%
    // of the page width short of the right edge, like the end of a paragraph.
    const qreal y = scan.top() + pageH * (0.38 + i * 0.12);
    painter.drawLine(QPointF(scan.left() + pageW * 0.14, y),
                     QPointF(scan.right() - pageW * (i == 4 ? 0.45 : 0.14), y));
  }
  painter.setPen(QPen(QColor(0x2e, 0x7d, 0x32), 3, Qt::SolidLine, Qt::RoundCap));
  const qreal arrowY = scan.center().y();
  const qreal arrowFrom = scan.right() + width * 0.04;
  const qreal arrowTo = arrowFrom + width * 0.14;
  painter.drawLine(QPointF(arrowFrom, arrowY), QPointF(arrowTo, arrowY));
  // The arrowhead strokes are a fixed 6 by 5 pixels, so they do not grow with the picture.
  painter.drawLine(QPointF(arrowTo, arrowY), QPointF(arrowTo - 6, arrowY - 5));
  painter.drawLine(QPointF(arrowTo, arrowY), QPointF(arrowTo - 6, arrowY + 5));
  const QRectF pdf(arrowTo + width * 0.04, height * 0.3, pageW, pageH);
  DrawPage(painter, pdf, QColor(0xb7, 0x1c, 0x1c), QColor(0xff, 0xf5, 0xf5));
  QFont font = WindowFont();
  // The label is 26% of the page height (64 × 0.26 = 16.64, truncated to 16 px). Its box drops the
  // top 20% of the page, which moves the centred text below the page's middle.
  font.setPixelSize(static_cast<int>(pageH * 0.26));
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(QColor(0xc6, 0x28, 0x28));
  painter.drawText(pdf.adjusted(0, pageH * 0.2, 0, 0), Qt::AlignCenter, QStringLiteral("PDF"));

  // The sprout is centred horizontally, with its base at 27% of the height and its size at 30% of
  // the height. At a height of 128 the base is at y 34.56 and the stem tip at 13.44.
  DrawSprout(painter, QPointF(width * 0.5, height * 0.27), height * 0.3);
  font.setPixelSize(static_cast<int>(height * 0.12));
  painter.setFont(font);
  painter.setPen(QColor(0x2e, 0x5d, 0x32));
  // The caption band runs from 82% to 98% of the height. Its font is 12% of the height: 15 px at
  // 128.
  painter.drawText(QRectF(0, height * 0.82, width, height * 0.16), Qt::AlignCenter,
                   QStringLiteral("青禾 pixdoc"));
  return picture;
}

}  // namespace pixdoc
