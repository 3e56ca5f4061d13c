// The two folder panes as the queue, the job-list file and the run see them. The main
// window implements this with its drive and directory lists; FolderPanes is a plain
// implementation for the batch command and the tests.
#pragma once

#include <QString>

namespace renzoku::queue {

class Panes {
public:
    virtual ~Panes() = default;

    // The path of the source / destination directory list: the root ends in the
    // separator, other folders do not.
    virtual QString sourceFolder() const = 0;
    virtual QString destinationFolder() const = 0;

    // Setting a side's drive to the drive of `path`, then its directory list to `path`,
    // as a job-list file does. False when it failed: a drive that is not ready leaves the
    // side as it was; a folder that is gone leaves the side where the drive change put it
    // (that drive's current directory). Success fires the side's change behaviour (file
    // list and RunButtonSet on the source side; LabelReset and OutputFolder on the
    // destination side).
    virtual bool setSourceDrive(const QString &path) = 0;
    virtual bool setSourceFolder(const QString &path) = 0;
    virtual bool setDestinationDrive(const QString &path) = 0;
    virtual bool setDestinationFolder(const QString &path) = 0;

    // LabelReset: the destination label back to its standard caption.
    virtual void labelReset() {}
    // Path_Check: re-read both directory lists and the file list.
    virtual void pathCheck() {}
    // Re-read the destination directory list only (after each entry of a run).
    virtual void refreshDestination() {}
    // Deselect every file of the source file list (the start of a run).
    virtual void deselectSourceFiles() {}
};

// The caption LabelReset gives the destination label.
inline constexpr const char *kDestinationLabel = "圧縮ﾌｧｲﾙ格納ﾃﾞｨﾚｸﾄﾘ名";

// OutputFolder: the destination path through platform::caseForPath, ending in the
// separator. What the destination text box shows (shortened).
QString OutputFolderOf(const QString &destinationFolder);
// The folder with the separator appended unless it ends in one (the run's output folder).
QString WithSeparator(const QString &folder);

// Panes that are two folder paths. A "drive" is the root of an absolute path: setting it
// fails for an empty or relative path and otherwise changes nothing (one root on this
// platform). Setting a folder fails when it is not an existing directory.
class FolderPanes : public Panes {
public:
    FolderPanes(QString source, QString destination);

    QString sourceFolder() const override { return m_source; }
    QString destinationFolder() const override { return m_destination; }
    bool setSourceDrive(const QString &path) override;
    bool setSourceFolder(const QString &path) override;
    bool setDestinationDrive(const QString &path) override;
    bool setDestinationFolder(const QString &path) override;

private:
    QString m_source;
    QString m_destination;
};

} // namespace renzoku::queue
