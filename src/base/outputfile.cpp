#include "outputfile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norva {

namespace {

QString systemReason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

[[noreturn]] void fail(const QString& what)
{
    throw OutputError(what.toStdString());
}

} // namespace

// A write that fits only in part returns a short count, and QFile then has
// no reason of its own ("Unknown error"); the failing system call's errno
// has it.
QString writeFailureReason(const QIODevice& device)
{
    const int err = errno;
    return err != 0 ? systemReason(err) : device.errorString();
}

struct OutputFile::Private
{
    QString path;   // as given
    QString target; // the file the result ends up in
    QString temp;   // temporary file beside the target; empty when direct
    QFile file;
    bool deviceUsed = false;
    bool committed = false;
    mode_t mode = 0666;

    void discard()
    {
        if (file.isOpen())
            file.close();
        if (!temp.isEmpty())
            ::unlink(QFile::encodeName(temp).constData());
        temp.clear();
    }
};

OutputFile::OutputFile(const QString& path) : d(std::make_unique<Private>())
{
    d->path = path;
    if (path.isEmpty())
        fail(QStringLiteral("no output file given"));
    if (path == u"-") {
        if (!d->file.open(STDOUT_FILENO, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
            fail(QStringLiteral("standard output: %1").arg(d->file.errorString()));
        return;
    }

    d->target = path;
    const QByteArray native = QFile::encodeName(path);
    struct stat st
    {
    };
    if (::stat(native.constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            // A pipe, a device or a terminal: written where it is.
            d->file.setFileName(path);
            if (!d->file.open(QIODevice::WriteOnly))
                fail(QStringLiteral("%1: %2").arg(path, d->file.errorString()));
            return;
        }
        // A link to a regular file replaces the file it points to.
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (!canonical.isEmpty())
            d->target = canonical;
        d->mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        fail(QStringLiteral("%1: %2").arg(path, systemReason(errno)));
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        d->mode = 0666 & ~mask;
    }

    const QFileInfo info(d->target);
    QByteArray pattern = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") +
                                           info.fileName() + QStringLiteral(".tmp-XXXXXX"));
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        fail(QStringLiteral("%1: %2").arg(path, systemReason(errno)));
    d->temp = QFile::decodeName(pattern);
    if (::fchmod(fd, d->mode) != 0) {
        const int err = errno;
        ::close(fd);
        d->discard();
        fail(QStringLiteral("%1: %2").arg(path, systemReason(err)));
    }
    if (!d->file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        const QString reason = d->file.errorString();
        d->discard();
        fail(QStringLiteral("%1: %2").arg(path, reason));
    }
}

OutputFile::~OutputFile()
{
    if (!d->committed)
        d->discard();
}

QIODevice& OutputFile::device()
{
    d->deviceUsed = true;
    return d->file;
}

QString OutputFile::writePath() const
{
    if (d->temp.isEmpty())
        return d->path == u"-" ? QStringLiteral("/dev/stdout") : d->path;
    return d->temp;
}

bool OutputFile::isDirect() const
{
    return d->temp.isEmpty();
}

const QString& OutputFile::path() const
{
    return d->path;
}

void OutputFile::commit()
{
    if (d->committed)
        return;
    const QString& name = d->path;
    auto failAndDiscard = [&](const QString& reason) {
        d->discard();
        fail(QStringLiteral("%1: %2").arg(name, reason));
    };
    if (d->file.isOpen()) {
        errno = 0;
        if (!d->file.flush() || d->file.error() != QFileDevice::NoError)
            failAndDiscard(writeFailureReason(d->file));
        const int fd = d->file.handle();
        if (!d->temp.isEmpty() && ::fsync(fd) != 0)
            failAndDiscard(systemReason(errno));
        if (d->temp.isEmpty() && d->path == u"-") {
            d->file.close();
        } else {
            if (!d->temp.isEmpty()) {
                // Close the descriptor ourselves: close(2) may report a
                // deferred write error that QFile::close() would swallow.
                const int dupFd = ::dup(fd);
                d->file.close();
                if (dupFd >= 0 && ::close(dupFd) != 0)
                    failAndDiscard(systemReason(errno));
            } else {
                d->file.close();
            }
            if (d->file.error() != QFileDevice::NoError)
                failAndDiscard(d->file.errorString());
        }
    }
    if (!d->temp.isEmpty()) {
        const QByteArray from = QFile::encodeName(d->temp);
        const QByteArray to = QFile::encodeName(d->target);
        struct stat st
        {
        };
        if (::stat(from.constData(), &st) != 0)
            failAndDiscard(systemReason(errno));
        if (::rename(from.constData(), to.constData()) != 0)
            failAndDiscard(systemReason(errno));
        d->temp.clear();
    }
    d->committed = true;
}

} // namespace norva
