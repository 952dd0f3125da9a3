#include "outputfile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

// The temporary files in progress, for the signal handlers: fixed slots so
// that the handler reads them without locks or allocation.
constexpr int kSlots = 64;
struct TempSlot
{
    std::atomic<int> state{0}; // 0 free, 1 taken, 2 holds a path
    char path[PATH_MAX];
};
TempSlot g_slots[kSlots];

int registerTemp(const QByteArray& path)
{
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (g_slots[i].state.compare_exchange_strong(expected, 1)) {
            std::memcpy(g_slots[i].path, path.constData(), size_t(path.size()) + 1);
            g_slots[i].state.store(2);
            return i;
        }
    }
    return -1; // more outputs at once than slots: only the clean-up of later runs covers it
}

void unregisterTemp(int slot)
{
    if (slot >= 0)
        g_slots[slot].state.store(0);
}

void onTerminatingSignal(int sig)
{
    const int saved = errno;
    for (TempSlot& slot : g_slots)
        if (slot.state.load() == 2)
            ::unlink(slot.path);
    errno = saved;
    // SA_RESETHAND restored the default action: the signal ends the process
    // once the handler returns.
    ::raise(sig);
}

// The prefix of the temporary files of a target: ".NAME.tmp-".
QString tempPrefix(const QString& fileName)
{
    return QStringLiteral(".") + fileName + QStringLiteral(".tmp-");
}

// A temporary file is taken over only some seconds after it was last
// written: a writer locks its file right after creating it.
constexpr qint64 kStaleAfterSeconds = 2;

// True when `path` is a temporary file no writer holds (its lock can be
// taken). With remove, it is removed while the lock is held.
bool isStaleTemp(const QByteArray& path, bool remove)
{
    const int fd = ::open(path.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false; // another account's file, or gone
    struct stat st
    {
    };
    bool stale = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        QDateTime::currentSecsSinceEpoch() - qint64(st.st_mtime) >= kStaleAfterSeconds &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        stale = true;
        if (remove)
            ::unlink(path.constData());
    }
    ::close(fd);
    return stale;
}

QStringList staleTemps(const QString& target, bool remove)
{
    const QFileInfo info(target);
    const QString prefix = tempPrefix(info.fileName());
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    QStringList found;
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return found;
    while (const dirent* e = ::readdir(dir)) {
        const QString name = QFile::decodeName(e->d_name);
        // mkstemp's six characters after the prefix.
        if (!name.startsWith(prefix) || name.size() != prefix.size() + 6)
            continue;
        const QString path = info.absolutePath() + u'/' + name;
        if (isStaleTemp(QFile::encodeName(path), remove))
            found << path;
    }
    ::closedir(dir);
    return found;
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

// The temporary file, which asks the system to start writing what it holds
// to the disk every few megabytes (sync_file_range without waiting), so that
// the disk works while the rest is produced and the fsync before the rename
// finds little left to write. Only a hint: the fsync reports every error.
class WritebackFile final : public QFile
{
public:
    bool writeBack = false;

protected:
    qint64 writeData(const char* data, qint64 len) override
    {
        const qint64 n = QFile::writeData(data, len);
        if (writeBack && n > 0) {
            m_unstarted += n;
            if (m_unstarted >= kStep) {
                m_unstarted = 0;
                const int saved = errno;
                ::sync_file_range(handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
                errno = saved;
            }
        }
        return n;
    }

private:
    static constexpr qint64 kStep = 8 << 20;
    qint64 m_unstarted = 0;
};

struct OutputFile::Private
{
    QString path;   // as given
    QString target; // the file the result ends up in
    QString temp;   // temporary file beside the target; empty when direct
    WritebackFile file;
    bool deviceUsed = false;
    bool committed = false;
    mode_t mode = 0666;
    int slot = -1; // the temporary file's slot for the signal handlers

    void discard()
    {
        if (file.isOpen())
            file.close();
        if (!temp.isEmpty())
            ::unlink(QFile::encodeName(temp).constData());
        temp.clear();
        unregisterTemp(slot);
        slot = -1;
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
        // A file the user could not write in place is not replaced either,
        // even where the folder would allow it.
        if (::faccessat(AT_FDCWD, QFile::encodeName(d->target).constData(), W_OK, AT_EACCESS) != 0)
            fail(QStringLiteral("%1: %2").arg(path, systemReason(errno)));
    } else if (errno != ENOENT) {
        fail(QStringLiteral("%1: %2").arg(path, systemReason(errno)));
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        d->mode = 0666 & ~mask;
    }

    staleTemps(d->target, true);
    const QFileInfo info(d->target);
    QByteArray pattern = QFile::encodeName(info.absolutePath() + u'/' +
                                           tempPrefix(info.fileName()) + QStringLiteral("XXXXXX"));
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        fail(QStringLiteral("%1: %2").arg(path, systemReason(errno)));
    d->temp = QFile::decodeName(pattern);
    d->slot = registerTemp(pattern);
    // Held as long as the descriptor is open (also across writers that open
    // the file again by name): later runs leave a locked file alone.
    ::flock(fd, LOCK_EX | LOCK_NB);
    if (::fchmod(fd, d->mode) != 0) {
        const int err = errno;
        ::close(fd);
        d->discard();
        fail(QStringLiteral("%1: %2").arg(path, systemReason(err)));
    }
    d->file.writeBack = true;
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
        unregisterTemp(d->slot);
        d->slot = -1;
    }
    d->committed = true;
}

QStringList OutputFile::staleTemporaryFiles(const QString& target)
{
    return staleTemps(target, false);
}

int OutputFile::removeStaleTemporaryFiles(const QString& target)
{
    return int(staleTemps(target, true).size());
}

QString checkOutputOption(const QString& option, const QString& path, OutputKind kind)
{
    if (path.isEmpty())
        return QStringLiteral("--%1: informe o arquivo de saída.").arg(option);
    const bool seekable = kind == OutputKind::Seekable;
    if (path == u"-") {
        if (seekable)
            return QStringLiteral("--%1: este formato precisa de um arquivo comum; não pode ir "
                                  "para a saída padrão.")
                .arg(option);
        return {};
    }
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {}; // a new file; a missing folder is the writer's error
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("--%1: %2 é uma pasta, não um arquivo.").arg(option, path);
    if (seekable && !S_ISREG(st.st_mode))
        return QStringLiteral("--%1: este formato precisa de um arquivo comum; %2 é um pipe ou "
                              "um dispositivo.")
            .arg(option, path);
    return {};
}

void probeOutput(const QString& path)
{
    if (path == u"-")
        return;
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return;
    OutputFile probe(path); // discarded when it goes
}

void removeTemporaryFilesOnSignals()
{
    // A file-size limit then fails the write with EFBIG, which is reported
    // like a full disk, instead of ending the process on the spot.
    ::signal(SIGXFSZ, SIG_IGN);
    for (const int sig : {SIGINT, SIGTERM}) {
        struct sigaction old
        {
        };
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue; // left ignored, as a shell's background job asks
        struct sigaction sa
        {
        };
        sa.sa_handler = onTerminatingSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND;
        ::sigaction(sig, &sa, nullptr);
    }
}

} // namespace norva
