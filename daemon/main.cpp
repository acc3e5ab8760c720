// quarzel_daemon: the building-automation daemon.
#include "daemon.h"

int main(int argc, char** argv) { return DaemonMain(argc, argv); }
