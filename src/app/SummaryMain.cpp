// tvk-measurement-summary <data folder> <measurement>: prints what a stored measurement holds, read through
// the core's loaders (see MeasurementSummary).
#include "MeasurementSummary.h"

#include <Poco/Exception.h>

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: tvk-measurement-summary <data folder> <measurement: its name, data/<name> or a folder "
                     "path>\n";
        return 2;
    }
    try {
        std::cout << MeasurementSummary::Read(argv[1], argv[2]).Text();
    } catch (const Poco::Exception& e) {
        std::cerr << "tvk-measurement-summary: " << e.displayText() << "\n";
        return 1;
    }
    return 0;
}
