/*
 * Paints each toolbar glyph into a 16 by 16 pixmap at run time and wraps it in an icon, so the
 * toolbar needs no image files. A single switch on the glyph picks the shapes. Within a case, the
 * pen and brush are set before each shape because the painter keeps them for every later shape.
 */
#include "scheduler/toolicons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace qd {

QIcon ToolIcon(ToolGlyph glyph) {
    // A new pixmap's contents are undefined, so it is filled transparent first; only the drawn
    // shapes then show on any toolbar background.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (glyph) {
    case ToolGlyph::Exit: {
        // An open door with an arrow leaving it.
        p.setPen(QPen(QColor(90, 60, 20), 1));
        p.setBrush(QColor(190, 140, 70));
        p.drawRect(2, 1, 7, 14);
        // The 2-pixel pen makes the arrow bolder than the door's outline. The shaft and both barbs
        // meet at (14, 8) to form the head.
        p.setPen(QPen(QColor(200, 0, 0), 2));
        p.drawLine(7, 8, 14, 8);
        p.drawLine(11, 5, 14, 8);
        p.drawLine(11, 11, 14, 8);
        break;
    }
    case ToolGlyph::Save: {
        // A floppy disk.
        p.setPen(QPen(QColor(0, 0, 80), 1));
        p.setBrush(QColor(40, 70, 160));
        p.drawRect(1, 1, 13, 13);
        p.setBrush(Qt::white);
        p.drawRect(4, 1, 7, 5);
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(3, 9, 9, 5);
        break;
    }
    case ToolGlyph::Open: {
        // An opening folder.
        p.setPen(QPen(QColor(120, 90, 0), 1));
        p.setBrush(QColor(240, 200, 60));
        p.drawRect(1, 4, 11, 9);
        // The lid's top edge runs from x 3 to 15, past the body's right side at x 12, and its
        // bottom from x 1 to 12. This slant makes the folder look open.
        QPainterPath lid;
        lid.moveTo(3, 7);
        lid.lineTo(15, 7);
        lid.lineTo(12, 13);
        lid.lineTo(1, 13);
        lid.closeSubpath();
        p.setBrush(QColor(255, 230, 120));
        p.drawPath(lid);
        break;
    }
    case ToolGlyph::DeleteAll: {
        // A sheet crossed out.
        p.setPen(QPen(Qt::gray, 1));
        p.setBrush(Qt::white);
        p.drawRect(3, 1, 10, 14);
        p.setPen(QPen(QColor(210, 0, 0), 2));
        p.drawLine(4, 4, 12, 12);
        p.drawLine(12, 4, 4, 12);
        break;
    }
    case ToolGlyph::HideToTray: {
        // An arrow going down into the panel.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 60, 60));
        // The panel fills rows 12 to 14, and the arrow's tip at row 11 stops just above it.
        p.drawRect(1, 12, 14, 3);
        p.setBrush(QColor(0, 140, 0));
        QPainterPath arrow;
        arrow.moveTo(6, 1);
        arrow.lineTo(10, 1);
        arrow.lineTo(10, 6);
        arrow.lineTo(13, 6);
        arrow.lineTo(8, 11);
        arrow.lineTo(3, 6);
        arrow.lineTo(6, 6);
        arrow.closeSubpath();
        p.drawPath(arrow);
        break;
    }
    }
    return QIcon(pm);
}

} // namespace qd
