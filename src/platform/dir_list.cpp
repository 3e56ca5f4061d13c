#include "platform/dir_list.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>

#include "platform/key_codes.h"

namespace renzoku::platform {

namespace {

constexpr int kDepthRole = Qt::UserRole + 1;
constexpr int kIndentPixels = 10;

// Indents each entry by its depth, as a chain of folders reads.
class IndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem shifted(option);
        shifted.rect.adjust(index.data(kDepthRole).toInt() * kIndentPixels, 0, 0, 0);
        QStyledItemDelegate::paint(painter, shifted, index);
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.rwidth() += index.data(kDepthRole).toInt() * kIndentPixels;
        return size;
    }
};

QString cleanAbsolute(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool isReadableFolder(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() && info.isReadable() && info.isExecutable();
}

QStringList chainOf(const QString &path)
{
    QStringList chain;
    QString current = path;
    while (true) {
        chain.prepend(current);
        if (current == QStringLiteral("/"))
            break;
        const int cut = current.lastIndexOf(QLatin1Char('/'));
        current = cut <= 0 ? QStringLiteral("/") : current.left(cut);
    }
    return chain;
}

QString joinPath(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

DirList::DirList(QWidget *parent)
    : QListWidget(parent)
{
    setItemDelegate(new IndentDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { openEntry(item ? listIndex() : -1); });
    setPath(QDir::currentPath());
}

bool DirList::setPath(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString clean = cleanAbsolute(path);
    if (!isReadableFolder(clean))
        return false;
    if (clean == m_path)
        return true; // the open folder again: nothing changes, the highlight stays
    m_path = clean;
    rebuild();
    emit pathChanged(m_path);
    return true;
}

void DirList::refresh()
{
    const int index = listIndex();
    rebuild();
    if (!list(index).isEmpty())
        setListIndex(index);
}

void DirList::rebuild()
{
    m_chain = chainOf(m_path);
    m_subfolders.clear();
    const QDir dir(m_path);
    // Qt's folder filter lets a link to a device, FIFO or socket through (it is neither a
    // file nor a folder): only what is a folder, itself or at the link's end, is listed.
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
        const QString sub = joinPath(m_path, name);
        if (QFileInfo(sub).isDir())
            m_subfolders.append(sub);
    }

    const QSignalBlocker block(this);
    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    for (int i = 0; i < m_chain.size(); ++i) {
        const QString name = i == 0 ? m_chain[i] : QFileInfo(m_chain[i]).fileName();
        auto *item = new QListWidgetItem(open, name, this);
        item->setData(kDepthRole, i);
        item->setToolTip(m_chain[i]);
    }
    for (const QString &sub : m_subfolders) {
        auto *item = new QListWidgetItem(closed, QFileInfo(sub).fileName(), this);
        item->setData(kDepthRole, m_chain.size());
    }
    setCurrentRow(m_chain.size() - 1);
}

int DirList::rowOf(int index) const
{
    return m_chain.size() + index;
}

int DirList::listIndex() const
{
    const int row = currentRow();
    if (row < 0)
        return -1;
    return row - m_chain.size();
}

void DirList::setListIndex(int index)
{
    if (list(index).isEmpty())
        return;
    setCurrentRow(rowOf(index));
}

QString DirList::list(int index) const
{
    if (index < 0) {
        const int row = m_chain.size() + index;
        return row >= 0 ? m_chain[row] : QString();
    }
    return index < m_subfolders.size() ? m_subfolders[index] : QString();
}

void DirList::openEntry(int index)
{
    const QString target = list(index);
    if (!target.isEmpty())
        setPath(target);
}

void DirList::keyPressEvent(QKeyEvent *event)
{
    const int code = keyPressCode(event);
    if (code)
        emit keyPressed(code);
    if (code == kKeyEnter) {
        openEntry(listIndex());
        return;
    }
    if (code == kKeyBackspace) {
        openEntry(listIndex() - 1);
        return;
    }
    QListWidget::keyPressEvent(event);
}

} // namespace renzoku::platform
