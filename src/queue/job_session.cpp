#include "queue/job_session.h"

#include "platform/path_rules.h"
#include "queue/file_search.h"
#include "queue/panes.h"

namespace renzoku::queue {

bool ArchiveNameStaysInFolder(const QString &name)
{
    return !name.contains(QLatin1Char('\\')) && !name.contains(platform::pathSeparator());
}

QString ArchiveNameUnreadable(const QString &name)
{
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("not a file name");
    // The Shift-JIS decoder gives U+001A for a byte it has no character for, the UTF-8
    // one U+FFFD.
    if (name.contains(QChar(QChar::ReplacementCharacter)))
        return QStringLiteral("it holds bytes that are not text");
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return c.unicode() == 0x1A ? QStringLiteral("it holds bytes that are not text")
                                       : QStringLiteral("it holds a control character");
    }
    return QString();
}

bool Name_Check(const QString &name, platform::UserPrompts &prompts)
{
    // The platform's separator is refused too, a name holding it would put the archive into
    // another folder; the message names the separator typed first ("/" or "￥").
    if (!ArchiveNameStaysInFolder(name)) {
        prompts.message(platform::separatorMessage(QString::fromUtf8(kNameYenMessage), name));
        return false;
    }
    if (name.contains(QLatin1Char(' '))) {
        prompts.message(QString::fromUtf8(kNameSpaceMessage));
        return false;
    }
    return true;
}

JobSession::JobSession(QObject *parent)
    : QObject(parent)
{}

void JobSession::RunButtonSet()
{
    m_runButtons = !queue.isEmpty();
    if (!m_runButtons)
        ArchiveName.clear();
    emit runButtonsChanged(m_runButtons);
}

int JobSession::AddFiles(const QString &folder, const QStringList &names, platform::UserPrompts &prompts,
                         bool hiddenToo)
{
    const QString base = WithSeparator(folder);
    int added = 0;
    for (const QString &name : names) {
        const QString path = base + name;
        if (!OrdinaryFileFound(path, hiddenToo))
            continue;
        const QString entry = platform::caseForPath(path);
        if (entry.isEmpty())
            continue;
        // The limit comes before the duplicate test: a full queue says so even for a
        // file that is queued already.
        if (queue.count() >= kQueueLimit) {
            prompts.message(QString::fromUtf8(kQueueFullMessage));
            break;
        }
        if (queue.AddQueue(entry))
            ++added;
    }
    RunButtonSet();
    return added;
}

void JobSession::DeleteSelected()
{
    queue.removeSelected();
    RunButtonSet();
}

void JobSession::DeleteAll()
{
    queue.clear();
    RunButtonSet();
}

void JobSession::NameInput(platform::UserPrompts &prompts)
{
    const std::optional<QString> answer = prompts.inputBox(QString::fromUtf8(kNamePrompt), ArchiveName);
    if (!answer || answer->isEmpty())
        return;
    if (Name_Check(*answer, prompts))
        ArchiveName = *answer;
}

} // namespace renzoku::queue
