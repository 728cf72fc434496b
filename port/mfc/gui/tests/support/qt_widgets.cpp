/*
 * Maps the layer's windows back to their Qt widgets, for tests.
 */
#include "qt_widgets.h"

#include "../../src/wndtable.h"

#include <QApplication>
#include <QVariant>
#include <QWidget>

namespace qntest {

QWidget* QtOf(CWnd* ctl)
{
    // Scans every widget in turn for a qnHwnd property equal to the handle.
    const auto h = reinterpret_cast<qulonglong>(ctl->GetSafeHwnd());
    for (QWidget* w : QApplication::allWidgets())
        if (w->property("qnHwnd").isValid() && w->property("qnHwnd").value<qulonglong>() == h)
            return w;
    return nullptr;
}

QWidget* HostOf(const CWnd* wnd)
{
    // Null when the window table has no entry for the handle.
    auto s = qn::gui::WndTable::Find(wnd->GetSafeHwnd());
    return s ? s->widget : nullptr;
}

} // namespace qntest
