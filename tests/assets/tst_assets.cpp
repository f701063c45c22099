// The installation data the build makes: the style libraries hold every listed resource in a
// form the programs can use, the sources ask for no unlisted name, and the initials table is
// complete and well formed.
#include "resourcelist.h"

#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QResource>
#include <QSet>
#include <QtTest>

#include <iconv.h>

// Lets StyleResource values sit in a QTest data column, as listedResourceIsUsable_data uses.
Q_DECLARE_METATYPE(StyleResource)

namespace {

// The build's binary folder, from which the style libraries and the initials table are read.
const QString kBin = QStringLiteral(QUORIX_BIN_DIR);

// Where the test registers each library: the two share names (both have an AppIcon).
QString mapRoot(const QString& library)
{
    // Any library other than DPStyle lands under /skin.
    return library == u"DPStyle" ? QStringLiteral("/dp") : QStringLiteral("/skin");
}

QString mappedPath(const StyleResource& r)
{
    // Example: a DPStyle resource path of :/PNG/Boy loses its first character and becomes
    // :/dp/PNG/Boy.
    return QLatin1Char(':') + mapRoot(r.library) + r.resourcePath().mid(1);
}

QList<StyleResource> listedResources()
{
    // A list that fails to read becomes an empty list, which initTestCase reports.
    Result<QList<StyleResource>> list = readResourceList(QStringLiteral(QUORIX_ASSET_LIST));
    return list ? *list : QList<StyleResource>{};
}

QByteArray resourceBytes(const QString& path)
{
    QFile file(path);
    // An unreadable or missing resource gives an empty array, the case the test checks first.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Names a source text asks the style libraries for, as "TYPE/name": resource paths
// (":/BMP/Button") and the string literals inside LoadStyleImage / LoadResImage calls (PNG).
QSet<QString> requestedNames(const QString& source)
{
    QSet<QString> names;
    // Only quoted paths whose type is one of the six shown and whose name is letters, digits and
    // underscores count.
    static const QRegularExpression path(
        QStringLiteral("\":/(PNG|BMP|ICON|FILE1|RCDATA|STRING)/([A-Za-z0-9_]+)\""));
    for (const auto& m : path.globalMatch(source)) {
        names.insert(m.captured(1) + QLatin1Char('/') + m.captured(2));
    }
    static const QRegularExpression call(QStringLiteral("\\b(?:LoadStyleImage|LoadResImage)\\s*\\("));
    static const QRegularExpression literal(QStringLiteral("\"([A-Za-z0-9_]+)\""));
    for (const auto& m : call.globalMatch(source)) {
        // The call's arguments: up to the matching parenthesis.
        qsizetype end = m.capturedEnd();
        // Counts parentheses from depth 1, just after the call's opening one; end stops one past
        // the matching ')' or at the end of the text. Example: in
        // LoadStyleImage(QStringLiteral("Boy"), img) the depth goes 1, 2, 1, 0.
        for (int depth = 1; end < source.size() && depth > 0; ++end) {
            depth += source[end] == u'(' ? 1 : source[end] == u')' ? -1 : 0;
        }
        const QString args = source.mid(m.capturedEnd(), end - m.capturedEnd());
        // Every quoted identifier inside the arguments counts, so both branches of a conditional
        // are found while a variable name is not.
        for (const auto& lit : literal.globalMatch(args)) {
            names.insert(QStringLiteral("PNG/") + lit.captured(1));
        }
    }
    return names;
}

// The initials table as lines, without the empty piece after the final line break.
QStringList initialsLines()
{
    // A missing file gives an empty list, which the table tests then fail on for its size.
    QFile file(kBin + QStringLiteral("/Chinese.dll"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

// The client's lookup: the letter line before the first character line that holds the text.
QString initialOf(const QStringList& lines, const QString& text)
{
    // Lines alternate letter and characters; k walks the pairs, and the first characters line
    // containing the text decides. A text in no line, such as a Latin letter or punctuation, gives
    // ?.
    for (qsizetype k = 0; 2 * k + 1 < lines.size(); ++k) {
        if (lines[2 * k + 1].contains(text)) {
            // Only the first character of the letter line is returned.
            return lines[2 * k].left(1);
        }
    }
    return QStringLiteral("?");
}

bool isIdeograph(char32_t c)
{
    // The code point ranges counted as ideographs, plus U+3007 so that 〇 is accepted.
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x3FFFF) || c == 0x3007;
}

// Seconds of an MP3 made at a constant bit rate, from its first frame header; 0 if none.
double mp3Seconds(const QByteArray& data)
{
    // Indexed by the top four bits of the third header byte; the first and last entries are 0, for
    // which the function returns 0.
    static const int kbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    // Looks for the first position where four bytes remain and a frame header starts; bytes before
    // it, such as a tag, are left out of the length.
    for (qsizetype i = 0; i + 4 <= data.size(); ++i) {
        const auto b = [&](qsizetype k) { return quint8(data[i + k]); };
        // MPEG-1 layer III frame sync.
        if (b(0) == 0xFF && (b(1) & 0xFE) == 0xFA) {
            const int rate = kbps[b(2) >> 4];
            // Example: at 128 kbit/s, 160000 bytes from the header give 160000 * 8 / 128000 = 10
            // seconds.
            return rate ? double(data.size() - i) * 8 / (rate * 1000.0) : 0;
        }
    }
    return 0;
}

} // namespace

class TestAssets : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Both compiled libraries must be registered under their roots before any resource can be
    // read.
    void initTestCase()
    {
        QVERIFY2(!listedResources().isEmpty(), "the resource list does not read");
        for (const QString& library : {QStringLiteral("DPStyle"), QStringLiteral("QuorixStyle")}) {
            const QString rcc = kBin + QStringLiteral("/Styles/") + library + QStringLiteral(".rcc");
            QVERIFY2(QResource::registerResource(rcc, mapRoot(library)), qPrintable(rcc));
        }
    }

    void listRejectsMalformedLines_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        // Each row is a one-line list that parseResourceList must refuse with a message containing
        // the expected text.
        QTest::newRow("unknown type")
            << QByteArray("DPStyle GIF Spin 8x8 d\n") << u"unknown library or type"_qs;
        QTest::newRow("type of the other library")
            << QByteArray("DPStyle STRING 1001 - d\n") << u"unknown library or type"_qs;
        QTest::newRow("bad size") << QByteArray("DPStyle PNG Boy 12by12 d\n") << u"bad size"_qs;
        QTest::newRow("zero size") << QByteArray("DPStyle PNG Boy 0x12 d\n") << u"bad size"_qs;
        QTest::newRow("picture without size") << QByteArray("DPStyle PNG Boy - d\n") << u"needs a size"_qs;
        QTest::newRow("no description") << QByteArray("DPStyle PNG Boy 8x8\n") << u"expected library"_qs;
        QTest::newRow("listed twice") << QByteArray("# c\nDPStyle PNG Boy 8x8 a\n\nDPStyle PNG Boy 9x9 b\n")
                                      << u"line 4: :/PNG/Boy is listed twice"_qs;
    }

    void listRejectsMalformedLines()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        const Result<QList<StyleResource>> list = parseResourceList(text);
        // Only part of the message is compared, so wording around it may vary.
        QVERIFY(!list.ok());
        QVERIFY2(list.error().contains(error), qPrintable(list.error()));
    }

    void listedResourceIsUsable_data()
    {
        QTest::addColumn<StyleResource>("resource");
        // One row per listed resource, named by library and path, so a failure points at the
        // resource.
        for (const StyleResource& r : listedResources()) {
            QTest::newRow(qPrintable(r.library + QLatin1Char(' ') + r.resourcePath())) << r;
        }
    }

    // Present in the built library and usable as the programs use it.
    void listedResourceIsUsable()
    {
        QFETCH(StyleResource, resource);
        const QString path = mappedPath(resource);
        const QByteArray data = resourceBytes(path);
        QVERIFY2(!data.isEmpty(), qPrintable(path + QStringLiteral(" is missing")));

        if (resource.type == u"PNG" || resource.type == u"BMP") {
            QImageReader reader(path);
            // The decoded format must match the listed type, so a picture of one format filed
            // under the other type fails.
            QCOMPARE(reader.format(), resource.type.toLower().toLatin1());
            const QImage image = reader.read();
            QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
            QCOMPARE(image.size(), resource.size);
            // Not blank: a good share of the picture is drawn (a face: not transparent white).
            int drawn = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb px = image.pixel(x, y);
                    // With an alpha channel any non-transparent pixel counts; without one, any
                    // non-white pixel does.
                    drawn += image.hasAlphaChannel() ? qAlpha(px) > 0 : px != qRgb(255, 255, 255);
                }
            }
            // More than a twentieth must be drawn: for a 32 by 32 picture 1024 / 20 = 51, so at
            // least 52 pixels.
            QVERIFY2(drawn > image.width() * image.height() / 20, "the picture is nearly empty");
            if (resource.type == u"BMP") { // white around the rounded face is the transparent colour
                QVERIFY(!image.hasAlphaChannel());
                // The indexes of the right and bottom edges, used for the corner checks.
                const int r = image.width() - 1, b = image.height() - 1;
                int whiteCorners = 0;
                for (const QPoint& corner : {QPoint(0, 0), QPoint(r, 0), QPoint(0, b), QPoint(r, b)}) {
                    whiteCorners += image.pixel(corner) == qRgb(255, 255, 255);
                }
                // At least two white corners are required, and the centre must not be white.
                QVERIFY(whiteCorners >= 2);
                QVERIFY(image.pixel(image.width() / 2, image.height() / 2) != qRgb(255, 255, 255));
            }
        } else if (resource.type == u"ICON") {
            QImageReader reader(path, "ico");
            // The file must hold at least four images, each square, and their sides must include
            // 16, 32 and the listed width.
            QVERIFY2(reader.imageCount() >= 4, "an icon needs its small sizes too");
            QSet<int> sides;
            do {
                const QImage image = reader.read();
                QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
                QCOMPARE(image.width(), image.height());
                sides.insert(image.width());
            } while (reader.jumpToNextImage());
            QVERIFY(sides.contains(16) && sides.contains(32) && sides.contains(resource.size.width()));
        } else if (resource.type == u"RCDATA") { // the loading animation
            QImageReader reader(path);
            QCOMPARE(reader.format(), QByteArray("gif"));
            QVERIFY(reader.supportsAnimation());
            QCOMPARE(reader.size(), resource.size);
            int frames = 0;
            QImage first, later;
            // first keeps frame 0 and later is overwritten by each following frame, so the
            // comparison is between the first and the last frame.
            while (reader.canRead()) {
                const QImage frame = reader.read();
                QVERIFY2(!frame.isNull(), qPrintable(reader.errorString()));
                (frames == 0 ? first : later) = frame;
                ++frames;
            }
            QVERIFY(frames > 4);
            QVERIFY2(first != later, "the frames do not move");
        } else if (resource.type == u"STRING") { // a colour text of the skin
            static const QRegularExpression colourText(
                QStringLiteral("^(cl[A-Za-z]+|\\$[0-9A-Fa-f]{1,8}|\\d+)$"));
            QVERIFY2(colourText.match(QString::fromUtf8(data)).hasMatch(), data.constData());
        } else if (resource.type == u"FILE1") { // the roll-call music
            const double seconds = mp3Seconds(data);
            // The length must be between 8 and 15 seconds inclusive; the 0 returned for no
            // recognised header fails it.
            QVERIFY2(seconds >= 8 && seconds <= 15, qPrintable(QString::number(seconds)));
        } else {
            QFAIL("a type the test does not know");
        }
    }

    // The libraries hold nothing that the list does not name (a stale or misspelt resource).
    void librariesHoldOnlyListedResources()
    {
        // Listed paths are mapped to where the test registered them, so they compare directly with
        // what the iterator finds.
        QSet<QString> listed;
        for (const StyleResource& r : listedResources()) {
            listed.insert(mappedPath(r));
        }
        QStringList unlisted;
        // Walks both registered roots with their subfolders; any file that no listed resource maps
        // to is collected.
        for (const QString& root : {QStringLiteral(":/dp"), QStringLiteral(":/skin")}) {
            QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                if (const QString path = it.next(); !listed.contains(path)) {
                    unlisted.append(path);
                }
            }
        }
        QVERIFY2(unlisted.isEmpty(), qPrintable(unlisted.join(u", ")));
    }

    void scannerFindsRequestedNames_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("names");
        // Expected names are given sorted, to match the sorted list of found names.
        QTest::newRow("literal") << u"LoadStyleImage(QStringLiteral(\"Boy\"), img);"_qs
                                 << QStringList{u"PNG/Boy"_qs};
        QTest::newRow("plain string and spaces")
            << u"dm.LoadStyleImage (\"group\", *pic);"_qs << QStringList{u"PNG/group"_qs};
        QTest::newRow("both branches") << u"LoadStyleImage(girl ? u\"Girl\"_s : u\"Boy\"_s, pic(x));"_qs
                                       << QStringList{u"PNG/Boy"_qs, u"PNG/Girl"_qs};
        QTest::newRow("library handle first")
            << u"LoadResImage(lib,\n  QStringLiteral(\"CloseOn24\"), img);"_qs
            << QStringList{u"PNG/CloseOn24"_qs};
        QTest::newRow("resource paths")
            << u"QPixmap(u\":/BMP/ButtonHot\"_s); QFile f(\":/FILE1/dmmusic\");"_qs
            << QStringList{u"BMP/ButtonHot"_qs, u"FILE1/dmmusic"_qs};
        // A variable as argument yields nothing, and quoted words outside the two calls are
        // ignored.
        QTest::newRow("computed name is not a literal")
            << u"LoadStyleImage(itemImage, img);"_qs << QStringList{};
        QTest::newRow("other calls ignored")
            << u"setText(\"Boy\"); LoadStyleImage(n, p); f(\"Girl\");"_qs << QStringList{};
    }

    void scannerFindsRequestedNames()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, names);
        // A set has no order, so the list is sorted before the comparison.
        QStringList found = requestedNames(source).values();
        found.sort();
        QCOMPARE(found, names);
    }

    // Every picture the programs ask for by name exists: a misspelt name fails here, not on
    // the teacher's screen.
    void sourcesAskOnlyForListedNames()
    {
        QSet<QString> listed;
        for (const StyleResource& r : listedResources()) {
            // Keyed by type and name without the library, so a name in either library satisfies a
            // request.
            listed.insert(r.type + QLatin1Char('/') + r.name);
        }
        QStringList unknown;
        // Scans the .cpp, .h and .ui files under the three source folders and their subfolders.
        for (const char* dir : {"client", "pub", "updater"}) {
            QDirIterator it(QStringLiteral(QUORIX_SOURCE_DIR "/") + QLatin1String(dir),
                            {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.ui")},
                            QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile file(it.next());
                QVERIFY(file.open(QIODevice::ReadOnly));
                for (const QString& name : requestedNames(QString::fromUtf8(file.readAll()))) {
                    if (!listed.contains(name)) {
                        // Each unknown name is reported together with the file that asks for it.
                        unknown.append(name + QStringLiteral(" in ") + file.fileName());
                    }
                }
            }
        }
        QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(u"; ")));
    }

    // Pairs of lines: one upper-case letter, then its characters; every character once.
    void initialsTableHasLetterAndCharacterPairs()
    {
        const QStringList lines = initialsLines();
        // At least 20 letter pairs are required, and an even count so that no letter line lacks
        // its characters.
        QVERIFY(lines.size() >= 2 * 20);
        QCOMPARE(lines.size() % 2, 0);
        QSet<char32_t> seen;
        QChar previous;
        for (qsizetype k = 0; 2 * k + 1 < lines.size(); ++k) {
            const QString& letter = lines[2 * k];
            QVERIFY2(letter.size() == 1 && letter[0] >= u'A' && letter[0] <= u'Z', qPrintable(letter));
            // Letters must strictly rise, which rules out repeats as well as disorder.
            QVERIFY2(previous.isNull() || letter[0] > previous, "letters out of order or repeated");
            previous = letter[0];
            // Characters are taken as UCS-4, so each one beyond the first plane counts once.
            const QList<uint> chars = lines[2 * k + 1].toUcs4();
            QVERIFY(!chars.isEmpty());
            for (uint c : chars) {
                QVERIFY2(isIdeograph(c),
                         qPrintable(letter + QStringLiteral(": U+%1").arg(c, 4, 16, QLatin1Char('0'))));
                // A character may appear in only one line, so initialOf's first-match lookup has a
                // single answer.
                QVERIFY2(!seen.contains(c), qPrintable(QStringLiteral("U+%1 is in two lines").arg(c, 4, 16)));
                seen.insert(c);
            }
        }
    }

    void initialOfName_data()
    {
        QTest::addColumn<QString>("character");
        QTest::addColumn<QString>("initial");
        // Each row pairs a character with the letter initialOf must find in the built table; the
        // family-name rows check which single reading the table lists.
        QTest::newRow("张") << u"张"_qs << u"Z"_qs;
        QTest::newRow("李") << u"李"_qs << u"L"_qs;
        QTest::newRow("王") << u"王"_qs << u"W"_qs;
        QTest::newRow("陈") << u"陈"_qs << u"C"_qs;
        QTest::newRow("欧") << u"欧"_qs << u"O"_qs;
        QTest::newRow("阿") << u"阿"_qs << u"A"_qs;
        QTest::newRow("traditional 張") << u"張"_qs << u"Z"_qs;
        QTest::newRow("rare given-name 堃") << u"堃"_qs << u"K"_qs;
        QTest::newRow("outside GBK 䶮") << u"䶮"_qs << u"Y"_qs;
        QTest::newRow("family name 曾 (not céng)") << u"曾"_qs << u"Z"_qs;
        QTest::newRow("family name 单 (not dān)") << u"单"_qs << u"S"_qs;
        QTest::newRow("family name 区 (not qū)") << u"区"_qs << u"O"_qs;
        QTest::newRow("polyphonic 长: first reading") << u"长"_qs << u"Z"_qs;
        QTest::newRow("zero 〇") << u"〇"_qs << u"L"_qs;
        // Non-ideographs appear in no line, so the lookup gives ?.
        QTest::newRow("Latin letter") << u"a"_qs << u"?"_qs;
        QTest::newRow("full-width punctuation") << u"，"_qs << u"?"_qs;
    }

    void initialOfName()
    {
        QFETCH(QString, character);
        QFETCH(QString, initial);
        // The table is read anew for every row.
        QCOMPARE(initialOf(initialsLines(), character), initial);
    }

    // A name typed in any GBK text can be searched: every ideograph GBK can encode is listed.
    void initialsCoverEveryGbkIdeograph()
    {
        // Collects every character of the odd-indexed lines, which are the character lines.
        QSet<uint> listed;
        const QStringList lines = initialsLines();
        for (qsizetype k = 1; k < lines.size(); k += 2) {
            for (uint c : lines[k].toUcs4()) {
                listed.insert(c);
            }
        }
        iconv_t cd = iconv_open("UTF-32LE", "GBK");
        // iconv_open returns iconv_t(-1) when it cannot convert between the two encodings.
        QVERIFY(cd != iconv_t(-1));
        int ideographs = 0;
        QString missing;
        // Covers every two-byte GBK code: lead bytes 0x81 to 0xFE and trail bytes 0x40 to 0xFE,
        // with 0x7F skipped because it is not a trail byte.
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                char in[2] = {char(lead), char(trail)};
                char32_t out[2] = {};
                char* inPtr = in;
                char* outPtr = reinterpret_cast<char*>(out);
                size_t inLeft = 2, outLeft = sizeof out;
                // Resets the converter's state before each code, so a failed conversion cannot
                // affect the next one.
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                // A code counts only if it converts and yields exactly one UTF-32 character (four
                // of the eight output bytes left) that is an ideograph.
                if (trail == 0x7F || iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1) ||
                    outLeft != sizeof(char32_t) || !isIdeograph(out[0])) {
                    continue;
                }
                ++ideographs;
                if (!listed.contains(out[0])) {
                    missing += QString::fromUcs4(out, 1);
                }
            }
        }
        iconv_close(cd);
        // More than 20000 codes must have converted to ideographs, so a converter that yields
        // almost nothing fails here instead of passing on an empty comparison.
        QVERIFY(ideographs > 20000);
        // Missing characters are gathered into one string, which becomes the failure message.
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestAssets)
#include "tst_assets.moc"
