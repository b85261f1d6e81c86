#include "HostMain.h"

#include "AppEntrypoints.h"

int main(int argc, char* argv[]) {
    return brivon::host::runHost(argc, argv, brivon::appEntrypoints());
}
