#include "QnCadApp.h"

// The one application object, as the framework expects.
CQnCadApp theApp;

int main(int argc, char** argv)
{
    return AfxWinMain(argc, argv);
}
