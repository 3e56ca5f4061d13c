#include "platform/fonts.h"

#include <QFont>
#include <QStringList>

namespace renzoku::platform {

void installFontSubstitutions()
{
    const QStringList mincho = {QStringLiteral("IPAMincho"), QStringLiteral("IPA明朝"), QStringLiteral("IPAPMincho")};
    const QStringList gothic = {QStringLiteral("IPAGothic"), QStringLiteral("IPAゴシック"),
                                QStringLiteral("IPAPGothic")};
    for (const QString &name : {QStringLiteral("ＭＳ 明朝"), QStringLiteral("MS 明朝"), QStringLiteral("MS Mincho"),
                                QStringLiteral("ＭＳ Ｐ明朝")})
        QFont::insertSubstitutions(name, mincho);
    for (const QString &name : {QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS ゴシック"),
                                QStringLiteral("MS Gothic"), QStringLiteral("ＭＳ Ｐゴシック")})
        QFont::insertSubstitutions(name, gothic);
}

} // namespace renzoku::platform
