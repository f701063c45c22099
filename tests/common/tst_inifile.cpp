/*
 * Tests IniFile through Qt Test. The cases cover parsing bytes as a Windows editor leaves them,
 * section and key lookups that ignore case, edits that keep every untouched byte, integer parsing,
 * refusal of writes that would not read back, and saving to disk. Most cases build an IniFile from
 * kWindowsFile with fromBytes and compare readString, keys or toBytes with literal expectations.
 * The save cases work inside a QTemporaryDir and read the result back with readAll. Each
 * data-driven slot has a _data slot that fills rows, which QFETCH reads out one row at a time.
 */
#include "gbk.h"
#include "inifile.h"

#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// A file as a Windows editor leaves it: BOM, CRLF, comments, blanks around names and values.
const QByteArray kWindowsFile = "\xEF\xBB\xBF; Quorix settings\r\n"
                                "[Server]\r\n"
                                "ServerIP = 192.168.1.10 \r\n"
                                "Port=8887\r\n"
                                "\r\n"
                                "; application to update\r\n"
                                "[ExeConfig]\r\n"
                                "ExeName=QuorixDP.exe\r\n"
                                "Title=  课堂 点评  \r\n"
                                "Empty=\r\n"
                                "[ DPConfig ]\r\n"
                                "LastClass=2019,0701,001\r\n"
                                "Note=\"quoted\" ; not a comment\r\n";

// Returns an empty array when the file cannot be opened, so a missing file fails any comparison
// with non-empty expected bytes.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Registers the enum with QMetaType so that QTest::addColumn and QFETCH can carry it as a data
// column.
Q_DECLARE_METATYPE(wholefile::Flush)

namespace {

// Saves that flush the file to disk and saves that leave it to the system behave alike.
void addFlushModes()
{
    QTest::addColumn<wholefile::Flush>("flush");
    QTest::newRow("flushed to disk") << wholefile::Flush::ToDisk;
    QTest::newRow("left to the system") << wholefile::Flush::Cached;
}

} // namespace

class TestIniFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readString_data();
    void readString();
    void listsSectionsAndKeys();
    void editKeepsEverythingElse();
    void firstSectionAndKeyCount();
    void readInteger_data();
    void readInteger();
    void rejectsWhatCannotBeReadBack_data();
    void rejectsWhatCannotBeReadBack();
    void missingFileIsCreatedOnSave_data();
    void missingFileIsCreatedOnSave();
    void failuresCarryTheirMessage();
    void ansiFileIsReadAsGbk();
    void repeatedByteOrderMarkIsKept();
    void fullDiskKeepsTheSavedFile_data();
    void fullDiskKeepsTheSavedFile();
};

void TestIniFile::readString_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // A sentinel that no value in the file holds, so a row expecting it means the lookup fell back
    // to the default; readString also derives the expected valueExists from it.
    const QString dflt = QStringLiteral("<default>");
    // Lower-case section and upper-case key must still match, and the blank after the value is
    // dropped.
    QTest::newRow("names ignore case, value trimmed") << "server"
                                                      << "SERVERIP"
                                                      << "192.168.1.10";
    QTest::newRow("plain") << "Server"
                           << "Port"
                           << "8887";
    QTest::newRow("inner spaces kept") << "ExeConfig"
                                       << "Title"
                                       << "课堂 点评";
    // An empty value still counts as present: readString returns "" rather than the default, and
    // valueExists is true.
    QTest::newRow("empty value is not the default") << "ExeConfig"
                                                    << "Empty"
                                                    << "";
    QTest::newRow("missing key") << "ExeConfig"
                                 << "Missing" << dflt;
    QTest::newRow("missing section") << "Nope"
                                     << "Port" << dflt;
    // ExeName exists only under ExeConfig, so the lookup has to stay inside the named section.
    QTest::newRow("key of another section") << "DPConfig"
                                            << "ExeName" << dflt;
    // The header is written with blanks inside the brackets; they are not part of the section
    // name.
    QTest::newRow("blanks in the header") << "DPConfig"
                                          << "LastClass"
                                          << "2019,0701,001";
    // A semicolon after the '=' and the surrounding quotes stay in the value; neither is stripped
    // as an inline comment or as quoting.
    QTest::newRow("quotes and semicolon belong to the value") << "DPConfig"
                                                              << "Note"
                                                              << "\"quoted\" ; not a comment";
    // The whole comment line used as a key name is not found, so comment lines never become keys.
    QTest::newRow("comment is no key") << "Server"
                                       << "; application to update" << dflt;
}

void TestIniFile::readString()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const IniFile ini = IniFile::fromBytes(kWindowsFile);
    QCOMPARE(ini.readString(section, key, QStringLiteral("<default>")), expected);
    // valueExists must agree with readString: true exactly when the default was not returned.
    QCOMPARE(ini.valueExists(section, key), expected != QStringLiteral("<default>"));
}

void TestIniFile::listsSectionsAndKeys()
{
    const IniFile ini = IniFile::fromBytes(kWindowsFile);
    // sections() keeps the order of the file, and the blanks inside "[ DPConfig ]" are trimmed
    // from the name.
    QCOMPARE(ini.sections(), (QStringList{"Server", "ExeConfig", "DPConfig"}));
    // The section is named in a different case, and the keys come back as spelled in the file; the
    // comment and the blank line are not keys.
    QCOMPARE(ini.keys(QStringLiteral("execonfig")), (QStringList{"ExeName", "Title", "Empty"}));
    // An unknown section gives an empty list rather than an error.
    QCOMPARE(ini.keys(QStringLiteral("Nope")), QStringList());
    QVERIFY(ini.sectionExists(QStringLiteral("dpconfig")));
}

void TestIniFile::editKeepsEverythingElse()
{
    IniFile ini = IniFile::fromBytes(kWindowsFile);
    // Mixed case must still hit the existing Port line under [Server] instead of adding a second
    // one.
    QVERIFY(ini.writeInteger(QStringLiteral("server"), QStringLiteral("PORT"), 9000).ok());
    // The blanks around the value are not written: the expected output has Timeout=30.
    QVERIFY(
        ini.writeString(QStringLiteral("Server"), QStringLiteral("Timeout"), QStringLiteral(" 30 ")).ok());
    QVERIFY(
        ini.writeString(QStringLiteral("ExeConfig"), QStringLiteral("NewKey"), QStringLiteral("新 值")).ok());
    // Client does not exist yet, so it is appended as a new section after a blank line; writeBool
    // writes true as 1.
    QVERIFY(ini.writeBool(QStringLiteral("Client"), QStringLiteral("Tray"), true).ok());
    // The whole ServerIP line goes; the section and key are matched regardless of case here too.
    ini.deleteKey(QStringLiteral("SERVER"), QStringLiteral("serverip"));

    // New keys go after the last key of their section, new sections at the end; the key keeps
    // its spelling from the file; BOM and CRLF stay.
    const QByteArray expected = "\xEF\xBB\xBF; Quorix settings\r\n"
                                "[Server]\r\n"
                                "Port=9000\r\n"
                                "Timeout=30\r\n"
                                "\r\n"
                                "; application to update\r\n"
                                "[ExeConfig]\r\n"
                                "ExeName=QuorixDP.exe\r\n"
                                "Title=  课堂 点评  \r\n"
                                "Empty=\r\n"
                                "NewKey=新 值\r\n"
                                "[ DPConfig ]\r\n"
                                "LastClass=2019,0701,001\r\n"
                                "Note=\"quoted\" ; not a comment\r\n"
                                "\r\n"
                                "[Client]\r\n"
                                "Tray=1\r\n";
    QCOMPARE(ini.toBytes(), expected);

    // A file without BOM, CRLF or final line break stays that way, apart from the line break.
    IniFile plain = IniFile::fromBytes("orphan=1\n[a]\nk=1");
    // j goes after k, the last key of [a]; the line k=1 gains the line break it lacked.
    QVERIFY(plain.writeString(QStringLiteral("a"), QStringLiteral("j"), QStringLiteral("2")).ok());
    QCOMPARE(plain.toBytes(), QByteArray("orphan=1\n[a]\nk=1\nj=2\n"));
    // A key before any header belongs to no section: even an empty section name does not reach it,
    // yet its line is still written out.
    QCOMPARE(plain.readString(QString(), QStringLiteral("orphan"), QStringLiteral("none")),
             QStringLiteral("none"));
}

void TestIniFile::firstSectionAndKeyCount()
{
    // Two headers differ only by case, and section A holds k twice.
    IniFile ini = IniFile::fromBytes("[A]\nk=1\nk=2\n[a]\nk=3\nj=4\n[B]\nx=1\n");
    // The first occurrence wins: k reads 1 from [A], and the later [a] section is not reachable at
    // all.
    QCOMPARE(ini.readString(QStringLiteral("a"), QStringLiteral("k")), QStringLiteral("1"));
    QCOMPARE(ini.readString(QStringLiteral("a"), QStringLiteral("j"), QStringLiteral("-")),
             QStringLiteral("-"));
    // A header repeated in another case is not listed a second time.
    QCOMPARE(ini.sections(), (QStringList{"A", "B"}));
    QCOMPARE(ini.keys(QStringLiteral("A")), QStringList{"k"});

    // Deleting a key must not let a later copy of it surface.
    ini.deleteKey(QStringLiteral("A"), QStringLiteral("K"));
    QVERIFY(!ini.valueExists(QStringLiteral("A"), QStringLiteral("k")));

    // Every header that matches without regard to case is removed with all of its lines, including
    // the duplicate k=2, as the bytes compared below show.
    ini.eraseSection(QStringLiteral("a"));
    QCOMPARE(ini.sections(), QStringList{"B"});
    QCOMPARE(ini.toBytes(), QByteArray("[B]\nx=1\n"));
}

void TestIniFile::readInteger_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("expected");

    QTest::newRow("decimal") << "42" << 42;
    QTest::newRow("negative, blanks") << "  -7 " << -7;
    QTest::newRow("plus") << "+5" << 5;
    // A leading '$' marks hexadecimal, as 0x does; both read 1F as 31.
    QTest::newRow("dollar hex") << "$1F" << 31;
    QTest::newRow("0x hex") << "0x1f" << 31;
    QTest::newRow("int max") << "2147483647" << 2147483647;
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit an int before it is
    // negated.
    QTest::newRow("int min") << "-2147483648" << int(-2147483647 - 1);
    // One past INT_MAX does not fit an int, so the default -1 comes back rather than a wrapped
    // value.
    QTest::newRow("too big") << "2147483648" << -1;
    // This row and every row after it is rejected and yields the default -1.
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("trailing text") << "12abc" << -1;
    QTest::newRow("sign alone") << "-" << -1;
    QTest::newRow("inner blank") << "- 5" << -1;
    QTest::newRow("two signs") << "--5" << -1;
    QTest::newRow("decimal point") << "1.5" << -1;
}

void TestIniFile::readInteger()
{
    QFETCH(QString, value);
    QFETCH(int, expected);
    IniFile ini;
    // Writing the raw text through writeString lets readInteger parse exactly the string of the
    // row.
    QVERIFY(ini.writeString(QStringLiteral("S"), QStringLiteral("K"), value).ok());
    QCOMPARE(ini.readInteger(QStringLiteral("S"), QStringLiteral("K"), -1), expected);
    // readBool is expected to follow readInteger: nonzero means true. For "12abc" readInteger
    // gives the default -1, so readBool must also fall back to its default true.
    QCOMPARE(ini.readBool(QStringLiteral("S"), QStringLiteral("K"), true), expected != 0);
}

void TestIniFile::rejectsWhatCannotBeReadBack_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    // The line break would read back as a new [Server] section with its own ServerIP, so
    // writeString has to refuse the value.
    QTest::newRow("line break in value") << "DPConfig"
                                         << "LastClass"
                                         << "1\n[Server]\nServerIP=evil";
    QTest::newRow("carriage return in value") << "DPConfig"
                                              << "LastClass"
                                              << "1\r2";
    // A ']' would end the header early on read-back.
    QTest::newRow("bracket in section") << "a]b"
                                        << "k"
                                        << "v";
    QTest::newRow("line break in section") << "a\nb"
                                           << "k"
                                           << "v";
    // An '=' inside a key would split it at a different place on read-back.
    QTest::newRow("equals in key") << "DPConfig"
                                   << "a=b"
                                   << "v";
    // A key made only of blanks trims to an empty name.
    QTest::newRow("empty key") << "DPConfig"
                               << " "
                               << "v";
    // A key starting with '[' would read back as a section header.
    QTest::newRow("key like a header") << "DPConfig"
                                       << "[x]"
                                       << "v";
    // A key starting with ';' would read back as a comment line.
    QTest::newRow("key like a comment") << "DPConfig"
                                        << ";x"
                                        << "v";
}

void TestIniFile::rejectsWhatCannotBeReadBack()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    IniFile ini = IniFile::fromBytes(kWindowsFile);
    const Status status = ini.writeString(section, key, value);
    // A refused write returns a non-empty message and leaves the content exactly as it was loaded.
    QVERIFY(!status.ok());
    QVERIFY(!status.error().isEmpty());
    QCOMPARE(ini.toBytes(), kWindowsFile);
}

void TestIniFile::missingFileIsCreatedOnSave_data()
{
    addFlushModes();
}

void TestIniFile::missingFileIsCreatedOnSave()
{
    QFETCH(wholefile::Flush, flush);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The intermediate folders do not exist; save is expected to create them.
    const QString path = dir.filePath(QStringLiteral("UserData/T001/DPConfig.ini"));

    // Loading a path that does not exist yet succeeds and gives an empty file.
    Result<IniFile> loaded = IniFile::load(path);
    QVERIFY2(loaded.ok(), qPrintable(loaded.error()));
    QVERIFY(loaded->sections().isEmpty());
    QVERIFY(loaded->writeString(QStringLiteral("Config"), QStringLiteral("Speed"), QStringLiteral("5")).ok());
    const Status saved = loaded->save(flush);
    QVERIFY2(saved.ok(), qPrintable(saved.error()));
    // A new file gets LF line ends, no BOM and a final line break.
    QCOMPARE(readAll(path), QByteArray("[Config]\nSpeed=5\n"));

    // Replacing an existing file leaves no temporary file beside it, and keeps the file's mode
    // (a temporary file is made private).
    const QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    // Group read is set so that the test can check the mode survives a replace.
    QVERIFY(QFile::setPermissions(path, mode));
    QVERIFY(loaded->writeInteger(QStringLiteral("Config"), QStringLiteral("Speed"), 7).ok());
    QVERIFY(loaded->save(flush).ok());
    // The ...User flags describe what the running user may do rather than the file's mode, so they
    // are masked out before comparing.
    QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), mode);
    const Result<IniFile> again = IniFile::load(path);
    QVERIFY(again.ok());
    QCOMPARE(again->readInteger(QStringLiteral("config"), QStringLiteral("speed"), 0), 7);
    // Only the ini file is left in its folder, so no temporary from the replace remains.
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList{"DPConfig.ini"});
}

void TestIniFile::failuresCarryTheirMessage()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // An empty regular file named "file" later stands where a folder is needed.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // A folder where the file should be cannot be read, nor replaced.
    const Result<IniFile> folder = IniFile::load(dir.path());
    // Loading a directory fails, and the message names the path.
    QVERIFY(!folder.ok());
    QVERIFY2(folder.error().contains(dir.path()), qPrintable(folder.error()));

    // The IniFile is bound to the directory path: the write in memory succeeds, and only the save
    // fails.
    IniFile ini(dir.path());
    QVERIFY(ini.writeString(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")).ok());
    QVERIFY(!ini.save().ok());

    // A regular file where the folder should be.
    ini.setPath(dir.filePath(QStringLiteral("file/Quorix.ini")));
    // Saving below a regular file cannot create the folder, and the message names the target path.
    const Status status = ini.save();
    QVERIFY(!status.ok());
    QVERIFY2(status.error().contains(QStringLiteral("file/Quorix.ini")), qPrintable(status.error()));

    // An IniFile with no path cannot be saved.
    QVERIFY(!IniFile().save().ok());
}

void TestIniFile::ansiFileIsReadAsGbk()
{
    // A file written by an ANSI program holds GBK bytes; read as UTF-8 they would be lost.
    const QByteArray ansi = "[DPConfig]\r\nTeacher=" + gbk::encode(QStringLiteral("张老师")) + "\r\n";
    // fromBytes has to decode the value bytes as GBK to get the name back.
    IniFile ini = IniFile::fromBytes(ansi);
    QCOMPARE(ini.readString(QStringLiteral("DPConfig"), QStringLiteral("Teacher")), QStringLiteral("张老师"));
    // toBytes writes the same text as UTF-8 and keeps the CRLF, so saving turns an ANSI file into
    // UTF-8.
    QCOMPARE(ini.toBytes(), QStringLiteral("[DPConfig]\r\nTeacher=张老师\r\n").toUtf8());
}

void TestIniFile::repeatedByteOrderMarkIsKept()
{
    // Only the first mark is the file's; a second one is text and must survive a save,
    // or the line after it would turn into a section header on the next read.
    const QByteArray bytes("\xEF\xBB\xBF\xEF\xBB\xBF[a]\nk=1\n");
    const IniFile ini = IniFile::fromBytes(bytes);
    // With the second mark read as text, the first line is not a header, so section a does not
    // exist.
    QVERIFY(!ini.sectionExists(QStringLiteral("a")));
    QCOMPARE(ini.toBytes(), bytes);
}

void TestIniFile::fullDiskKeepsTheSavedFile_data()
{
    addFlushModes();
}

void TestIniFile::fullDiskKeepsTheSavedFile()
{
    QFETCH(wholefile::Flush, flush);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("DPConfig.ini"));
    Result<IniFile> ini = IniFile::load(path);
    QVERIFY(ini.ok());
    QVERIFY(ini->writeString(QStringLiteral("Config"), QStringLiteral("Speed"), QStringLiteral("5")).ok());
    // This first save uses the default flush mode and produces the bytes that must survive the
    // failed save below.
    QVERIFY(ini->save().ok());
    const QByteArray saved = readAll(path);

    // A file-size limit makes writes fail part-way, as a full disk does (EFBIG for ENOSPC).
    rlimit before{};
    // The current limits are kept so that they can be restored after the save.
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Ignoring SIGXFSZ makes an over-limit write fail with EFBIG instead of ending the process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // 4096 bytes is far below the 20000-character value written next, so the save cannot finish.
    small.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    QVERIFY(ini->writeString(QStringLiteral("Config"), QStringLiteral("Notes"), QString(20000, u'x')).ok());
    const Status status = ini->save(flush);
    // The limit and the handler are restored before any check of the outcome.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!status.ok());
    // The system's reason, not Qt's "Unknown error" for a short write.
    QVERIFY2(status.error().contains(path) && status.error().endsWith(qt_error_string(EFBIG)),
             qPrintable(status.error()));
    // The target still holds the earlier bytes, and no partial or temporary file is left beside
    // it.
    QCOMPARE(readAll(path), saved);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"DPConfig.ini"});
}

// Runs the test slots under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
