// Answers the next modal dialog that opens: tests of the real message boxes and dialogs.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace renzoku::test {

// Runs `answer` on the first modal widget once the event loop shows it.
inline void answerNextModal(std::function<void(QWidget *)> answer)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, answer]() {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            answer(modal);
        }
    });
    poll->start(0);
}

} // namespace renzoku::test
