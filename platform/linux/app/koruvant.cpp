// koruvant: the benchmark's program. Everything it does is LinuxHost's; see
// --help for its switches.
#include "KoruvantUniverse.h"
#include "platform/linux/LinuxHost.h"

#ifndef KV_BUILD_PACKAGE
#define KV_BUILD_PACKAGE ""
#endif

int main(int argc, char** argv) {
    LinuxHost host(&KoruvantUniverse::create, KV_BUILD_PACKAGE);
    return host.run(argc, argv);
}
