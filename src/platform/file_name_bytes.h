// File names as Linux holds them: bytes, which need not be UTF-8. A QString carries them
// without loss: valid UTF-8 decodes as usual, and every byte that is not part of valid
// UTF-8 becomes a lone surrogate U+DC80 + (byte - 0x80), which valid text never holds.
// Encoding turns such surrogates back into their bytes, so any name round-trips exactly.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace renzoku::platform {

QString fileNameFromBytes(QByteArrayView bytes);
QByteArray fileNameToBytes(const QString &name);

// True when `bytes` is valid UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool isValidUtf8(QByteArrayView bytes);

} // namespace renzoku::platform
