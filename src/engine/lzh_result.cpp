#include "engine/lzh_result.h"

namespace renzoku::engine {

QString LzhResultLine(qint16 code)
{
    if (code >= 1) {
        // The number is printed with a blank in the place of its sign.
        return QStringLiteral("　スキップされたファイルが") + QLatin1Char(' ') + QString::number(code) +
               QStringLiteral("あります");
    }
    if (code == qint16(0x8005))
        return QStringLiteral("　圧縮する為のディスクの空きが足りません");
    if (code == qint16(0x8006))
        return QStringLiteral("　圧縮ﾌｧｲﾙ格納先が書き込みできません");
    return QString();
}

qint16 LzhResultVerdict(qint16 code)
{
    if (code >= 0)
        return kVerdictPacked;
    if (code == qint16(0x8005) || code == qint16(0x8006))
        return kVerdictStop;
    return kVerdictFailed;
}

qint16 LzhResult(qint16 code, queue::RunLog &log)
{
    const QString message = LzhResultLine(code);
    if (!message.isEmpty())
        log.AddExec(message);
    return LzhResultVerdict(code);
}

} // namespace renzoku::engine
