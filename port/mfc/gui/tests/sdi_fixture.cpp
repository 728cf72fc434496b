/*
 * Routes File New and File Open to CWinApp, and About to a counter.
 */
#include "sdi_fixture.h"

namespace sditest {

BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
ON_COMMAND(ID_FILE_NEW, CWinApp::OnFileNew)
ON_COMMAND(ID_FILE_OPEN, CWinApp::OnFileOpen)
ON_COMMAND(ID_APP_ABOUT, OnAbout)
END_MESSAGE_MAP()

} // namespace sditest
