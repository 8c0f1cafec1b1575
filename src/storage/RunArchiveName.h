// The names the stop of a started run gives its archives in the data folder, told from any other name there.
//
// A run started by the core gets the folder "<system>_<yymmddHHMMSS>" (its start, "%y%m%d%H%M%S"), or
// "<system>_<yymmddHHMMSS>_<n>" with n from 2 up where an earlier run of the same second, or its archive, holds the
// name. Its archives lie beside that folder under the folder's name without the system's prefix, with the
// archive's name as extension: "<yymmddHHMMSS>[_<n>].<archive>", the archive being the system's (every file of
// the folder) or one that the signals' archive lists name: a word without blanks or folder separators.
//
// A core that starts removes only the unfinished archives of such names, the archive being one of those the core's
// configuration makes: a file that an operator put in the data folder under another name (notes.txt.unfinished,
// 261217093000.txt.unfinished) is never taken for one.
#pragma once

#include <string>
#include <vector>

namespace RunArchiveName {

// Whether the file name is one that the stop of a started run gives one of the archives named (their extensions,
// as the configuration names them).
bool IsOne(const std::string& fileName, const std::vector<std::string>& archives);

}  // namespace RunArchiveName
