/*
 * Defines the single application object and passes the command line to AfxWinMain.
 */
#include "KivoApp.h"

CKivoApp theApp;

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
