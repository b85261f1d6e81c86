/*
 * Passes the command line and the app's entry points to runHost.
 */
#include "HostMain.h"

#include "AppEntrypoints.h"

int main(int argc, char* argv[]) {
    brivon::host::runHost(argc, argv, brivon::appEntrypoints());
}
