#ifndef PLONAVIR_WINDOWICON_H
#define PLONAVIR_WINDOWICON_H

#include <QIcon>

class QString;
class QWidget;

namespace WindowIcon {

// The largest side an icon keeps; larger pictures are scaled down to it.
constexpr int MaxSide = 256;

// Reads the icon from a file, or gives a null icon when the file is missing
// or fails a check: not a regular file, too big, not an ICO, PNG or BMP by
// its content, a picture whose declared size is absurd or that does not decode. Never blocks on a FIFO or device.
QIcon load(const QString &path);

// Gives the window the icon from image.ico in the working directory; a file
// that fails leaves the window without its own icon.
void apply(QWidget *window);

} // namespace WindowIcon

#endif
