// The output file: complete results replace the target, failures leave it
// untouched and leave no temporary file; non-regular targets are written
// directly and their write errors are reported.

#include "outputfile.h"
#include "outputtext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

using norva::OutputError;
using norva::OutputFile;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll();
}

QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

TEST(OutputFile, CommitReplacesOnlyWhenComplete)
{
    struct Case
    {
        const char* name;
        bool existing;
        bool commit;
        QByteArray expected;
    };
    const Case cases[] = {
        {"new file committed", false, true, "new"},
        {"existing file committed", true, true, "new"},
        {"new file abandoned", false, false, "<missing>"},
        {"existing file abandoned", true, false, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.csv"));
        if (c.existing) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        {
            OutputFile out(path);
            EXPECT_FALSE(out.isDirect());
            ASSERT_EQ(out.device().write("new"), 3);
            // Nothing visible at the target before the commit.
            EXPECT_EQ(readAll(path), c.existing ? QByteArray("old") : QByteArray("<missing>"));
            if (c.commit)
                out.commit();
        }
        EXPECT_EQ(readAll(path), c.expected);
        EXPECT_EQ(entries(dir.path()), c.expected == "<missing>"
                                           ? QStringList()
                                           : QStringList{QStringLiteral("out.csv")});
    }
}

TEST(OutputFile, KeepsTheModeOfTheFileItReplaces)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    OutputFile out(path);
    out.device().write("x");
    out.commit();
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(OutputFile, DeviceWriteErrorIsReportedWithTheSystemReason)
{
    OutputFile out(QStringLiteral("/dev/full"));
    EXPECT_TRUE(out.isDirect());
    const QByteArray block(64 * 1024, 'x');
    for (int i = 0; i < 4; ++i)
        out.device().write(block);
    try {
        out.commit();
        FAIL() << "a write to /dev/full was reported as success";
    } catch (const OutputError& e) {
        EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos)
            << e.what();
    }
}

TEST(OutputFile, PipeIsWrittenDirectly)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const QString path = QStringLiteral("/dev/fd/%1").arg(fds[1]);
    {
        OutputFile out(path);
        EXPECT_TRUE(out.isDirect());
        out.device().write("through the pipe");
        out.commit();
    }
    ::close(fds[1]);
    char buf[64] = {};
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    ::close(fds[0]);
    EXPECT_EQ(QByteArray(buf, int(n)), QByteArray("through the pipe"));
}

TEST(OutputFile, MissingFolderFailsAtOpen)
{
    QTemporaryDir dir;
    EXPECT_THROW(OutputFile(dir.filePath(QStringLiteral("no/such/folder/out.csv"))), OutputError);
    EXPECT_TRUE(entries(dir.path()).isEmpty());
}

TEST(OutputFile, WritePathIsTheTemporaryFileUntilCommit)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    OutputFile out(path);
    const QString tmp = out.writePath();
    EXPECT_NE(tmp, path);
    EXPECT_EQ(QFileInfo(tmp).absolutePath(), QFileInfo(path).absolutePath());
    {
        QFile f(tmp);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("PK");
    }
    out.commit();
    EXPECT_EQ(readAll(path), QByteArray("PK"));
    EXPECT_FALSE(QFile::exists(tmp));
}

namespace {

// Runs `body` in a child process and returns its wait status.
template <typename Body> int inChild(Body body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

void backdate(const QString& path)
{
    struct utimbuf old
    {
        std::time(nullptr) - 3600, std::time(nullptr) - 3600
    };
    ::utime(QFile::encodeName(path).constData(), &old);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(OutputFile, TerminatingSignalsRemoveTheTemporaryFile)
{
    for (const int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.csv"));
        writeFile(path, "old");
        const int status = inChild([&] {
            norva::removeTemporaryFilesOnSignals();
            OutputFile out(path);
            out.device().write(QByteArray(100000, 'x'));
            ::raise(sig);
            ::_exit(7); // not reached: the signal ends the process
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("out.csv")});
        EXPECT_EQ(readAll(path), QByteArray("old"));
    }
}

TEST(OutputFile, StaleTemporaryFilesOfEndedRunsGoAndLiveOnesStay)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.pdf"));
    // Two runs killed outright leave their temporary files.
    for (int i = 0; i < 2; ++i) {
        const int status = inChild([&] {
            OutputFile out(path);
            out.device().write("partial");
            static_cast<QFile&>(out.device()).flush();
            ::raise(SIGKILL);
        });
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    // A file of an earlier version without a lock, and a run still writing.
    writeFile(dir.filePath(QStringLiteral(".r.pdf.tmp-abcdef")), "old version");
    OutputFile live(path);
    live.device().write("in progress");
    const QString liveTemp = live.writePath();
    // Another target's temporary file is none of this target's business.
    writeFile(dir.filePath(QStringLiteral(".other.pdf.tmp-abcdef")), "x");
    for (const QString& e : entries(dir.path()))
        backdate(dir.filePath(e));

    QStringList dead;
    for (const QString& e : entries(dir.path()))
        if (e.startsWith(QStringLiteral(".r.pdf.tmp-")) && dir.filePath(e) != liveTemp)
            dead << dir.filePath(e);
    ASSERT_EQ(dead.size(), 3);
    QStringList stale = OutputFile::staleTemporaryFiles(path);
    stale.sort();
    dead.sort();
    EXPECT_EQ(stale, dead);

    {
        OutputFile next(path);
        next.device().write("complete");
        next.commit();
    }
    QStringList expected{QStringLiteral(".other.pdf.tmp-abcdef"), QFileInfo(liveTemp).fileName(),
                         QStringLiteral("r.pdf")};
    expected.sort();
    QStringList now = entries(dir.path());
    now.sort();
    EXPECT_EQ(now, expected);
    EXPECT_EQ(readAll(path), QByteArray("complete"));
    live.commit(); // the live run ends normally and wins
    EXPECT_EQ(readAll(path), QByteArray("in progress"));
}

// As root every file can be written in place, so the rule is checked as an
// ordinary account (nobody) in a child process.
TEST(OutputFile, TargetThatCannotBeWrittenInPlaceIsNotReplaced)
{
    struct Case
    {
        const char* name;
        mode_t mode;
        bool replaced;
    };
    const Case cases[] = {
        {"read-only file", 0444, false},
        {"file anyone may write", 0666, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // A shared folder: anyone may create and rename files in it.
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
        const QString path = dir.filePath(QStringLiteral("out.xlsx"));
        writeFile(path, "old");
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.mode), 0);
        const int status = inChild([&] {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(5);
            try {
                OutputFile out(path);
                out.device().write("new");
                out.commit();
                ::_exit(0);
            } catch (const OutputError& e) {
                // The message names the file.
                ::_exit(std::string(e.what()).find(path.toStdString()) == 0 ? 3 : 4);
            }
        });
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.replaced ? 0 : 3);
        EXPECT_EQ(readAll(path), c.replaced ? QByteArray("new") : QByteArray("old"));
        EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("out.xlsx")});
    }
}

TEST(OutputFile, OutputOptionsAreCheckedBeforeAnyWork)
{
    QTemporaryDir dir;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const QString pipePath = QStringLiteral("/dev/fd/%1").arg(fds[1]);
    struct Case
    {
        QString path;
        norva::OutputKind kind;
        bool accepted;
    };
    using K = norva::OutputKind;
    const Case cases[] = {
        {QString(), K::Stream, false},
        {QString(), K::Seekable, false},
        {QStringLiteral("-"), K::Stream, true},
        {QStringLiteral("-"), K::Seekable, false},
        {dir.path(), K::Stream, false},
        {pipePath, K::Stream, true},
        {pipePath, K::Seekable, false},
        {QStringLiteral("/dev/null"), K::Seekable, false},
        {dir.filePath(QStringLiteral("new.xlsx")), K::Seekable, true},
        {dir.filePath(QStringLiteral("no/such/folder/x.csv")), K::Stream,
         true}, // the writer's error
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString() + (c.kind == K::Seekable ? " seekable" : " stream"));
        const QString problem = norva::checkOutputOption(QStringLiteral("xlsx"), c.path, c.kind);
        EXPECT_EQ(problem.isEmpty(), c.accepted) << problem.toStdString();
        if (!c.accepted) {
            EXPECT_TRUE(problem.startsWith(QStringLiteral("--xlsx: "))) << problem.toStdString();
        }
    }
    ::close(fds[0]);
    ::close(fds[1]);

    // The probe reports a missing folder and leaves nothing behind.
    EXPECT_THROW(norva::probeOutput(dir.filePath(QStringLiteral("no/x.csv"))), OutputError);
    norva::probeOutput(dir.filePath(QStringLiteral("new.csv")));
    EXPECT_TRUE(entries(dir.path()).isEmpty());
}

// Texts as every output holds them: what XML 1.0 cannot hold becomes U+FFFD,
// alike from QString and from UTF-8 bytes.
TEST(OutputText, CharactersXmlCannotHoldBecomeTheReplacementCharacter)
{
    const QChar r(QChar::ReplacementCharacter);
    struct Case
    {
        QString in;
        QString out;
    };
    const Case cases[] = {
        {QStringLiteral("Músculo dianteiro, 1 kg"), QStringLiteral("Músculo dianteiro, 1 kg")},
        {QStringLiteral("a\tb\nc\rd"), QStringLiteral("a\tb\nc\rd")},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), QStringLiteral("a") + r + "b"},
        {QStringLiteral("x") + QChar(1) + QChar(0x1F) + QChar(0x0B),
         QStringLiteral("x") + r + r + r},
        {QString(QChar(0xFFFE)) + QChar(0xFFFF), QString(r) + r},
        {QString(QChar(0xD800)) + QStringLiteral("z"), QString(r) + "z"}, // a lone surrogate
        {QString::fromUtf8("\xF0\x9F\x90\x84"), QString::fromUtf8("\xF0\x9F\x90\x84")}, // a pair
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(norva::outputText(c.in), c.out);
        QByteArray repaired;
        const QByteArray utf8 = c.in.toUtf8();
        if (c.in == c.out) {
            EXPECT_FALSE(norva::repairOutputUtf8(utf8, repaired));
        } else if (!c.in.contains(QChar(0xD800))) { // a lone surrogate has no UTF-8
            ASSERT_TRUE(norva::repairOutputUtf8(utf8, repaired));
            EXPECT_EQ(QString::fromUtf8(repaired), c.out);
        }
    }
    // Bytes that are not UTF-8 (Latin-1 "ção").
    QByteArray repaired;
    ASSERT_TRUE(norva::repairOutputUtf8(QByteArray("a\xE7\xE3o"), repaired));
    EXPECT_EQ(QString::fromUtf8(repaired), QStringLiteral("a") + r + r + "o");
}
