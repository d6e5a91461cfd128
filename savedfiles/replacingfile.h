#pragma once

#include <QString>
#include <QTemporaryFile>

#include <memory>

// Writes a file that replaces the one at a path only once it is complete: the new
// content goes to a temporary file beside the target, named recognisably
// (".<name>.tavrel-XXXXXX"), which then takes the target's place in one step. A
// temporary left behind by a program that was killed is removed at the next write into
// the same folder. Where the folder cannot take a new file but the target itself can be
// written, the content is written in place once it is complete elsewhere. A target the
// user marked read-only is never replaced.
class ReplacingFile
{
public:
    explicit ReplacingFile(const QString &path);
    ~ReplacingFile();

    // Opens the temporary file to write to; false when there is no way to the target.
    bool open();
    QFileDevice &device() { return *temporary; }

    // Puts the written content in the target's place; false if that failed, and the
    // target is then as it was where that is possible. The temporary file is gone either way.
    bool commit();
    // Drops what was written; the target stays as it was.
    void discard();

    // The pattern of the temporary files beside a target named name.
    static QString temporaryPattern(const QString &name);

    // Takes the lock that tells a temporary file in use from one a killed program left.
    static bool holdWriterLock(QFileDevice &file);
    // Removes the files of folder matching pattern that no writer holds any more.
    static void removeAbandoned(const QString &folder, const QString &pattern);

private:
    bool replaceBeside();
    bool writeInPlace();

    const QString path;
    std::unique_ptr<QTemporaryFile> temporary;
    bool inPlace = false;
};
