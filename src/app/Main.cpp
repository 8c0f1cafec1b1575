// The process entry of TVK-Core: one application object whose supervision thread is the core's main thread.
#include "TVKApp.h"

#include "platform/FreedMemory.h"
#include "platform/TimeZone.h"
#include "threads/MainThread.h"

#include <csignal>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // A write beyond the file-size limit would end the process without a word; ignored, it fails with
    // EFBIG like a write to a full disk, and the run stops with its files cut to the steps they all hold.
    std::signal(SIGXFSZ, SIG_IGN);
    // A GUI's large replies give their memory back once sent.
    KeepLargeBlocksApart();
    // Before any thread makes a local time: threads that read the zone at once race on the C library's copy.
    ReadTimeZoneBeforeThreads();
    TVKApp app([] { return std::unique_ptr<CCoreSupervisor>(new CMainThread()); });
    return RunTVKCore(app, std::vector<std::string>(argv, argv + argc));
}
