// The settings profile: an INI file read and written one key at a time.
#pragma once

#include <QString>

namespace renzoku::platform {

// Section and key names match without regard to letter case. A value is returned as
// stored, without the blanks around it and without one pair of double quotes around it
// (as the Windows profile service reads it); nothing else is interpreted. Values are
// written bare, in quotes only when reading would otherwise change them. Writing one key
// keeps every other section, key and comment of the file, and replaces the file atomically.
class Profile {
public:
    explicit Profile(QString filePath);

    // RENZOKU_PROFILE when set, else RENZOK.INI in the user's configuration folder.
    static QString defaultFilePath();

    QString filePath() const { return m_path; }

    // Empty when the file is absent or can be read; otherwise why it cannot (a folder, a
    // FIFO, a device, larger than the text-file bound, not text, no permission). An
    // unreadable profile reads as all defaults and is never written over.
    QString problem() const;
    // True when the name leads to something, readable or not.
    bool exists() const;

    QString read(const QString &section, const QString &key, const QString &defaultValue) const;
    bool write(const QString &section, const QString &key, const QString &value);
    // Deletes the whole profile file; true when it is gone afterwards.
    bool removeAll();

private:
    QString m_path;
};

} // namespace renzoku::platform
