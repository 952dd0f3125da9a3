#pragma once

// An output file that never leaves a half-written result behind.
//
// A regular file (or a path that does not exist yet) is written to a
// temporary file in the same folder and renamed over the target only by
// commit(); until then, and on any failure, the old file is untouched and the
// temporary file is removed. Anything else (standard output as "-", a pipe, a
// device) is written directly. Every write, flush and close is checked.

#include <QString>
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

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace norva
