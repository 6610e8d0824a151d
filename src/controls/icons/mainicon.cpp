/*
 * Draws the application's clock icon with QPainter at any pixel size and keeps a registry of named
 * icon images. MainIcon registers the 64-pixel image as "MAINICON" once, then builds a QIcon from
 * five freshly painted sizes. Names are lowercased on both storing and lookup, so they match
 * regardless of case.
 */
#include "controls/icons/mainicon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QString>
#include <cmath>
#include <map>

namespace qd {

QImage PaintMainIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawing uses a 64-unit box with the origin at its centre; size 16 scales everything by 0.25.
    p.scale(size / 64.0, size / 64.0);
    p.translate(32, 32);

    // Face and rim.
    p.setPen(QPen(QColor(0x1a, 0x3a, 0x7a), 5));
    p.setBrush(QColor(0xfb, 0xfb, 0xf2));
    p.drawEllipse(QPointF(0, 0), 28, 28);

    // Hour marks, the quarters longer.
    for (int h = 0; h < 12; ++h) {
        // Each hour is 30 degrees. x = r sin a and y = -r cos a put hour 0 at the top and run
        // clockwise.
        const double a = h * M_PI / 6;
        const double inner = (h % 3 == 0) ? 17 : 21;
        p.setPen(
            QPen(QColor(0x1a, 0x3a, 0x7a), (h % 3 == 0) ? 3.5 : 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(inner * std::sin(a), -inner * std::cos(a)),
                   QPointF(24 * std::sin(a), -24 * std::cos(a)));
    }

    // Hands at ten past ten.
    auto hand = [&](double angle, double length, double width, const QColor& colour) {
        p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, 0), QPointF(length * std::sin(angle), -length * std::cos(angle)));
    };
    // The hour hand sits at (10 + 10/60) * pi/6, about 5.32 rad, just past ten; the minute hand at
    // 10 * pi/30 = 60 degrees points at two.
    hand((10 + 10 / 60.0) * M_PI / 6, 14, 5, QColor(0x20, 0x20, 0x20));
    hand(10 * M_PI / 30, 20, 3.5, QColor(0x20, 0x20, 0x20));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xd0, 0x20, 0x20));
    p.drawEllipse(QPointF(0, 0), 3.5, 3.5);
    p.end();
    return image;
}

void RegisterMainIcon() {
    // The static flag keeps repeated calls from repainting and re-storing the image.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    RegisterIconResource("MAINICON", PaintMainIcon(64));
}

namespace {
std::map<QString, QImage>& Resources() {
    static std::map<QString, QImage> resources;
    return resources;
}
} // namespace

void RegisterIconResource(const std::string& name, const QImage& image) {
    const QString key = QString::fromStdString(name).toLower();
    // A null image removes the entry instead of storing it.
    if (image.isNull())
        Resources().erase(key);
    else
        Resources()[key] = image;
}

QImage IconResource(const std::string& name) {
    auto it = Resources().find(QString::fromStdString(name).toLower());
    // A name that was never registered gives a null QImage.
    return it == Resources().end() ? QImage() : it->second;
}

QIcon MainIcon() {
    RegisterMainIcon();
    QIcon icon;
    for (int size : {16, 22, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(PaintMainIcon(size)));
    return icon;
}

} // namespace qd
