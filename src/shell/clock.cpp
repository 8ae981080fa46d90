/*
 * Answers the pinned time while it is valid, and the system's local time otherwise.
 */
#include "shell/clock.h"

namespace {

QDateTime &pinned()
{
    // Default-constructed as invalid, so the system clock answers until a pin.
    static QDateTime when;
    return when;
}

} // namespace

namespace Clock {

QDateTime now()
{
    return pinned().isValid() ? pinned() : QDateTime::currentDateTime();
}

void pin(const QDateTime &when)
{
    pinned() = when;
}

} // namespace Clock
