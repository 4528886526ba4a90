// The program's entry point: everything happens in the application object.
#include "Application.h"

int main(int argc, char** argv) {
    return fw::ApplicationMain(argc, argv);
}
