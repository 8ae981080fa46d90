#include "shell/windowicon.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QScopeGuard>
#include <QString>
#include <QVector>
#include <QWidget>
#include <QtEndian>

#include <optional>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString IconFile = QStringLiteral("image.ico");
// Far above any real icon file (the program's own is 7 KB).
constexpr qint64 MaxFileBytes = 4 * 1024 * 1024;
// Pictures beyond these would decode into hundreds of megabytes.
constexpr quint32 MaxDecodedSide = 8192;
constexpr qint64 MaxDecodedPixels = 4096LL * 4096;
// An ICO holds one picture per size; a few are plenty.
constexpr int MaxPictures = 16;
// What the window system gets in all: an X11 request has a size limit, and
// every picture of the icon goes into one property.
constexpr qint64 MaxIconPixels = 4LL * WindowIcon::MaxSide * WindowIcon::MaxSide;

// Opened non-blocking, so that a FIFO or a device returns at once, and
// checked with fstat on the open file, so that a file swapped after a look
// at its name cannot slip through.
std::optional<QByteArray> readRegularFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > MaxFileBytes)
        return std::nullopt;
    QByteArray bytes(int(info.st_size), Qt::Uninitialized);
    int got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += int(n);
    }
    bytes.truncate(got);
    return bytes;
}

bool saneSize(quint32 width, quint32 height)
{
    return width > 0 && height > 0 && width <= MaxDecodedSide && height <= MaxDecodedSide
        && qint64(width) * height <= MaxDecodedPixels;
}

bool saneSize(const QSize &size)
{
    return size.isValid() && saneSize(quint32(size.width()), quint32(size.height()));
}

// Qt's ICO reader reports each picture's size from the ICO directory but
// decodes a PNG picture inside it whatever size its own header declares, so
// those headers are checked here. Anything that is no ICO passes; its own
// reader reports its size.
bool icoPicturesSane(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qint64 size = bytes.size();
    if (size < 6 || qFromLittleEndian<quint16>(data) != 0)
        return true;
    const quint16 type = qFromLittleEndian<quint16>(data + 2);
    if (type != 1 && type != 2)
        return true;
    const int count = qFromLittleEndian<quint16>(data + 4);
    if (count > MaxPictures || 6 + 16 * qint64(count) > size)
        return false;
    static const char pngSignature[] = "\x89PNG\r\n\x1a\n";
    for (int i = 0; i < count; ++i) {
        const quint32 offset = qFromLittleEndian<quint32>(data + 6 + 16 * i + 12);
        // The PNG signature, then the IHDR chunk: length, type, width, height.
        if (offset + qint64(24) > size || std::memcmp(data + offset, pngSignature, 8) != 0)
            continue;
        if (!saneSize(qFromBigEndian<quint32>(data + offset + 16), qFromBigEndian<quint32>(data + offset + 20)))
            return false;
    }
    return true;
}

// Only raster formats whose readers give the picture's size from its header
// before decoding are taken, found by their first bytes whatever the file's
// name: a vector picture (SVG, compressed or not) would be drawn at start-up
// however long that takes.
QByteArray rasterFormat(const QByteArray &bytes)
{
    static const QByteArray png("\x89PNG\r\n\x1a\n", 8);
    static const QByteArray ico("\x00\x00\x01\x00", 4);
    if (bytes.startsWith(png))
        return QByteArrayLiteral("png");
    if (bytes.startsWith(ico))
        return QByteArrayLiteral("ico");
    if (bytes.startsWith("BM"))
        return QByteArrayLiteral("bmp");
    return {};
}

} // namespace

QIcon WindowIcon::load(const QString &path)
{
    const std::optional<QByteArray> bytes = readRegularFile(path);
    if (!bytes || !icoPicturesSane(*bytes))
        return {};
    const QByteArray format = rasterFormat(*bytes);
    if (format.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(*bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    // The format found from the content, so a PNG saved as image.ico is
    // read as the PNG it is, and no other reader is ever tried.
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    QVector<QImage> pictures;
    qint64 pixels = 0;
    while (pictures.size() < MaxPictures) {
        // The size comes from the picture's header, before anything decodes.
        if (!saneSize(reader.size()))
            return {};
        QImage picture;
        if (!reader.read(&picture) || !saneSize(picture.size()))
            break;
        if (picture.width() > MaxSide || picture.height() > MaxSide)
            picture = picture.scaled(MaxSide, MaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        pixels += qint64(picture.width()) * picture.height();
        if (pixels > MaxIconPixels)
            break;
        pictures.append(picture);
        if (!reader.jumpToNextImage())
            break;
    }
    QIcon icon;
    for (const QImage &picture : pictures)
        icon.addPixmap(QPixmap::fromImage(picture));
    return icon;
}

void WindowIcon::apply(QWidget *window)
{
    window->setWindowIcon(load(IconFile));
}
