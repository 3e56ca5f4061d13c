#include "platform/file_dialogs.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QHeaderView>
#include <QTreeView>
#include <QFileInfo>

#include "platform/desktop_services.h"

namespace renzoku::platform {

namespace {

// The kind column's words that Qt's Japanese translation lacks; a file's kind is its type's
// description in the default locale (Japanese, installQtJapanese).
class JapaneseKinds : public QFileIconProvider {
public:
    QString type(const QFileInfo &info) const override
    {
        if (info.isRoot())
            return QStringLiteral("ドライブ");
        if (info.isDir())
            return QStringLiteral("フォルダー");
        return QFileIconProvider::type(info);
    }
};

// The date column in the default locale's short form (Qt writes it in the system's).
class JapaneseDates : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole && index.column() == 3) {
            if (const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel()))
                return QLocale().toString(files->lastModified(mapToSource(index)), QLocale::ShortFormat);
        }
        return QIdentityProxyModel::data(index, role);
    }
};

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
    dialog.setProxyModel(new JapaneseDates(&dialog));
    auto *kinds = new JapaneseKinds;
    dialog.setIconProvider(kinds);
    QObject::connect(&dialog, &QObject::destroyed, [kinds]() { delete kinds; });
    // The detail columns as wide as what they show ("47.25 MiB" whole), the name taking
    // the rest.
    dialog.setViewMode(QFileDialog::Detail);
    if (auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        QHeaderView *header = view->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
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
