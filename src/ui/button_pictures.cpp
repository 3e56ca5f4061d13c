#include "ui/button_pictures.h"

#include <QPainter>
#include <QPainterPath>

namespace renzoku::ui {

namespace {

const QColor kNavy(0, 0, 128);
const QColor kRed(192, 0, 0);

// A chevron pointing down inside the unit square, at vertical offset dy (units).
QPainterPath chevronDown(double dy)
{
    QPainterPath path;
    path.moveTo(0.18, 0.22 + dy);
    path.lineTo(0.5, 0.52 + dy);
    path.lineTo(0.82, 0.22 + dy);
    return path;
}

QPainterPath cross(double cx, double half)
{
    QPainterPath path;
    path.moveTo(cx - half, 0.5 - half);
    path.lineTo(cx + half, 0.5 + half);
    path.moveTo(cx - half, 0.5 + half);
    path.lineTo(cx + half, 0.5 - half);
    return path;
}

} // namespace

QPixmap buttonPixmap(ButtonPicture picture, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size, size);

    QPainterPath path;
    QColor colour = kNavy;
    double width = 0.13;
    qreal rotate = 0;
    switch (picture) {
    case ButtonPicture::ChevronDown: path = chevronDown(0.12); break;
    case ButtonPicture::DoubleChevronDown:
        path = chevronDown(-0.02);
        path.addPath(chevronDown(0.28));
        width = 0.11;
        break;
    case ButtonPicture::Cross:
        path = cross(0.5, 0.27);
        colour = kRed;
        break;
    case ButtonPicture::DoubleCross:
        path = cross(0.27, 0.17);
        path.addPath(cross(0.73, 0.17));
        colour = kRed;
        width = 0.1;
        break;
    case ButtonPicture::ChevronUp:
        path = chevronDown(0.12);
        rotate = 180;
        break;
    case ButtonPicture::ChevronRight:
        path = chevronDown(0.12);
        rotate = -90;
        break;
    case ButtonPicture::ChevronLeft:
        path = chevronDown(0.12);
        rotate = 90;
        break;
    }
    p.translate(0.5, 0.5);
    p.rotate(rotate);
    p.translate(-0.5, -0.5);
    QPen pen(colour, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    return pixmap;
}

QIcon buttonIcon(ButtonPicture picture)
{
    QIcon icon;
    for (int size : {16, 24, 32})
        icon.addPixmap(buttonPixmap(picture, size));
    return icon;
}

} // namespace renzoku::ui
