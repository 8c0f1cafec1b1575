// A short account of a stored measurement, read back through the evaluation mode's chain and loaders as
// the core would open the measurement: the track length (the last stored "ln" in metres), the number of
// steps, the records of each stored signal and channel, how many values of each floating-point signal are
// NaN (steps at which the signal had no value), and the number of stored events. The run command
// prints it after the simulated measurement, so that a newcomer sees what was measured.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

struct MeasurementSummary {
    double trackMetres = 0.0;
    int steps = 0;
    // Each stored stream (its file name) with the number of records it holds.
    std::vector<std::pair<std::string, int>> records;
    // Each stored floating-point signal (its file name) with the number of its values that are NaN.
    std::map<std::string, int> notANumbers;
    int events = 0;
    // What the open told of stored files that are there and damaged (read whole, their bytes wrong), or missing
    // though header.xml says they are stored, and of the notes (Notes.txt) where they cannot be read, in the words
    // an evaluation core tells the operator, each with its details on lines of their own, indented: a file left
    // out and the signals without values, a file cut short, events that could not be read, events of the GUI's
    // event file that events.xml lacks (a replay gives them back), notes whose look or read failed. The figures are
    // those of what the open read, as the evaluation serves them.
    std::vector<std::string> damage;

    // Opens the measurement with the data folder's configuration. A folder that is no data folder raises a Poco
    // file exception naming the folder of the layout that is missing, and one whose configuration is missing
    // or no regular file one naming that file. The measurement is named as /input names it (its name,
    // data/<name> or an absolute path) or by a path from the working directory; a name of no measurement
    // folder raises /input's refusal, naming the folders looked for, and a folder that cannot be opened a Poco
    // exception naming the folder, with the loaders' own text. A stored file that cannot be read, or whose look
    // fails for another reason than its absence, raises Poco::ReadFileException naming it and the system's reason.
    static MeasurementSummary Read(const std::string& dataFolder, const std::string& measurementFolder);
    // A few lines of text.
    std::string Text() const;
};
