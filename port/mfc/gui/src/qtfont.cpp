#include "qtfont.h"

#include "fonts.h"
#include "gdiobject.h"
#include "qnmfcgui/gdiobj.h"
#include "wndtable.h"
#include "qnmfcgui/resource.h"

#include <QFontDatabase>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <map>
#include <string>

namespace qn::gui {

QFont QtFontFor(const LOGFONT& lf)
{
    const auto real = qn::gdi::RealFont::Get(lf);
    // The exact file the layer draws with is added to Qt's database, so a
    // second installed copy of the face can never be picked instead.
    static std::map<std::string, QString> families;
    auto it = families.find(real->File());
    if (it == families.end()) {
        const int id = QFontDatabase::addApplicationFont(QString::fromStdString(real->File()));
        it = families.emplace(real->File(), id >= 0 ? QFontDatabase::applicationFontFamilies(id).value(0) : QString())
                 .first;
    }
    QFont f;
    if (!it->second.isEmpty())
        f.setFamily(it->second);
    f.setPixelSize(std::max(1, real->PixelsPerEm()));
    // Qt's weights are on the same 100..900 scale as LOGFONT's.
    f.setWeight(static_cast<QFont::Weight>(std::clamp<LONG>(lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight, 100, 900)));
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    return f;
}

QFont MenuFont()
{
    const qn::gdi::GdiObject* stock = qn::gdi::FromHandle(GetStockObject(DEFAULT_GUI_FONT));
    return QtFontFor(stock ? stock->font : LOGFONT{});
}

void ApplyTemplateFont(HWND hwnd, const QN_DLGTEMPLATE* t)
{
    if (!t)
        return;
    if (auto s = WndTable::Find(hwnd); s && s->widget)
        s->widget->setFont(QtFontFor(qn::gdi::DialogLogFont(t->font, t->pointSize)));
}

} // namespace qn::gui
