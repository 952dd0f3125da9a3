#pragma once

// An output file that never leaves a half-written result behind.
//
// A regular file (or a path that does not exist yet) is written to a
// temporary file in the same folder and renamed over the target only by
// commit(); until then, and on any failure, the old file is untouched and the
// temporary file is removed. Anything else (standard output as "-", a pipe, a
// device) is written directly. Every write, flush and close is checked.
//
// The rules every output of the module follows:
// - a regular target the user could not write in place is not replaced (the
//   error names it), whatever the folder allows;
// - the temporary file is locked while it is written; temporary files of the
//   same target left by runs that are no longer running are removed when the
//   next output to that target opens;
// - programs that call removeTemporaryFilesOnSignals() remove the temporary
//   files in progress on SIGINT and SIGTERM before they end by the signal.

#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>

class QIODevice;

namespace norva {

// A failed write, flush, close or rename, with the system's reason.
class OutputError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The system's reason for a failed write to a device, read at once after it:
// errno when the write set it (clear errno before writing), otherwise the
// device's error text.
QString writeFailureReason(const QIODevice& device);

class OutputFile
{
public:
    // Opens the output; "-" is standard output. Throws OutputError.
    explicit OutputFile(const QString& path);
    ~OutputFile(); // discards the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The device to write to. A write error surfaces at the latest in commit().
    QIODevice& device();

    // For writers that open a file by name themselves (libxlsxwriter): the
    // path to write, i.e. the temporary file, or the target when direct.
    // Only valid before device() is used; such a writer must have closed the
    // file before commit().
    QString writePath() const;

    // True when the target is written in place (not a regular file).
    bool isDirect() const;

    // Flushes, checks and closes, then renames the temporary file over the
    // target. Throws OutputError with the system's reason; after a failure
    // the target is untouched.
    void commit();

    const QString& path() const;

    // The temporary files of `target` that no running writer holds, as
    // removeStaleTemporaryFiles() would remove them.
    static QStringList staleTemporaryFiles(const QString& target);
    // Removes them; returns how many were removed.
    static int removeStaleTemporaryFiles(const QString& target);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// What an output option names and how the output is written.
enum class OutputKind
{
    Stream,  // written from start to end: a file, standard output, a pipe
    Seekable // needs a regular file (a workbook is a zip archive)
};

// Checks an output option before any work is done: an empty name, a folder,
// and a seekable kind named to standard output, a pipe or a device are bad
// input. Returns the message (naming `option`), or an empty text.
QString checkOutputOption(const QString& option, const QString& path, OutputKind kind);

// Opens the output as the writer will and discards it at once, so that a
// missing folder, a target that may not be replaced or a folder without room
// for the temporary file are reported before a long run. Only regular files
// and new paths are probed (a pipe or a device is left alone, a probe would
// end its reader's input). Removes stale temporary files of the target.
// Throws OutputError.
void probeOutput(const QString& path);

// Installs handlers for SIGINT and SIGTERM (unless they are ignored) that
// remove the temporary files of every OutputFile in progress and then end
// the process by the same signal (exit status 130 and 143 in a shell). A
// file-size limit (SIGXFSZ) is ignored, so that it fails the write instead.
void removeTemporaryFilesOnSignals();

} // namespace norva
