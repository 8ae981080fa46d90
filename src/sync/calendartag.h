#ifndef PLONAVIR_CALENDARTAG_H
#define PLONAVIR_CALENDARTAG_H

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace KIO {
class DavJob;
}

// The one question a sync with nothing to do asks: the calendar's own
// properties, without the principal and home-set discovery that KDAV's
// collection search makes on every call.
namespace CalendarTag {

struct Answer {
    bool isCalendar = false;
    bool takesEvents = false;
    QString ctag;
};

// A depth-0 PROPFIND of the calendar for its type, its components and its tag.
KIO::DavJob *fetch(const QUrl &calendar);
// The answer in a multistatus reply; nothing when the reply is not one.
std::optional<Answer> read(const QByteArray &reply);

} // namespace CalendarTag

#endif
