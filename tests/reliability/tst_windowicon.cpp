#include "fixture.h"
#include "messagecatcher.h"
#include "messages/messages.h"
#include "mywidget.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <sys/stat.h>

// What image.ico holds in each case.
enum class IconFile {
    ProgramIcon,
    LargePng,
    WidePng,
    EdgePng,
    PastEdgePng,
    Bomb,
    BombInIco,
    Oversized,
    RandomBytes,
    Folder,
    Fifo,
    Missing,
    Bmp,
    Svg,
    GzippedSvg
};
Q_DECLARE_METATYPE(IconFile)

namespace {

quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    return bigEndian(quint32(data.size())) + type + data + bigEndian(crc32(type + data));
}

// A few kilobytes that declare a 60000 × 60000 grey picture: 3.6 GB once
// decoded. The compressed rows are all zero and stop early, as a bomb's
// may; nothing may decode before the declared size is seen.
QByteArray decompressionBomb()
{
    const quint32 side = 60000;
    const QByteArray header = bigEndian(side) + bigEndian(side) + QByteArray("\x08\x00\x00\x00\x00", 5);
    const QByteArray rows = qCompress(QByteArray(4 * 1024 * 1024, '\0'), 9).mid(4); // a zlib stream
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", rows)
        + pngChunk("IEND", {});
}

// An ICO whose one picture is the given PNG; its directory says 256 × 256.
QByteArray icoHolding(const QByteArray &png)
{
    QByteArray ico(6 + 16, '\0');
    auto *data = reinterpret_cast<uchar *>(ico.data());
    qToLittleEndian<quint16>(1, data + 2); // an icon
    qToLittleEndian<quint16>(1, data + 4); // of one picture
    qToLittleEndian<quint16>(1, data + 6 + 4); // colour planes
    qToLittleEndian<quint16>(32, data + 6 + 6); // bits per pixel
    qToLittleEndian<quint32>(quint32(png.size()), data + 6 + 8);
    qToLittleEndian<quint32>(6 + 16, data + 6 + 12);
    return ico + png;
}

QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(20, 90, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray bmp(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 90, 20));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// A 4096 × 4096 vector picture of full-size semi-transparent rectangles:
// each costs a full-size fill once drawn.
QByteArray slowSvg(int rectangles)
{
    QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4096\" height=\"4096\">\n";
    for (int i = 0; i < rectangles; ++i)
        svg += "<rect width=\"4096\" height=\"4096\" fill=\"#" + QByteArray::number(0x100000 + i % 0xEFFFFF, 16)
            + "\" fill-opacity=\"0.5\"/>\n";
    return svg + "</svg>\n";
}

QByteArray littleEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// gzip around zlib's raw deflate stream, as an .svgz holds it.
QByteArray gzipped(const QByteArray &bytes)
{
    const QByteArray zlib = qCompress(bytes, 9).mid(4);
    const QByteArray deflate = zlib.mid(2, zlib.size() - 6);
    return QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03", 10) + deflate + littleEndian(crc32(bytes))
        + littleEndian(quint32(bytes.size()));
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Puts image.ico of the given kind into the folder.
bool makeIconFile(const QString &folder, IconFile kind)
{
    const QString path = QDir(folder).filePath(QStringLiteral("image.ico"));
    switch (kind) {
    case IconFile::ProgramIcon:
        return QFile::copy(QStringLiteral(PLONAVIR_ICON_FILE), path);
    case IconFile::LargePng:
        return writeFile(path, png(2048, 2048));
    case IconFile::WidePng:
        return writeFile(path, png(2048, 512));
    case IconFile::EdgePng: // the widest side a picture may declare
        return writeFile(path, png(8192, 1024));
    case IconFile::PastEdgePng:
        return writeFile(path, png(8193, 1024));
    case IconFile::Bomb:
        return writeFile(path, decompressionBomb());
    case IconFile::BombInIco:
        return writeFile(path, icoHolding(decompressionBomb()));
    case IconFile::Oversized: // a good picture with 8 MB of trailing bytes
        return writeFile(path, png(32, 32) + QByteArray(8 * 1024 * 1024, 'x'));
    case IconFile::RandomBytes: {
        QByteArray bytes(4096, '\0');
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 7919 + 13) % 251);
        return writeFile(path, bytes);
    }
    case IconFile::Folder:
        return QDir(folder).mkdir(QStringLiteral("image.ico"));
    case IconFile::Fifo:
        return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
    case IconFile::Missing:
        return true;
    case IconFile::Bmp:
        return writeFile(path, bmp(64, 48));
    case IconFile::Svg:
        return writeFile(path, slowSvg(2000));
    case IconFile::GzippedSvg:
        return writeFile(path, gzipped(slowSvg(100000)));
    }
    return false;
}

int largestSide(const QIcon &icon)
{
    int side = 0;
    for (const QSize &size : icon.availableSizes())
        side = std::max({ side, size.width(), size.height() });
    return side;
}

// An X server of our own on a free display, for the length of one test.
class XServer {
public:
    ~XServer()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000))
                process.kill();
            process.waitForFinished(5000);
        }
    }

    // Whether Xvfb and the X11 tools the test reads the window with are here.
    static bool available()
    {
        for (const char *tool : { "Xvfb", "xdpyinfo", "xwininfo", "xprop" }) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                return false;
        }
        return true;
    }

    // The display's name, or nothing when the server did not start.
    QString start()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(xvfb,
            { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                QStringLiteral("-noreset"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1280x1024x24") });
        QByteArray out;
        while (!out.contains('\n')) {
            if (!process.waitForReadyRead(20000))
                return {};
            out += process.readAllStandardOutput();
        }
        const QString display = QLatin1Char(':') + QString::fromLatin1(out.trimmed());
        // The number is written once the server listens; make sure it
        // answers. (-noreset: a server that resets when its last client
        // leaves refuses connections for a moment.)
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        probe.setProcessEnvironment(environment);
        probe.start(QStringLiteral("xdpyinfo"), QStringList());
        if (!probe.waitForFinished(20000) || probe.exitCode() != 0) {
            qWarning("Xvfb on %s does not answer: %s", qPrintable(display), probe.readAllStandardError().constData());
            return {};
        }
        return display;
    }

private:
    QProcess process;
};

QString run(const QString &program, const QStringList &arguments, const QString &display)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(20000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The program's main window on the display, once it is mapped.
QString viewableWindow(const QString &display)
{
    const QString tree
        = run(QStringLiteral("xwininfo"), { QStringLiteral("-root"), QStringLiteral("-children") }, display);
    for (const QString &line : tree.split(QLatin1Char('\n'))) {
        if (!line.contains(QLatin1String("(\"plonavir\" \"plonavir\")")))
            continue;
        const QString id = line.trimmed().section(QLatin1Char(' '), 0, 0);
        if (run(QStringLiteral("xwininfo"), { QStringLiteral("-id"), id }, display)
                .contains(QLatin1String("IsViewable")))
            return id;
    }
    return {};
}

// The pictures in the window's _NET_WM_ICON, as xprop reads them.
QList<QSize> x11IconSizes(const QString &display, const QString &window)
{
    const QString property = run(QStringLiteral("xprop"),
        { QStringLiteral("-len"), QStringLiteral("67108864"), QStringLiteral("-id"), window,
            QStringLiteral("_NET_WM_ICON") },
        display);
    QList<QSize> sizes;
    auto match = QRegularExpression(QStringLiteral("Icon \\((\\d+) x (\\d+)\\)")).globalMatch(property);
    while (match.hasNext()) {
        const auto found = match.next();
        sizes.append(QSize(found.captured(1).toInt(), found.captured(2).toInt()));
    }
    return sizes;
}

bool holdsOpen(qint64 pid, const QString &path)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo &fd : fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (fd.symLinkTarget() == path)
            return true;
    }
    return false;
}

} // namespace

// Whatever image.ico is, the window shows, with an icon of at most
// 256 × 256 or with none; the file never blocks, exhausts memory or breaks
// the window system's connection.
class WindowIconTest : public QObject {
    Q_OBJECT

private slots:
    void iconFile_windowShows_data();
    void iconFile_windowShows();
    void program_startsWhateverTheIcon_data();
    void program_startsWhateverTheIcon();
};

void WindowIconTest::iconFile_windowShows_data()
{
    qInfo("decompression bomb: %lld bytes declaring 60000 x 60000 (%lld MB once decoded)",
        qint64(decompressionBomb().size()), 60000LL * 60000 / (1024 * 1024));
    QTest::addColumn<IconFile>("kind");
    QTest::addColumn<int>("side"); // the icon's largest side; 0 for none

    QTest::newRow("the program's own icon") << IconFile::ProgramIcon << 256;
    QTest::newRow("2048 × 2048 PNG") << IconFile::LargePng << 256;
    QTest::newRow("2048 × 512 PNG") << IconFile::WidePng << 256;
    QTest::newRow("8192 × 1024 PNG") << IconFile::EdgePng << 256;
    QTest::newRow("8193 × 1024 PNG") << IconFile::PastEdgePng << 0;
    QTest::newRow("PNG declaring 60000 × 60000") << IconFile::Bomb << 0;
    QTest::newRow("ICO holding that PNG") << IconFile::BombInIco << 0;
    QTest::newRow("8 MB file") << IconFile::Oversized << 0;
    QTest::newRow("random bytes") << IconFile::RandomBytes << 0;
    QTest::newRow("folder") << IconFile::Folder << 0;
    QTest::newRow("missing") << IconFile::Missing << 0;
    QTest::newRow("64 × 48 BMP") << IconFile::Bmp << 64;
    // Vector pictures are no icon, whatever the time they would take to draw.
    QTest::newRow("SVG of 2 000 full-size rectangles") << IconFile::Svg << 0;
    QTest::newRow("gzipped SVG of 100 000 rectangles") << IconFile::GzippedSvg << 0;
}

void WindowIconTest::iconFile_windowShows()
{
    QFETCH(IconFile, kind);
    QFETCH(int, side);

    DiaryFixture diary;
    diary.createDiary();
    QVERIFY(makeIconFile(diary.folder(), kind));
    MessageCatcher catcher;
    auto window = diary.openWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(catcher.lines(), QStringList());

    QCOMPARE(largestSide(window->windowIcon()), side);
    if (kind == IconFile::WidePng)
        QCOMPARE(window->windowIcon().availableSizes(), QList<QSize> { QSize(256, 64) });

    // A message box shows the window's icon as its picture.
    showMessage(window.get(), QStringLiteral("Проверка"), QStringLiteral("значок"));
    QCOMPARE(catcher.messages.size(), 1);
    QCOMPARE(catcher.messages.first().hasPicture, side > 0);
}

void WindowIconTest::program_startsWhateverTheIcon_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<IconFile>("kind");
    QTest::addColumn<int>("side"); // under X11: the largest picture sent; 0 for none

    for (const QString &platform : { QStringLiteral("offscreen"), QStringLiteral("xcb") }) {
        const auto row = [&](const char *name, IconFile kind, int side) {
            QTest::newRow(qPrintable(platform + QStringLiteral(", ") + QLatin1String(name)))
                << platform << kind << side;
        };
        row("the program's own icon", IconFile::ProgramIcon, 256);
        row("2048 x 2048 PNG", IconFile::LargePng, 256);
        row("PNG declaring 60000 x 60000", IconFile::Bomb, 0);
        row("FIFO", IconFile::Fifo, 0);
        row("SVG of 2 000 full-size rectangles", IconFile::Svg, 0);
    }
}

void WindowIconTest::program_startsWhateverTheIcon()
{
    QFETCH(QString, platform);
    QFETCH(IconFile, kind);
    QFETCH(int, side);

    XServer server;
    QString display;
    if (platform == QLatin1String("xcb")) {
        if (!XServer::available())
            QSKIP("Xvfb or the X11 tools (x11-utils) are not installed here");
        display = server.start();
        QVERIFY2(!display.isEmpty(), "Xvfb did not start");
    }

    DiaryFixture diary;
    diary.createDiary();
    QVERIFY(makeIconFile(diary.folder(), kind));
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    if (!display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), display);
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(diary.folder());
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(PLONAVIR_BINARY), QStringList());
    QVERIFY(program.waitForStarted(10000));
    const auto stop = qScopeGuard([&] {
        program.kill();
        program.waitForFinished(10000);
    });

    if (display.isEmpty()) {
        // The icon is read before the diary is opened, so an open diary
        // means start-up got past the icon.
        QTRY_VERIFY_WITH_TIMEOUT(
            holdsOpen(program.processId(), diary.databasePath()) || program.state() == QProcess::NotRunning, 20000);
    } else {
        QString window;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(window = viewableWindow(display)).isEmpty() || program.state() == QProcess::NotRunning, 20000);
        int sent = 0;
        for (const QSize &size : x11IconSizes(display, window))
            sent = std::max({ sent, size.width(), size.height() });
        QCOMPARE(sent, side);
    }
    // Still running: the window system kept its connection.
    QCOMPARE(program.state(), QProcess::Running);
}

PLONAVIR_GUI_TEST_MAIN(WindowIconTest)
#include "tst_windowicon.moc"
