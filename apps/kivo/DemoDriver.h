// Drives the program for the screenshot script (scripts/kivo-screenshots),
// through the same commands a person gives: show a class's thumbnails and
// cross one out, then the network view with its set-up, all axons, and a
// training run. Active only when KIVO_SCREENSHOT_DIR names a folder; each
// picture-ready moment is announced by a file "<n>.ready" there, and the
// driver goes on once the script has written "<n>.taken".
#pragma once

class CMainFrame;

void KivoStartScreenshotDriver(CMainFrame* pFrame);
