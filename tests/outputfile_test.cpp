// The output file: complete results replace the target, failures leave it
// untouched and leave no temporary file; non-regular targets are written
// directly and their write errors are reported.

#include "outputfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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
