// quarzel4: the panel program.
#include "shell/application.h"

int main(int argc, char** argv) { return RunPanel(argc, argv); }
