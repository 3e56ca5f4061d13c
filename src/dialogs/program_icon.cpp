#include "dialogs/program_icon.h"

#include <QFont>
#include <QPainter>
#include <QPolygon>

namespace renzoku::dialogs {

namespace {

// Colours of the 16-colour palette.
const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kNavy(0, 0, 128);
const QColor kBlue(0, 0, 255);
const QColor kOlive(128, 128, 0);
const QColor kYellow(255, 255, 0);
const QColor kGrey(128, 128, 128);

void drawSheet(QPainter &p, int x, int y)
{
    // A page with a folded corner and three lines of text.
    QPolygon page({QPoint(x, y), QPoint(x + 7, y), QPoint(x + 10, y + 3), QPoint(x + 10, y + 12), QPoint(x, y + 12)});
    p.setPen(kBlack);
    p.setBrush(kWhite);
    p.drawPolygon(page);
    p.drawLine(x + 7, y, x + 7, y + 3);
    p.drawLine(x + 7, y + 3, x + 10, y + 3);
    p.setPen(kGrey);
    for (int i = 0; i < 3; ++i)
        p.drawLine(x + 2, y + 5 + 2 * i, x + 8, y + 5 + 2 * i);
}

} // namespace

QPixmap programPicture()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);

    // The box, open at the top.
    p.setPen(kBlack);
    p.setBrush(kOlive);
    p.drawRect(3, 20, 25, 10);
    p.setBrush(kYellow);
    p.drawPolygon(QPolygon({QPoint(3, 20), QPoint(8, 16), QPoint(23, 16), QPoint(28, 20)}));
    QFont label(QStringLiteral("DejaVu Sans"));
    label.setPixelSize(8);
    label.setBold(true);
    label.setStyleStrategy(QFont::NoAntialias); // crisp at 16 colours
    p.setFont(label);
    p.setPen(kNavy);
    p.drawText(QRect(3, 22, 26, 8), Qt::AlignCenter, QStringLiteral("LZH"));

    // Three sheets on their way in, one after another.
    drawSheet(p, 1, 1);
    drawSheet(p, 11, 3);
    drawSheet(p, 21, 1);

    // The arrow down into the box.
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawPolygon(QPolygon({QPoint(13, 12), QPoint(19, 12), QPoint(19, 15), QPoint(22, 15), QPoint(16, 20),
                            QPoint(10, 15), QPoint(13, 15)}));
    p.end();
    return pm;
}

QIcon programIcon()
{
    return QIcon(programPicture());
}

} // namespace renzoku::dialogs
