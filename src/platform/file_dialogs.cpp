#include "platform/file_dialogs.h"

#include <QFileDialog>
#include <QFileInfo>

#include "platform/desktop_services.h"

namespace renzoku::platform {

namespace {

QString widenPattern(const QString &pattern)
{
    if (pattern == QStringLiteral("*.*") || pattern == QStringLiteral("*"))
        return QStringLiteral("*");
    const QString lower = pattern.toLower();
    const QString upper = pattern.toUpper();
    if (lower == upper)
        return pattern;
    return upper + QLatin1Char(' ') + lower;
}

std::optional<QString> runDialog(QWidget *parent, const FileDialogSpec &spec, bool save)
{
    QFileDialog dialog(parent);
    setUpFileDialog(dialog, spec, save);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString chosen = dialog.selectedFiles().constFirst();
    if (chosen.isEmpty())
        return std::nullopt;
    return withDefaultExt(chosen, spec.defaultExt);
}

} // namespace

void setUpFileDialog(QFileDialog &dialog, const FileDialogSpec &spec, bool save)
{
    // Qt's own dialog, whose texts the program's translation reaches, and whose filter
    // list can show each design's caption alone.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // The open dialog also takes a name that does not exist; neither asks about overwriting.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setNameFilters(qtNameFilters(spec.filter));
    QString ext = spec.defaultExt;
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    dialog.setDefaultSuffix(ext);
    if (!spec.fileName.isEmpty())
        dialog.selectFile(spec.fileName);
}

QStringList qtNameFilters(const QString &designFilter)
{
    const QStringList parts = designFilter.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString &p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            patterns.append(widenPattern(p.trimmed()));
        filters.append(parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    }
    return filters;
}

QString withDefaultExt(const QString &path, const QString &defaultExt)
{
    if (path.isEmpty() || defaultExt.isEmpty())
        return path;
    const QString name = QFileInfo(path).fileName();
    if (name.isEmpty() || name.contains(QLatin1Char('.')))
        return path;
    return defaultExt.startsWith(QLatin1Char('.')) ? path + defaultExt : path + QLatin1Char('.') + defaultExt;
}

std::optional<QString> QtDesktopServices::openFileName(QWidget *parent, const FileDialogSpec &spec)
{
    return runDialog(parent, spec, false);
}

std::optional<QString> QtDesktopServices::saveFileName(QWidget *parent, const FileDialogSpec &spec)
{
    return runDialog(parent, spec, true);
}

} // namespace renzoku::platform
