// GetWindow: child windows in creation order, from the order of the host
// widgets' children (Qt keeps children in the order they were made).
#include "guibridge.h"
#include "hostwidget.h"
#include "wndtable.h"

#include "qnmfcgui/winapi.h"

HWND GetWindow(HWND hWnd, UINT uCmd)
{
    if (!qn::gui::IsGuiThread())
        return nullptr;
    auto s = qn::gui::WndTable::Find(hWnd);
    if (!s || !s->widget)
        return nullptr;
    QWidget* parent = nullptr;
    const QObject* after = nullptr;
    if (uCmd == GW_CHILD) {
        parent = s->widget;
    } else if (uCmd == GW_HWNDNEXT) {
        parent = s->widget->parentWidget();
        after = s->widget;
    }
    if (!parent)
        return nullptr;
    bool passed = after == nullptr;
    for (QObject* o : parent->children()) {
        if (!passed) {
            passed = o == after;
            continue;
        }
        if (auto* host = dynamic_cast<qn::gui::HostWidget*>(o); host && ::IsWindow(host->Hwnd()))
            return host->Hwnd();
    }
    return nullptr;
}
