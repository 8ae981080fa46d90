// Draws the program's icon (a blue diary with ruled pages and a bookmark)
// and writes it as image.ico with several sizes, plus one PNG per size for
// the desktop icon theme. Run: plonavir-make-icon OUTPUT_FOLDER

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

// ICO stores a width in one byte, so 256 is written as 0 in the directory.
const int Sizes[] = { 16, 24, 32, 48, 64, 128, 256 };

QImage drawIcon(int size)
{
    // A transparent fill leaves everything outside the rounded cover see-through.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawing uses a 64 × 64 grid scaled to the target. At size 16 the scale is 0.25, so the 48 ×
    // 56 cover becomes 12 × 14 pixels.
    painter.scale(size / 64.0, size / 64.0);

    // Cover.
    QPainterPath cover;
    cover.addRoundedRect(QRectF(8, 4, 48, 56), 6, 6);
    painter.fillPath(cover, QColor(0x38, 0x73, 0xd9));
    // Pages.
    painter.setBrush(Qt::white);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(16, 10, 34, 44), 3, 3);
    // Ruled lines.
    painter.setPen(QPen(QColor(171, 211, 247), 2.5));
    // Four ruled lines, at y = 20, 28, 36 and 44.
    for (int y = 20; y <= 44; y += 8)
        painter.drawLine(QPointF(21, y), QPointF(45, y));
    // Bookmark.
    QPainterPath ribbon;
    // The ribbon hangs from the cover's top edge down to y = 22, with a notch rising to y = 18 in
    // its middle.
    ribbon.moveTo(38, 4);
    ribbon.lineTo(46, 4);
    ribbon.lineTo(46, 22);
    ribbon.lineTo(42, 18);
    ribbon.lineTo(38, 22);
    ribbon.closeSubpath();
    painter.fillPath(ribbon, QColor(0, 150, 100));
    return image;
}

// Encodes the image as PNG into memory, for embedding as an ICO entry.
QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// ICO container with PNG-compressed entries (understood since Windows Vista
// and by Qt's own ICO reader).
QByteArray ico(const QVector<QImage> &images)
{
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream.setByteOrder(QDataStream::LittleEndian);
    // Icon directory header: reserved 0, type 1 for an icon, then the image count.
    stream << quint16(0) << quint16(1) << quint16(images.size());
    QVector<QByteArray> data;
    for (const QImage &image : images)
        data.append(png(image));
    // Image data starts after the 6-byte header and one 16-byte entry per image; with 7 sizes that
    // is 6 + 112 = 118.
    quint32 offset = 6 + 16 * images.size();
    for (int i = 0; i < images.size(); ++i) {
        const int size = images.at(i).width();
        // Entry fields: width, height, 0 colours, reserved 0, 1 plane, 32 bits per pixel, data
        // length, then the data's offset.
        stream << quint8(size >= 256 ? 0 : size) << quint8(size >= 256 ? 0 : size) << quint8(0) << quint8(0)
               << quint16(1) << quint16(32) << quint32(data.at(i).size()) << offset;
        offset += data.at(i).size();
    }
    // The PNG data follows in the same order as the directory entries, matching the offsets
    // written above.
    for (const QByteArray &bytes : data)
        stream.writeRawData(bytes.constData(), bytes.size());
    return out;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    // Exit code 2 for wrong usage, 1 for a write failure.
    if (argc != 2) {
        std::fprintf(stderr, "usage: plonavir-make-icon OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(folder.path());
    QVector<QImage> images;
    for (int size : Sizes) {
        images.append(drawIcon(size));
        images.last().save(folder.filePath(QStringLiteral("plonavir-%1.png").arg(size)), "PNG");
    }
    QFile file(folder.filePath(QStringLiteral("image.ico")));
    // Fails if the file cannot be opened or the write reports an error.
    if (!file.open(QIODevice::WriteOnly) || file.write(ico(images)) < 0) {
        std::fprintf(stderr, "plonavir-make-icon: cannot write %s\n", qPrintable(file.fileName()));
        return 1;
    }
    return 0;
}
