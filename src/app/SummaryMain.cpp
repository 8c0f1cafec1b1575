// tvk-measurement-summary <data folder> <measurement>: prints what a stored measurement holds, read through
// the core's loaders (see MeasurementSummary).
#include "MeasurementSummary.h"

#include "platform/TimeZone.h"

#include <Poco/Exception.h>

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: tvk-measurement-summary <data folder> <measurement: its name, data/<name> or a folder "
                     "path>\n";
        return 2;
    }
    // Before the summary's loaders start any thread: threads that read the zone at once race on the C library's
    // copy.
    ReadTimeZoneBeforeThreads();
    try {
        const MeasurementSummary summary = MeasurementSummary::Read(argv[1], argv[2]);
        std::cout << summary.Text() << std::flush;
        // A measurement with damaged or missing files, or events only a replay gives back, is not what was measured:
        // the figures are those of what is whole, and the words and the exit say so, as a header.xml that cannot be
        // loaded ends the summary with 1. Notes that cannot be read are told so too, as the evaluation core's open
        // tells them.
        for (const std::string& told : summary.damage)
            std::cerr << "tvk-measurement-summary: " << told << "\n";
        if (!summary.damage.empty())
            return 1;
    } catch (const Poco::Exception& e) {
        std::cerr << "tvk-measurement-summary: " << e.displayText() << "\n";
        return 1;
    }
    return 0;
}
