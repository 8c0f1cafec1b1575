// The process entry of TVK-Core: one application object whose supervision thread is the core's main thread.
#include "TVKApp.h"

#include "threads/MainThread.h"

#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    TVKApp app([] { return std::unique_ptr<CCoreSupervisor>(new CMainThread()); });
    return RunTVKCore(app, std::vector<std::string>(argv, argv + argc));
}
