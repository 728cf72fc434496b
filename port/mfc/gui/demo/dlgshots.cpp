// Pictures of dialog templates, for people to check by eye that texts fit
// their controls. Arguments are shared libraries to load (their resource
// tables register as they load) and module names whose templates to shoot;
// each template becomes <out>/<module>_<id>.png, shown as a captioned
// popup whatever its own style, on any Qt platform (offscreen works).
//
//   QT_QPA_PLATFORM=offscreen build/bin/qnmfcgui_dlgshots -o shots
//       build/lib/libQnCommonDlg.so qncommondlg build/lib/libQnCore.so qncore
#include "../src/wndtable.h"
#include "qnmfcgui.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>

namespace {

bool EndsWith(const std::string& s, const char* tail)
{
    const std::size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

void Settle()
{
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

int Shoot(const std::string& module, const std::string& out)
{
    const HINSTANCE table = QnResourceModule(module.c_str());
    if (!table) {
        std::fprintf(stderr, "no resources registered as %s\n", module.c_str());
        return 0;
    }
    int shots = 0;
    for (UINT id = 1; id < 0x10000; ++id) {
        const QN_DLGTEMPLATE* found = QnFindDialog(table, id);
        if (!found)
            continue;
        QN_DLGTEMPLATE t = *found;
        t.style = (t.style & ~static_cast<DWORD>(WS_CHILD | WS_VISIBLE | DS_CENTER)) | WS_POPUP | WS_CAPTION;
        CDialog dlg;
        if (!dlg.CreateIndirect(&t, nullptr)) {
            std::fprintf(stderr, "%s %u: the dialog could not be made\n", module.c_str(), id);
            continue;
        }
        dlg.ShowWindow(SW_SHOW);
        Settle();
        const auto shared = qn::gui::WndTable::Find(dlg.GetSafeHwnd());
        const std::string file = out + "/" + module + "_" + std::to_string(id) + ".png";
        if (shared && shared->widget && shared->widget->grab().toImage().save(QString::fromStdString(file))) {
            std::printf("%s\n", file.c_str());
            ++shots;
        }
        dlg.DestroyWindow();
        Settle();
    }
    return shots;
}

} // namespace

int main(int argc, char** argv)
{
    int qtArgc = 1;
    if (!QnGuiInit(qtArgc, argv)) {
        std::fprintf(stderr, "no GUI could be started\n");
        return 1;
    }
    std::string out = ".";
    int shots = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-o" && i + 1 < argc) {
            out = argv[++i];
            QDir().mkpath(QString::fromStdString(out));
        } else if (EndsWith(arg, ".so")) {
            if (!::dlopen(arg.c_str(), RTLD_NOW | RTLD_GLOBAL))
                std::fprintf(stderr, "%s\n", ::dlerror());
        } else {
            shots += Shoot(arg, out);
        }
    }
    return shots > 0 ? 0 : 1;
}
