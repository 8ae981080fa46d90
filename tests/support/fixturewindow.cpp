// The one part of the fixture that needs the window; unit suites link the
// fixture without it.
#include "fixture.h"

#include "mywidget.h"

std::unique_ptr<MyWidget> DiaryFixture::openWindow()
{
    return std::make_unique<MyWidget>();
}
